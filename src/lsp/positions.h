#pragma once

// Places in a document as the language server protocol gives them: a line
// from 0 and a character offset on it, counted in the units the client and
// the server agreed on (UTF-8 bytes, UTF-16 code units or code points).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lsp {

enum class Encoding { Utf8, Utf16, Utf32 };

struct Position {
  std::int64_t line = 0;
  std::int64_t character = 0;
  bool operator==(const Position&) const = default;
};

// The byte offset in text of a position: a character past its line's end
// stands at the end of the line, a line past the text's end at its end.
[[nodiscard]] std::size_t OffsetOf(std::string_view text, Position at, Encoding encoding);

// The positions of findings' places (a line from 1, a column in characters
// from 1, each byte that is not UTF-8 one), asked in file order: each found
// from the last, so that a document's findings take one pass over it.
class Positions {
 public:
  Positions(std::string_view text, Encoding encoding) : text(text), encoding(encoding) {}

  // The position of the line wanted's column; line 0 (a finding about the
  // whole file) is the document's start.
  [[nodiscard]] Position Of(std::int64_t wanted, std::int64_t column);

 private:
  std::string_view text;
  Encoding encoding;
  // The line reached, where it starts, and how far along it: characters,
  // their offset, and the units they take.
  std::int64_t line = 1;
  std::size_t lineStart = 0;
  std::int64_t characters = 0;
  std::size_t at = 0;
  std::int64_t units = 0;
};

}  // namespace lsp
