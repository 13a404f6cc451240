/*
 * Builds a quoted copy of a text in one pass, taking a decoded character off the front each turn
 * and trying the short escapes first, then the printable ranges, then hex of a fixed width.
 */
#include "flags/quote.h"

#include "utf8/utf8.h"

namespace flags {
namespace {

constexpr utf8::CodeRange Printable[] = {
#include "flags/printable_table.inc"
};

// Goes from the highest digit down, so leading zeros are kept: 0x7F in 4 digits gives 007f.
void AppendHex(std::string& s, char32_t value, int digits) {
  constexpr char Hex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) s += Hex[(value >> shift) & 0xF];
}

}  // namespace

bool IsPrintable(char32_t c) {
  if (c == ' ') return true;
  return utf8::InRanges(Printable, c);
}

std::string Quote(std::string_view text) {
  std::string q = "\"";
  while (!text.empty()) {
    utf8::Rune r = utf8::Decode(text);
    std::string_view bytes = text.substr(0, r.size);
    text.remove_prefix(r.size);
    // Only the first byte is written, which relies on Decode taking ill-formed bytes singly: E2 82
    // alone reads \xe2\x82.
    if (r.IllFormed()) {
      q += "\\x";
      AppendHex(q, static_cast<unsigned char>(bytes[0]), 2);
      continue;
    }
    switch (r.value) {
      case '"': q += "\\\""; continue;
      case '\\': q += "\\\\"; continue;
      case '\a': q += "\\a"; continue;
      case '\b': q += "\\b"; continue;
      case '\f': q += "\\f"; continue;
      case '\n': q += "\\n"; continue;
      case '\r': q += "\\r"; continue;
      case '\t': q += "\\t"; continue;
      case '\v': q += "\\v"; continue;
      default: break;
    }
    if (IsPrintable(r.value)) {
      q += bytes;
    } else if (r.value < 0x20) {
      // Cannot be mistaken for an ill-formed byte, which is 0x80 or above.
      q += "\\x";
      AppendHex(q, r.value, 2);
    } else if (r.value <= 0xFFFF) {
      q += "\\u";
      AppendHex(q, r.value, 4);
    } else {
      q += "\\U";
      AppendHex(q, r.value, 8);
    }
  }
  q += '"';
  return q;
}

}  // namespace flags
