/*
 * Turns a column counted in characters into bytes or screen columns by walking the line's bytes.
 * Of keeps its place between calls, so questions in file order go forward, while an earlier line
 * or column sends it back through ToLine. Both read through Byte, which holds one block of the
 * file at a time.
 */
#include "check_cli/columns.h"

#include "utf8/utf8.h"

namespace cli {

namespace {

constexpr std::size_t Block = std::size_t{1} << 16;

using utf8::CodeRange;
#include "check_cli/widths.inc"

// How many screen columns a character takes, beyond a tab: as a UTF-8
// terminal or editor shows it, from Unicode's own tables rather than the
// locale's, which may not be there.
std::int64_t ScreenWidth(const utf8::Rune& r) {
  if (r.IllFormed()) return 4;
  if (r.value < 0x20 || r.value == 0x7F) return 2;
  if (r.value >= 0x80 && r.value < 0xA0) return 4;
  if (utf8::InRanges(Zero, r.value)) return 0;
  if (utf8::InRanges(Wide, r.value)) return 2;
  return 1;
}

}  // namespace

bool ColumnUnitNamed(std::string_view name, ColumnUnit& unit) {
  if (name == "character") {
    unit = ColumnUnit::Character;
  } else if (name == "byte") {
    unit = ColumnUnit::Byte;
  } else if (name == "screen") {
    unit = ColumnUnit::Screen;
  } else {
    return false;
  }
  return true;
}

Columns::Columns(platform::Reader& file, ColumnUnit unit) : file(file), unit(unit) {}

int Columns::Byte(std::uint64_t offset) {
  // The test for an earlier offset comes first, as the unsigned subtraction after it would wrap
  // round.
  if (!blockRead || offset < blockStart || offset - blockStart >= block.size()) {
    blockStart = offset;
    block.resize(Block);
    std::optional<platform::ReadResult> r = file.ReadAt(block, offset);
    block.resize(r && !r->error ? r->count : 0);
    blockRead = true;
    if (block.empty()) return -1;
  }
  return static_cast<unsigned char>(block[static_cast<std::size_t>(offset - blockStart)]);
}

void Columns::ToLine(std::int64_t wanted) {
  if (wanted < line) {
    line = 1;
    lineStart = 0;
  }
  std::uint64_t offset = lineStart;
  while (line < wanted) {
    int b = Byte(offset++);
    if (b < 0) break;
    if (b == '\n') {
      ++line;
      lineStart = offset;
    }
  }
  started = true;
  characters = 0;
  at = lineStart;
  column = 0;
  // An editor shows no byte-order mark at the file's start.
  if (line == 1 && lineStart == 0 && Byte(0) == 0xEF && Byte(1) == 0xBB && Byte(2) == 0xBF) {
    // The mark is character 1 yet adds no column, so characters 1 and 2 of the line both come out
    // at column 1.
    characters = 1;
    at = 3;
  }
}

std::int64_t Columns::Of(std::int64_t wanted, std::int64_t character) {
  if (unit == ColumnUnit::Character) return character;
  if (!started || wanted != line || character - 1 < characters) ToLine(wanted);
  while (characters < character - 1) {
    int lead = Byte(at);
    if (lead < 0 || lead == '\n') {
      // Past the line's end: one each.
      column += character - 1 - characters;
      // The offset stays on the line's end, so a later column of the same line goes on counting
      // from here.
      characters = character - 1;
      break;
    }
    std::uint64_t next = at + 1;
    utf8::Rune r = utf8::DecodeWith(static_cast<unsigned char>(lead), [&] { return Byte(next++); });
    // The decoder may look further ahead than the character goes; only the character's own size is
    // passed over.
    at += r.size;
    ++characters;
    if (unit == ColumnUnit::Byte) {
      column += static_cast<std::int64_t>(r.size);
    } else if (r.value == '\t') {
      // After 4 columns a tab adds 8 - 4, and the next character is at column 9; after 8 it adds a
      // full 8.
      column += 8 - column % 8;
    } else {
      column += ScreenWidth(r);
    }
  }
  return column + 1;
}

}  // namespace cli
