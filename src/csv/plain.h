#pragma once

// A record that is a line of unquoted fields, as nearly every record of a
// problem file is: its fields are the bytes between its commas. Kept apart
// from the readers, so that what holds such records as written (the quiz's
// list of problems) reads them back by the same rule, with no reader.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace csv {

// The bytes of the eight at p that are c: the lowest set bit of the result
// is the high bit of the first such byte, in the text's order, and bits
// above it may be set wrongly; 0 where none is c.
inline std::uint64_t Matches(const char* p, char c) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  std::uint64_t x = word ^ (ones * static_cast<unsigned char>(c));
  return (x - ones) & ~x & highs;
}

// A field of a record that is a line of unquoted fields, from p: its value,
// up to the next comma or to its line's end (a line feed, or the end of the
// text, and a carriage return right before either belongs to the line end);
// where the next field or line starts; and whether it ends its line.
struct PlainField {
  std::string_view value;
  const char* next;
  bool last;
};
// The value of such a field from p to stop, the comma or the line's end
// after it: a carriage return right before a line's end belongs to that.
[[nodiscard]] inline std::string_view PlainValue(const char* p, const char* stop, bool last) {
  if (last && stop != p && stop[-1] == '\r') --stop;
  return {p, static_cast<std::size_t>(stop - p)};
}

[[nodiscard]] inline PlainField NextPlainField(const char* p, const char* end) {
  // Eight bytes at a time: most fields are short.
  const char* s = p;
  for (;; s += 8) {
    if (end - s < 8) {
      while (s != end && *s != ',' && *s != '\n') ++s;
      break;
    }
    if (std::uint64_t m = Matches(s, ',') | Matches(s, '\n')) {
      s += std::countr_zero(m) / 8;
      break;
    }
  }
  if (s != end && *s == ',') return {PlainValue(p, s, false), s + 1, false};
  return {PlainValue(p, s, true), s == end ? end : s + 1, true};
}

}  // namespace csv
