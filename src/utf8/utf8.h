#pragma once

// UTF-8 decoding by the rules of well-formed sequences: no overlong forms, no
// surrogates, nothing above U+10FFFF. An ill-formed byte stands alone for U+FFFD.

#include <cstddef>
#include <span>
#include <string_view>

namespace utf8 {

inline constexpr char32_t Replacement = 0xFFFD;

// The length of the sequence that lead begins: 1 to 4, or 0 when lead cannot
// begin a well-formed sequence (a continuation byte, C0, C1, F5 to FF).
[[nodiscard]] constexpr std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

// Whether b may follow lead as the second byte of a sequence; the narrower
// ranges after E0, ED, F0 and F4 rule out overlong forms, surrogates and
// values above U+10FFFF. Later bytes of a sequence are 80 to BF.
[[nodiscard]] constexpr bool ValidSecond(unsigned char lead, unsigned char b) {
  switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return b >= 0x80 && b <= 0xBF;
  }
}

[[nodiscard]] constexpr bool IsContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// One decoded character and the number of bytes it took.
struct Rune {
  char32_t value;
  std::size_t size;  // 1 for an ill-formed byte, whose value is Replacement

  // Whether the rune stands for an ill-formed byte, not for a U+FFFD that the
  // text holds.
  [[nodiscard]] constexpr bool IllFormed() const { return value == Replacement && size == 1; }
};

// Decodes the character that lead begins, asking next() for each byte after
// it: the byte, 0 to 255, or a negative number where there is none. An
// ill-formed sequence is Replacement, of size 1: the bytes asked for after
// lead are then not part of it, and are decoded again. The one decoding loop,
// for a text in memory and for a stream read a byte at a time.
template <typename Next>
[[nodiscard]] constexpr Rune DecodeWith(unsigned char lead, Next&& next) {
  std::size_t length = SequenceLength(lead);
  if (length == 1) return {lead, 1};
  if (length == 0) return {Replacement, 1};
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    int got = next();
    if (got < 0) return {Replacement, 1};
    auto b = static_cast<unsigned char>(got);
    if (i == 1 ? !ValidSecond(lead, b) : !IsContinuation(b)) return {Replacement, 1};
    value = (value << 6) | (b & 0x3F);
  }
  return {value, length};
}

// Decodes the character at the front of s, which must not be empty.
[[nodiscard]] inline Rune Decode(std::string_view s) {
  std::size_t at = 1;
  return DecodeWith(static_cast<unsigned char>(s[0]), [&]() -> int {
    return at < s.size() ? static_cast<unsigned char>(s[at++]) : -1;
  });
}

// The number of characters in s, each ill-formed byte counting as one.
[[nodiscard]] std::size_t Count(std::string_view s);

// The offset of the first byte of s that is not part of a well-formed
// sequence; s.size() where there is none.
[[nodiscard]] std::size_t FirstIllFormed(std::string_view s);

// Whether s is well-formed UTF-8 throughout.
[[nodiscard]] inline bool Valid(std::string_view s) { return FirstIllFormed(s) == s.size(); }

// Code points from first to last, both in: a row of a generated table.
struct CodeRange {
  char32_t first, last;
};

// Whether c lies in one of ranges, ascending and apart.
[[nodiscard]] bool InRanges(std::span<const CodeRange> ranges, char32_t c);

}  // namespace utf8
