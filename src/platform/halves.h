#pragma once

// Large regular files read in two halves at once, and the work on them done
// in two parts at once, one a thread.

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

// Reads a regular file of 4 MiB or more from the stream's position to its
// end, in two halves at once, one a thread. nullopt for anything else: a
// stream that cannot be read at an offset, a smaller file, a failed read, a
// file whose size was not the one taken before reading, or no memory. The
// caller then reads the stream in order, from where it stands, and meets
// whatever failure there is itself.
[[nodiscard]] std::optional<Halves> ReadInHalves(Reader& reader);

}  // namespace platform
