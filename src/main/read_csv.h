#pragma once

// Reading the problem file into a quiz.

#include <optional>
#include <string>

#include "platform/io.h"
#include "problem/problem.h"
#include "quiz/quiz.h"

// The problems of a problem file, or the text of its first fault or of the
// failure to read it, such as "record on line 4: wrong number of fields".
struct LoadedProblems {
  problem::List problems;
  std::optional<std::string> error;
};

// Reads reader to its end and makes a problem of every record, in file order.
// A file whose records have fewer than two fields is a fault: each problem
// needs its question and its answer.
[[nodiscard]] LoadedProblems ReadProblems(platform::Reader& reader);

// Reads the problem file into a quiz with a count of 0. A fault in the file,
// or a failure to read it, ends the process with the fatal report
// "Error reading CSV: ...". The stream stays open.
[[nodiscard]] quiz::Quiz ReadCSV(platform::Reader& reader);
