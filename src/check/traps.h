#pragma once

// The traps of one problem: what no player can type or should be sent, each
// found with its fix where it has one; and what the first record tells of
// the file as a whole.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/rules.h"

namespace check {

// A finding of a problem's question or answer before its place is known:
// its rule, its field, the byte of the field's value it stands at (or the
// field itself), what its text carries, and the field's value that mends
// it, where one does.
struct Found {
  static constexpr std::size_t AtField = static_cast<std::size_t>(-1);
  Rule rule;
  std::size_t field;
  std::size_t offset = AtField;
  std::string carried;
  std::optional<std::string> value;
};

// Whether Inspect may find anything: false, told at once, for most problems
// (a question of ASCII that holds no control, and an answer of one word of
// plain ASCII).
[[nodiscard]] bool MayTrap(std::string_view question, std::string_view answer);

// Appends the traps of the problem of question and answer, as the file
// holds them, to found, in text order: the question's first escape
// character, its first other control and its first byte that is not UTF-8,
// as they stand; then the answer's trap, or where it can be typed but for
// it, its first control.
void Inspect(std::string_view question, std::string_view answer, std::vector<Found>& found);

// Whether a first record's fields read as the titles of columns rather than
// a problem: "question" and "answer", in any letter case, in the singular
// or the plural, with blanks around them or not.
[[nodiscard]] bool AreTitles(std::string_view question, std::string_view answer);

// The separators other than the comma that the first line of field, a first
// record of one field, holds: ";", "\t" or both, in that order.
[[nodiscard]] std::string OtherSeparators(std::string_view field);
// What a finding's note carries for the separator c: "semicolons" or "tabs".
[[nodiscard]] std::string_view SeparatorName(char c);

}  // namespace check
