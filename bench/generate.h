#pragma once

// Problem files for benchmarks, of three kinds, valid and the same on every run.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace bench {

enum class Kind {
  // "123+456,579\n": 12-byte arithmetic records, the index outweighs the text.
  Short,
  // About 76 bytes a record: quoted commas, doubled quotes, questions over two
  // lines, CR LF line ends and accented text, mixed.
  Mixed,
  // "What is 123 plus one?,124\n": every question asked once, no answer that
  // cannot be typed: a file quiz-check passes in silence.
  Clean,
};

// Writes problems of kind, about bytes in all (whole records: at least bytes,
// at most one record more), in chunks to out. The same arguments give the
// same bytes; another seed other numbers in the same shapes. Returns the
// number of records.
std::uint64_t Generate(Kind kind, std::uint64_t bytes,
                       const std::function<void(std::string_view)>& out, std::uint64_t seed = 0);

// The same, into a string.
std::string Generate(Kind kind, std::uint64_t bytes, std::uint64_t seed = 0);

}  // namespace bench
