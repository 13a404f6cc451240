#pragma once

// The check of a problem file: the faults that make the quiz reject it, and
// the traps that would spoil a game of it.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "check/finding.h"
#include "platform/io.h"

namespace check {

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
  std::size_t block = std::size_t{1} << 20;  // the reader's own block
  std::size_t keptTexts = std::size_t{16} << 20;
};

// What a check finds out beside each finding's place: where what it finds
// ends, which for a finding about a question costs a count of its
// characters, and which only some formats write. Without it, such a
// finding ends where it starts.
struct Wanted {
  bool ends = true;
};

// Reads the problem file that reader holds, as the quiz reads it, a block at
// a time, and hands each finding to report once, in file order. A fault ends
// the check, with the quiz's own text for it; the traps before it are
// reported all the same.
Summary Check(platform::Reader& reader, const std::function<void(const Finding&)>& report,
              const Limits& limits = {}, Wanted wanted = {});

}  // namespace check
