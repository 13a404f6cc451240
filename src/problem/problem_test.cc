/*
 * Checks how a problem is made from a record, asked and answered, with strings in place of the
 * terminal. Paths that end the process run as exit tests, in a child process, which must leave
 * with code 1 and the expected report.
 */
#include "problem/problem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fatal_report.h"
#include "support/streams.h"

namespace {

using test_support::FatalReport;
using test_support::StringReader;
using test_support::StringWriter;

TEST(Problem, NewTakesTheFirstTwoFields) {
  // The blank in " 10" must survive, since New passes the fields on as they stand.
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
    // Comparing the list of writes, not the joined text, also catches a prompt sent in pieces.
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
  // Blanks are dropped from the typed line only: "  10 \t\n" scans to "10", which equals "10" but
  // not " 10". An expected answer of two words can never match, as the scanned value holds no
  // blank.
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
  // None of these lines counts as a wrong answer: each ends the process before any comparison.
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
  // The read fails after "1", before a line feed. Unlike the end of input, which completes a word,
  // a failure must not let the part already read be judged.
  StringReader failing("1");
  failing.FailAt(1, "read /dev/stdin: input/output error");
  EXPECT_EXIT((void)problem::Problem({"q", "10"}).CheckAnswer(failing), testing::ExitedWithCode(1),
              FatalReport("Error reading in answer read /dev/stdin: input/output error"));
}

}  // namespace
