#pragma once

// Reading a problem file into the list of its problems.

#include <optional>
#include <string>

#include "platform/io.h"
#include "problem/list.h"

namespace problem {

// The problems of a problem file, or the text of its first fault or of the
// failure to read it, such as "record on line 4: wrong number of fields".
struct LoadedProblems {
  List problems;
  std::optional<std::string> error;
};

// Reads reader to its end and makes a problem of every record, in file order.
// A file whose records have fewer than two fields is a fault: each problem
// needs its question and its answer.
[[nodiscard]] LoadedProblems ReadProblems(platform::Reader& reader);

}  // namespace problem
