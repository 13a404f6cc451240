#pragma once

// Output in the making: bytes appended to a buffer that grows as it is
// written, and is written out a large piece at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "check/decimal.h"

namespace report {

// Every call is inlined where it is made, and the growth is out of line: a
// check of a large file writes millions of findings, each of a few pieces.
class Buffer {
 public:
  [[gnu::always_inline]] void Put(std::string_view s) {
    std::memcpy(Grow(s.size()), s.data(), s.size());
    used += s.size();
  }
  [[gnu::always_inline]] void Put(char c) {
    *Grow(1) = c;
    ++used;
  }
  // A number in decimal.
  [[gnu::always_inline]] void Number(std::uint64_t n) { Commit(check::Decimal(Grow(20), n)); }

  // Room for n more bytes at the end, to be written and then committed:
  // what an escape that writes a byte at a time uses. (Its branch is
  // inlined at every call, and each is counted apart for coverage.)
  [[gnu::always_inline]] char* Grow(std::size_t n) {
    if (bytes.size() - used < n) Expand(n);  // GCOVR_EXCL_BR_LINE
    return bytes.data() + used;
  }
  void Commit(const char* end) { used = static_cast<std::size_t>(end - bytes.data()); }

  [[nodiscard]] std::string_view Text() const { return {bytes.data(), used}; }
  // Drops the first n bytes written, moving the rest to the front.
  void Drop(std::size_t n) {
    std::memmove(bytes.data(), bytes.data() + n, used - n);
    used -= n;
  }

 private:
  // Makes room for n more bytes, at least twice what there was.
  [[gnu::noinline]] void Expand(std::size_t n) {
    bytes.resize(std::max(2 * bytes.size(), used + n));  // GCOVR_EXCL_BR_LINE: the library's
  }

  std::vector<char> bytes = std::vector<char>(std::size_t{64} << 10);
  std::size_t used = 0;
};

}  // namespace report
