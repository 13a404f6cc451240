#pragma once

// Columns counted as an editor counts them. Findings count a line's
// characters; Vim's quickfix list counts bytes, and Emacs' compilation
// mode screen columns. A file's findings come in file order, so their
// columns in another unit are found by reading the file again alongside.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/io.h"

namespace cli {

enum class ColumnUnit { Character, Byte, Screen };

// The unit of that name ("character", "byte", "screen"), or false.
[[nodiscard]] bool ColumnUnitNamed(std::string_view name, ColumnUnit& unit);

// Columns of one file in a unit, the file read at offsets. In bytes and
// screen columns a byte-order mark that starts the file counts for nothing,
// as editors do not show it; a tab reaches the next multiple of 8 screen
// columns, a wide character (CJK) takes two and a combining mark none (by
// Unicode's tables, src/check_cli/widths.inc, whatever the locale); a
// control character takes two (^X) and a byte that is not UTF-8 four
// (\\377).
class Columns {
 public:
  Columns(platform::Reader& file, ColumnUnit unit);

  // The column in the unit of the character at a column (from 1, in
  // characters) of a line (from 1): past the line's end, the characters
  // beyond it count one each.
  [[nodiscard]] std::int64_t Of(std::int64_t wanted, std::int64_t character);

 private:
  // The byte at offset, or -1 past the end or where the file cannot be read.
  int Byte(std::uint64_t offset);
  // Moves to the start of the line wanted, from the file's start where it
  // lies before the line reached.
  void ToLine(std::int64_t wanted);

  platform::Reader& file;
  ColumnUnit unit;
  std::string block;
  std::uint64_t blockStart = 0;
  bool blockRead = false;
  // The line reached, where it starts, and how far along it: characters,
  // their offset, and the column in the unit.
  bool started = false;
  std::int64_t line = 1;
  std::uint64_t lineStart = 0;
  std::int64_t characters = 0;
  std::uint64_t at = 0;
  std::int64_t column = 0;
};

}  // namespace cli
