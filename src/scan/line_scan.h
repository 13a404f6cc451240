#pragma once

// The line scan: how a line typed at the console is read, for one value (an
// answer) or for none (the wait for Enter).
//
// Input is decoded as UTF-8, each ill-formed byte standing for U+FFFD. Blanks
// are the 25 characters with the Unicode White_Space property; a line feed
// ends the line, and a carriage return is an ordinary blank. The stream is read
// one byte per request, and a successful scan never takes a byte past its line
// feed, so lines piped in stay in step with the questions they answer.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/io.h"

namespace scan {

// A scan reads at most this many characters; after that the line has ended.
inline constexpr std::uint64_t MaxCharacters = std::uint64_t{1} << 30;

// The outcome of a scan for one value.
struct Value {
  std::string text;                  // well-formed UTF-8, never empty, no blank
  std::optional<std::string> error;  // set on failure; text is then empty
};

// Whether c has the Unicode White_Space property.
[[nodiscard]] bool IsBlank(char32_t c);

// The words of a line, as an answer is typed: the runs of characters that
// are not blanks. A typed line answers when it holds exactly one word, and
// its answer is that word, the blanks around it dropped. Fed the line's
// characters one at a time.
class Words {
 public:
  void Take(char32_t c) {
    bool isBlank = IsBlank(c);
    if (!isBlank && blank) ++count;
    if (!started) blankFirst = isBlank;
    started = true;
    blank = isBlank;
  }
  // The words so far.
  [[nodiscard]] std::size_t Count() const { return count; }
  // Whether the first character taken, and the last, was a blank.
  [[nodiscard]] bool BlankFirst() const { return blankFirst; }
  [[nodiscard]] bool BlankLast() const { return started && blank; }

 private:
  std::size_t count = 0;
  bool started = false;
  bool blankFirst = false;
  bool blank = true;
};

// Reads a line of one value, with blanks around it. Fails with "unexpected
// newline" for a line of blanks, "EOF" at the end of input before the value,
// "expected newline" for a second word (consumed up to its first character),
// or the stream's read failure.
[[nodiscard]] Value ScanValue(platform::Reader& r, std::uint64_t limit = MaxCharacters);

// Reads a line of blanks up to its line feed or the end of input. Fails with
// "expected newline" after taking the first non-blank character, or with the
// stream's read failure; returns nullopt on success.
[[nodiscard]] std::optional<std::string> ScanBlankLine(platform::Reader& r,
                                                       std::uint64_t limit = MaxCharacters);

}  // namespace scan
