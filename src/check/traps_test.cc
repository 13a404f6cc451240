/*
 * Checks how a first record that is no problem is recognised, by fields that read as column titles
 * or by a separator other than a comma.
 */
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

// A semicolon wins over a tab even when the tab comes first: "a\tb;c" gives 3, the semicolon's
// offset, not 1.
TEST(OtherSeparator, IsTheFirstSemicolonOrElseTheFirstTab) {
  EXPECT_EQ(check::OtherSeparator("Question;Answer"), 8u);
  EXPECT_EQ(check::OtherSeparator("a\tb;c"), 3u);
  EXPECT_EQ(check::OtherSeparator("a\tb"), 1u);
  EXPECT_EQ(check::OtherSeparator("just one"), std::nullopt);
}

}  // namespace
