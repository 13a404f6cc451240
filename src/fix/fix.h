#pragma once

// The safe fixes of a file: the fixes its kept findings carry, made by one
// reading of it. A byte-order mark is dropped; the blanks around an answer
// of one word go; a file exported with semicolons or tabs between its
// fields is written with commas, each field quoted where the quiz's reader
// needs it. Every other byte stays as it stands, and a file that the quiz
// refuses for any other fault is not fixed at all.

#include <string>
#include <vector>

#include "check/finding.h"
#include "check/rules.h"
#include "fix/output.h"
#include "platform/io.h"

namespace fix {

// What fixing a file did.
struct Fixed {
  enum class Outcome {
    Unchanged,  // no finding kept has a fix
    Changed,    // the fixed file was handed on
    Refused,    // the quiz refuses the file for a fault that no fix mends
    Failed,     // the file could not be read, as failure says
  };
  Outcome outcome = Outcome::Unchanged;
  std::string failure;
};

// Makes the fixes of the findings of the rules kept in the file that file
// holds, read at offsets from its position (a regular file, or a text held
// in memory), handing the fixed file to out. What out was handed is void
// unless the outcome is Changed.
[[nodiscard]] Fixed FixText(platform::Reader& file, const check::RuleSet& kept, Output& out);

// What FixText would do, found by reading the file as it does, with nothing
// handed on: whether to make room for the fixed file at all.
[[nodiscard]] Fixed WhatFixesDo(platform::Reader& file, const check::RuleSet& kept);

// The edits FixText makes in a file it writes anew with another separator's
// fields joined by commas, one a record, after the marks a kept
// byte-order-mark fix drops (which are its own edit); none for any other
// file.
[[nodiscard]] std::vector<check::Edit> SeparatorEdits(platform::Reader& file,
                                                      const check::RuleSet& kept);

}  // namespace fix
