/*
 * Checks which rule Inspect reports for one odd piece of text set at each of many offsets, in a
 * question and then in an answer, and checks the two helpers that judge a first record. Moving the
 * piece through the text takes it across the boundaries of the eight-byte loads and into their
 * overlapping tail.
 */
#include "check/traps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "support/every_place.h"

namespace {

// Each byte that the eight-at-once tests must notice, and neighbours that
// they must not, at every place of a question and of an answer.
TEST(Inspect, FindsEachTrapAtEveryPlace) {
  using check::Rule;
  struct Case {
    std::string_view piece;
    std::optional<Rule> inQuestion, inAnswer;
  };
  // Several pieces sit at the edge of a test: 0x1F is the last control below the space, and "~" is
  // the byte before DEL. C2 A0 shares its lead byte with the C1 control C2 9B but is a blank, so
  // it splits an answer into words.
  const Case cases[] = {
      {"\x07", Rule::QuestionControl, Rule::AnswerControl},
      {"\x1B", Rule::QuestionEscape, Rule::AnswerControl},
      {"\x7F", Rule::QuestionControl, Rule::AnswerControl},
      {"\x1F", Rule::QuestionControl, Rule::AnswerControl},
      {"\xC2\x9B", Rule::QuestionControl, Rule::AnswerControl},
      {"\xE9", Rule::QuestionNotUtf8, Rule::AnswerNotUtf8},
      {" ", std::nullopt, Rule::AnswerWords},
      {"~", std::nullopt, std::nullopt},
      {"!", std::nullopt, std::nullopt},
      {"\xC3\xA9", std::nullopt, std::nullopt},
      {"\xC2\xA0", std::nullopt, Rule::AnswerWords},
  };
  for (std::size_t at = 0; at < test_support::Places; ++at) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.piece) + " at " + std::to_string(at));
      std::string text = test_support::AtPlace(at, c.piece);
      std::vector<check::Found> found;
      check::Inspect(text, "x", found);
      // An assertion rather than an expectation, because found[0] is read next and must exist.
      ASSERT_EQ(found.size(), c.inQuestion ? 1U : 0U);
      if (c.inQuestion) {
        EXPECT_EQ(found[0].rule, *c.inQuestion);
        EXPECT_EQ(found[0].offset, at);
      }
      // Inspect appends, so the question's finding would otherwise be counted with the answer's.
      found.clear();
      check::Inspect("q", text, found);
      ASSERT_EQ(found.size(), c.inAnswer ? 1U : 0U);
      // A blank that starts the answer is one it starts with.
      bool leads = at == 0 && c.inAnswer == Rule::AnswerWords;
      if (c.inAnswer) {
        EXPECT_EQ(found[0].rule, leads ? Rule::AnswerLeadingBlank : *c.inAnswer);
      }
    }
  }
}

TEST(Titles, AreQuestionAndAnswerInAnyCase) {
  struct Case {
    std::string_view question, answer;
    bool titles;
  };
  // One final "s" is dropped in either case, and the rest must match whole: "answers please"
  // fails, and so do titles in the wrong columns.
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
  // The tab stands first in this text, yet the result has the semicolon first.
  EXPECT_EQ(check::OtherSeparators("a\tb;c"), ";\t");
  EXPECT_EQ(check::OtherSeparators("a\tb"), "\t");
  EXPECT_EQ(check::OtherSeparators("just one\nand;two"), "");
}

}  // namespace
