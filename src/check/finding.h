#pragma once

// A finding of quiz-check, with the fix it carries where it has one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/rules.h"

namespace check {

// A place in a file as findings give it: line from 1, column in
// characters from 1 (each byte that is not UTF-8 one character).
struct Position {
  std::int64_t line = 0;
  std::int64_t column = 0;
};

// A change to a file: the bytes from begin to end replaced by text; from
// and to are the places of begin and end.
struct Edit {
  std::uint64_t begin = 0, end = 0;
  std::string text;
  Position from, to;
};

// What mends a finding: edits of the file, in file order; or, for a file
// whose first line seems to be separated otherwise, the file read with the
// one of separators that alone reads it whole, and written anew with commas
// (its edits are made as that reading goes).
struct Fix {
  std::vector<Edit> edits;
  std::string separators;

  [[nodiscard]] bool Any() const { return !edits.empty() || !separators.empty(); }
};

// One finding, at a place in the file: line from 1, column in characters from
// 1, as compilers count them; line 0 for a finding about the whole stream
// (it cannot be opened or read). A note says more of the finding before it,
// and carries its rule. A finding at a place says what it finds in the
// program's own words, never with a name or the file's bytes: only one about
// the whole stream may carry those, and text output escapes it.
struct Finding {
  std::int64_t line = 0;
  std::int64_t column = 0;
  Severity severity = Severity::Warning;
  Rule rule = Rule::Unreadable;
  std::string text;
  Fix fix;
  // The question of the problem the finding is in, as read but for the
  // byte-order marks that start a file (empty for a finding about the file,
  // or a question too long to be kept): what a baseline knows the finding
  // by. Valid until the next finding.
  std::string_view question;
  // Where what it finds ends, exclusive, for a finding at a place: past the
  // character it stands at, or the field or question it is about.
  Position end;
};

}  // namespace check
