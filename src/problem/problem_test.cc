#include "problem/problem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fatal_report.h"
#include "support/streams.h"

namespace {

using test_support::FatalReport;
using testing_streams::StringReader;
using testing_streams::StringWriter;

TEST(Problem, NewTakesTheFirstTwoFields) {
  const std::string_view record[] = {"5+5", " 10", "extra"};
  problem::Problem p = problem::New(record);
  EXPECT_EQ(p.question, "5+5");
  EXPECT_EQ(p.answer, " 10");
}

TEST(Problem, AskQuestionPrintsThePromptInOneWrite) {
  struct Case {
    std::string question, prompt;
  };
  const Case cases[] = {
      {"5+5", "5+5: "},
      {"100%s", "100%s: "},
      {"", ": "},
      {"What is\n2+2?", "What is\n2+2?: "},
  };
  for (const Case& c : cases) {
    StringWriter w;
    problem::Problem{c.question, "x"}.AskQuestion(w);
    EXPECT_EQ(w.Writes(), std::vector<std::string>{c.prompt});
  }
}

TEST(Problem, AskQuestionEndsTheProcessWhenThePromptCannotBeWritten) {
  StringWriter w("write /dev/stdout: no space left on device");
  EXPECT_EXIT(problem::Problem({"5+5", "10"}).AskQuestion(w), testing::ExitedWithCode(1),
              FatalReport("Could not ask the question write /dev/stdout: no space left on device"));
}

TEST(Problem, CheckAnswerComparesTheTypedWordByteForByte) {
  struct Case {
    std::string answer, typed;
    bool right;
  };
  const Case cases[] = {
      {"10", "10\n", true},
      {"10", "  10 \t\n", true},
      {"10", "\t10\r\n", true},
      {"10", "10", true},  // no line feed before the end of input
      {"Mars", "mars\n", false},
      {"10", "010\n", false},
      {"10", "10.0\n", false},
      {"10", "+10\n", false},
      {" 10", "10\n", false},  // the expected answer is not trimmed
      {"two words", "two\n", false},
      {"\xFF", "\xFF\n", false},  // typed, it reads as U+FFFD
      {"\xEF\xBF\xBD", "\xFF\n", true},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    StringReader r(c.typed);
    EXPECT_EQ(problem::Problem({"q", c.answer}).CheckAnswer(r), c.right);
  }
}

TEST(Problem, CheckAnswerEndsTheProcessOnALineWithoutOneWord) {
  struct Case {
    std::string typed, error;
  };
  const Case cases[] = {
      {"\n", "unexpected newline"},
      {"  \r\n", "unexpected newline"},
      {"", "EOF"},
      {"10 11\n", "expected newline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    StringReader r(c.typed);
    EXPECT_EXIT((void)problem::Problem({"q", "10"}).CheckAnswer(r), testing::ExitedWithCode(1),
                FatalReport("Error reading in answer " + c.error));
  }
  StringReader failing("1");
  failing.FailAt(1, "read /dev/stdin: input/output error");
  EXPECT_EXIT((void)problem::Problem({"q", "10"}).CheckAnswer(failing), testing::ExitedWithCode(1),
              FatalReport("Error reading in answer read /dev/stdin: input/output error"));
}

std::vector<std::pair<std::string, std::string>> Contents(const problem::List& list) {
  std::vector<std::pair<std::string, std::string>> all;
  for (problem::Problem p : list) all.emplace_back(p.question, p.answer);
  return all;
}

TEST(ProblemList, KeepsProblemsInOrder) {
  using namespace std::string_literals;
  problem::List list;
  EXPECT_TRUE(list.empty());
  const std::string big(100000, 'b');  // a length of three bytes
  ASSERT_TRUE(list.Append({"5+5", "10"}));
  ASSERT_TRUE(list.Append({"", ""}));
  ASSERT_TRUE(list.Append({"nul\0inside"s, big}));
  ASSERT_TRUE(list.Append({"last", "1"}));
  list.Shrink();
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(Contents(list), (std::vector<std::pair<std::string, std::string>>{
                                {"5+5", "10"}, {"", ""}, {"nul\0inside"s, big}, {"last", "1"}}));
}

TEST(ProblemList, CompactsTextsThatLieInItsOwnBlock) {
  // As the file reader does: the fields lie in the block, after what is held.
  const std::string file = "5+5,10\n\"a\",b,c\n";
  platform::Region block;
  ASSERT_TRUE(block.Reserve(file.size()));
  file.copy(block.data(), file.size());
  const char* at = block.data();
  problem::List list(std::move(block));
  ASSERT_TRUE(list.Append({{at, 3}, {at + 4, 2}}));
  ASSERT_TRUE(list.Append({{at + 8, 1}, {at + 11, 1}}));
  EXPECT_EQ(Contents(list),
            (std::vector<std::pair<std::string, std::string>>{{"5+5", "10"}, {"a", "b"}}));
  EXPECT_EQ(list.begin()->question.data(), at);  // held in place, not copied elsewhere
}

}  // namespace
