#include "utf8/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace utf8 {

namespace {

// The bytes of ASCII that s starts with. ASCII, by far the commonest, needs
// no decoding: it is passed over eight bytes at a time while none has its
// top bit.
std::size_t AsciiPrefix(std::string_view s) {
  std::size_t ascii = 0;
  for (std::uint64_t w; ascii + 8 <= s.size(); ascii += 8) {
    std::memcpy(&w, s.data() + ascii, sizeof w);
    if ((w & 0x8080808080808080ULL) != 0) break;
  }
  while (ascii < s.size() && static_cast<unsigned char>(s[ascii]) < 0x80) ++ascii;
  return ascii;
}

}  // namespace

std::size_t Count(std::string_view s) {
  std::size_t n = 0;
  while (!s.empty()) {
    std::size_t ascii = AsciiPrefix(s);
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
    at += AsciiPrefix(s.substr(at));  // well-formed
    if (at == s.size()) break;
    Rune r = Decode(s.substr(at));
    if (r.IllFormed()) return at;
    at += r.size;
  }
  return at;
}

bool InRanges(std::span<const CodeRange> ranges, char32_t c) {
  auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                [](char32_t v, const CodeRange& r) { return v < r.first; });
  return after != ranges.begin() && c <= std::prev(after)->last;
}

}  // namespace utf8
