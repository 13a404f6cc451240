#pragma once

// The traps of one problem: what no player can type or should be sent, and
// the texts of every finding.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check/rules.h"

namespace check {

// Why no typed line can match an answer.
enum class Trap : std::uint8_t { Empty, OnlyBlanks, BlankFirst, BlankLast, Words, NotUtf8 };

// A control character in a text, and the offset of its first byte.
struct Control {
  char32_t c;
  std::size_t offset;
};

// What is wrong with one problem: the first escape character of its
// question and the first other control there, whether the question is valid
// UTF-8, and at most one finding for its answer, a trap or, when it can be
// typed but for it, a control.
struct Traps {
  std::optional<Control> questionEscape;
  std::optional<Control> questionControl;
  // The offset of the question's first byte that is not valid UTF-8.
  std::optional<std::size_t> questionNotUtf8;
  std::optional<Trap> answer;
  std::optional<Control> answerControl;

  [[nodiscard]] bool Any() const {
    return questionEscape || questionControl || questionNotUtf8 || answer || answerControl;
  }
};

// The traps of the problem of question and answer, as the file holds them;
// none, the common case, is found without decoding either text.
[[nodiscard]] Traps Inspect(std::string_view question, std::string_view answer);

// Whether Inspect may find anything: false, told at once, for most problems
// (a question of ASCII that holds no control, and an answer of one word of
// plain ASCII).
[[nodiscard]] bool MayTrap(std::string_view question, std::string_view answer);

// The one word of an answer that would be typeable but for the blanks
// around it: the mend of its trap. nullopt for any other answer.
[[nodiscard]] std::optional<std::string_view> WordWithin(std::string_view answer);

// The finding's text for each trap.
[[nodiscard]] std::string QuestionControlText(char32_t c);
[[nodiscard]] std::string_view TrapText(Trap trap);
// The rule of each trap.
[[nodiscard]] Rule TrapRule(Trap trap);
[[nodiscard]] std::string AnswerControlText(char32_t c);
inline constexpr std::string_view UnclosedText =
    "the quiz reports the quoted field here, where the file ends before the field is closed";
inline constexpr std::string_view QuestionNotUtf8Text =
    "the question is not valid UTF-8: the player's terminal shows it garbled";
[[nodiscard]] std::string WidthText(std::size_t fields);
inline constexpr std::string_view ByteOrderMarkText =
    "the file starts with a byte-order mark, which the quiz takes as part of the first question";
inline constexpr std::string_view NoProblemsText =
    "the file holds no problems: the quiz would ask nothing";
inline constexpr std::string_view ExhaustedText =
    "no memory is left to remember the questions: from here on, a question asked again is not "
    "found";
inline constexpr std::string_view RepeatText = "the same question is asked on line ";
inline constexpr std::string_view ChangedText =
    "the file changed while it was checked: questions asked again may not all be found";

// Whether a first record's fields read as the titles of columns rather than
// a problem: "question" and "answer", in any letter case, in the singular
// or the plural, with blanks around them or not.
[[nodiscard]] bool AreTitles(std::string_view question, std::string_view answer);
inline constexpr std::string_view TitlesText =
    "the first record reads as the titles of columns, not as a problem: the quiz asks it as its "
    "first question";

// The separator that a first record of one field, field, seems to use
// instead of commas, as its first line tells: the offset of that line's
// first semicolon, or of its first tab where it has no semicolon; nullopt
// when it has neither.
[[nodiscard]] std::optional<std::size_t> OtherSeparator(std::string_view field);
// The note that follows the fault of such a line, for the separator c.
[[nodiscard]] std::string SeparatorText(char c);

}  // namespace check
