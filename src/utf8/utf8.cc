#include "utf8/utf8.h"

#include <cstdint>
#include <cstring>

namespace utf8 {

std::size_t Count(std::string_view s) {
  std::size_t n = 0;
  while (!s.empty()) {
    // ASCII, by far the commonest, needs no decoding: eight bytes at a time
    // while none has its top bit.
    std::size_t ascii = 0;
    for (std::uint64_t w; ascii + 8 <= s.size(); ascii += 8) {
      std::memcpy(&w, s.data() + ascii, sizeof w);
      if ((w & 0x8080808080808080ULL) != 0) break;
    }
    while (ascii < s.size() && static_cast<unsigned char>(s[ascii]) < 0x80) ++ascii;
    n += ascii;
    s.remove_prefix(ascii);
    if (s.empty()) break;
    s.remove_prefix(Decode(s).size);
    ++n;
  }
  return n;
}

std::size_t FirstIllFormed(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size()) {
    // ASCII is well-formed: passed over eight bytes at a time, as above.
    for (std::uint64_t w; at + 8 <= s.size(); at += 8) {
      std::memcpy(&w, s.data() + at, sizeof w);
      if ((w & 0x8080808080808080ULL) != 0) break;
    }
    while (at < s.size() && static_cast<unsigned char>(s[at]) < 0x80) ++at;
    if (at == s.size()) break;
    Rune r = Decode(s.substr(at));
    if (r.IllFormed()) return at;
    at += r.size;
  }
  return at;
}

}  // namespace utf8
