#pragma once

// Large blocks of memory that grow without copying.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/io.h"

namespace platform {

// A block of anonymous memory that belongs to one owner. Growing it remaps its
// pages instead of copying bytes, so a block of hundreds of megabytes grows
// without a second copy of itself; large blocks ask the kernel for huge pages,
// which makes filling them several times faster. Movable, not copyable.
class Region {
 public:
  Region() = default;
  Region(Region&& other) noexcept;
  Region& operator=(Region&& other) noexcept;
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  ~Region();

  [[nodiscard]] char* data() const { return base; }
  [[nodiscard]] std::size_t capacity() const { return length; }

  // Makes the capacity at least n bytes, keeping the contents; data() may move.
  // Returns false, with the block unchanged, when memory is exhausted.
  [[nodiscard]] bool Reserve(std::size_t n) { return n <= length || Grow(n); }

  // Hands the pages beyond the first n bytes back to the system.
  void Shrink(std::size_t n);

 private:
  bool Grow(std::size_t n);

  char* base = nullptr;
  std::size_t length = 0;
};

// The whole of a stream's contents, or as much as came before a failure.
struct Contents {
  Region text;
  std::size_t size = 0;              // bytes read into text
  std::optional<std::string> error;  // the failure that ended the reading early
};

// Reads r to its end into one block, sized from SizeHint where there is one.
// Running out of memory is a failure like any other of the read.
[[nodiscard]] Contents ReadAll(Reader& r);

// The text of running out of memory while reading r:
// "read <name>: cannot allocate memory".
[[nodiscard]] std::string OutOfMemory(const Reader& r);

}  // namespace platform
