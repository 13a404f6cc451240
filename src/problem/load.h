#pragma once

// Reading a problem file into the list of its problems.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/io.h"
#include "platform/region.h"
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
// needs its question and its answer. A large regular file is read and parsed
// in parts on several threads at once.
[[nodiscard]] LoadedProblems ReadProblems(platform::Reader& reader);

// The problems of the size bytes of text at the front of block, parsed in
// parts at once, as a large file is: each after the first starts after the
// first line feed at or after the next of middles (in order). Where a guess
// fell inside a quoted field, the record left open before it and the next
// part are parsed again as one, their bytes first put back by
// again(offset, into). nullopt unless
// every part holds nothing but well-formed records of one width; the file is
// then read again in order, which reports exactly. Parses in place: the
// bytes change either way.
[[nodiscard]] std::optional<List> ParseInParts(
    platform::Region block, std::size_t size, std::span<const std::size_t> middles,
    const std::function<bool(std::size_t offset, std::span<char> into)>& again);

}  // namespace problem
