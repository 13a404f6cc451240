#include "check/traps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

TEST(Titles, AreQuestionAndAnswerInAnyCase) {
  struct Case {
    std::string_view question, answer;
    bool titles;
  };
  const Case cases[] = {
      {"question", "answer", true},
      {"Question", "Answer", true},
      {"QUESTIONS", "ANSWERS", true},
      {" question ", "answer\t", true},
      {"answer", "question", false},
      {"question", "answers please", false},
      {"q", "a", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.question) + ", " + testing::PrintToString(c.answer));
    EXPECT_EQ(check::AreTitles(c.question, c.answer), c.titles);
  }
}

// The separators of the first line only, a semicolon before a tab.
TEST(OtherSeparators, AreTheFirstLinesSemicolonAndTab) {
  EXPECT_EQ(check::OtherSeparators("Question;Answer"), ";");
  EXPECT_EQ(check::OtherSeparators("a\tb;c"), ";\t");
  EXPECT_EQ(check::OtherSeparators("a\tb"), "\t");
  EXPECT_EQ(check::OtherSeparators("just one\nand;two"), "");
}

}  // namespace
