#pragma once

// Large blocks of memory that grow without copying.

#include <cstddef>

namespace platform {

// A block of anonymous memory that belongs to one owner. Growing it remaps its
// pages instead of copying bytes, so a block of hundreds of megabytes grows
// without a second copy of itself; large blocks ask the kernel for huge pages,
// which makes filling them several times faster. A small block freed is kept
// by its thread, a few at a time, for the next small block it asks for: a
// program that checks thousands of small files one after another would
// otherwise map, fault in and unmap fresh pages for each. Bytes never
// written read as zero. Movable, not copyable.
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

}  // namespace platform
