#pragma once

// A regular file read in two halves at once, one a thread.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/io.h"
#include "platform/region.h"

namespace platform {

// A whole file in memory: its size bytes at the front of block, which has
// one byte to spare beyond them.
struct Halves {
  Region block;
  std::size_t size = 0;
};

// Reads a regular file of the given size from the stream's position to its
// end, in two halves at once, one a thread. nullopt where that cannot be done: a stream
// that cannot be read at an offset, a failed read, a file whose size is not
// the one given, or no memory. The caller then reads the stream in order,
// from where it stands, and meets whatever failure there is itself.
[[nodiscard]] std::optional<Halves> ReadInHalves(Reader& reader, std::uint64_t size);

}  // namespace platform
