#pragma once

// Texts read a word at a time, whatever the byte order.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace check {

inline std::uint64_t Load64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline std::uint64_t Load32(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The n bytes at p, n at most 8, in one word from which they can be read
// back, knowing n: each byte at a place of its own, whatever the byte order
// (two overlapping 4-byte loads side by side, or for fewer than four bytes
// the first, the middle and the last, in the word's three low bytes).
inline std::uint64_t Word(const char* p, std::size_t n) {
  if (n >= 4) return Load32(p) << 32 | Load32(p + n - 4);
  if (n == 0) return 0;
  auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
  return byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
}

}  // namespace check
