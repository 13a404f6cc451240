#pragma once

// Reading the problem file into a quiz.

#include "platform/io.h"
#include "quiz/quiz.h"

// Reads the problem file into a quiz with a count of 0. A fault in the file,
// or a failure to read it, ends the process with the fatal report
// "Error reading CSV: ...". The stream stays open.
[[nodiscard]] quiz::Quiz ReadCSV(platform::Reader& reader);
