/*
 * Turns a client's position into a byte offset, and a finding's line and column into a position.
 * OffsetOf walks from the start of the text each time, while Positions::Of keeps the place it
 * reached and goes on from there. Both step by decoded characters and add up their units.
 */
#include "lsp/positions.h"

#include <cstring>

#include "utf8/utf8.h"

namespace lsp {

namespace {

// The units a character of size bytes and value takes.
std::int64_t Units(const utf8::Rune& r, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8: return static_cast<std::int64_t>(r.size);
    case Encoding::Utf16: return r.value >= 0x10000 ? 2 : 1;
    case Encoding::Utf32: break;
  }
  return 1;
}

// Where the line after the one starting at from starts, or npos.
std::size_t NextLine(std::string_view text, std::size_t from) {
  const void* lf = std::memchr(text.data() + from, '\n', text.size() - from);
  if (!lf) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
}

}  // namespace

std::size_t OffsetOf(std::string_view text, Position at, Encoding encoding) {
  std::size_t offset = 0;
  for (std::int64_t line = 0; line < at.line; ++line) {
    std::size_t next = NextLine(text, offset);
    if (next == std::string_view::npos) return text.size();
    offset = next;
  }
  std::int64_t units = 0;
  // A position inside a character moves past it: character 1 at an emoji of two UTF-16 units gives
  // the offset after the emoji.
  while (offset < text.size() && text[offset] != '\n' && units < at.character) {
    utf8::Rune r = utf8::Decode(text.substr(offset));
    units += Units(r, encoding);
    offset += r.size;
  }
  return offset;
}

Position Positions::Of(std::int64_t wanted, std::int64_t column) {
  if (wanted <= 0) return {};
  // An earlier column on the same line recounts from the line's start; only an earlier line goes
  // back to the text's start.
  if (wanted != line || column - 1 < characters) {
    if (wanted < line) {
      line = 1;
      lineStart = 0;
    }
    while (line < wanted) {
      std::size_t next = NextLine(text, lineStart);
      if (next == std::string_view::npos) break;
      lineStart = next;
      ++line;
    }
    characters = 0;
    at = lineStart;
    units = 0;
  }
  while (characters < column - 1) {
    // The byte offset stays at the line's end: with 6 characters on the line, column 10 adds 9 - 6
    // = 3 units.
    if (at >= text.size() || text[at] == '\n') {
      // Past the line's end: one each.
      units += column - 1 - characters;
      characters = column - 1;
      break;
    }
    utf8::Rune r = utf8::Decode(text.substr(at));
    at += r.size;
    units += Units(r, encoding);
    ++characters;
  }
  return {wanted - 1, units};
}

}  // namespace lsp
