#pragma once

// The check of a problem file: the faults that make the quiz reject it, and
// the traps that would spoil a game of it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "check/rules.h"
#include "csv/source.h"
#include "platform/io.h"

namespace check {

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
};

// What a check found in one stream: the problems it read (up to a fault,
// which ends the reading), and its errors and warnings, notes aside.
struct Summary {
  std::uint64_t problems = 0;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
};

// How much memory a check takes beside its table of questions: a block of
// the file (more for a record longer than it), and the texts of questions
// kept to compare later ones with; past that budget, a question of a regular
// file is read again from the file when a later one may be the same.
struct Limits {
  std::size_t block = csv::BlockSize;
  std::size_t keptTexts = std::size_t{16} << 20;
};

// Reads the problem file that reader holds, as the quiz reads it, a block at
// a time, and hands each finding to report once, in file order. A fault ends
// the check, with the quiz's own text for it; the traps before it are
// reported all the same.
Summary Check(platform::Reader& reader, const std::function<void(const Finding&)>& report,
              const Limits& limits = {});

}  // namespace check
