#pragma once

// Output in the making: bytes appended to a buffer that grows as it is
// written, and is written out a large piece at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace report {

class Buffer {
 public:
  void Put(std::string_view s) { std::memcpy(Grow(s.size()), s.data(), s.size()), used += s.size(); }
  void Put(char c) { *Grow(1) = c, ++used; }
  // A number in decimal.
  void Number(std::uint64_t n);

  // Room for n more bytes at the end, to be written and then committed:
  // what an escape that writes a byte at a time uses.
  char* Grow(std::size_t n) {
    if (bytes.size() - used < n) bytes.resize(std::max(2 * bytes.size(), used + n));
    return bytes.data() + used;
  }
  void Commit(const char* end) { used = static_cast<std::size_t>(end - bytes.data()); }

  [[nodiscard]] std::string_view Text() const { return {bytes.data(), used}; }
  void Clear() { used = 0; }

 private:
  std::vector<char> bytes = std::vector<char>(std::size_t{64} << 10);
  std::size_t used = 0;
};

}  // namespace report
