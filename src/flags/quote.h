#pragma once

// Quoting text for messages, so that any bytes can be read on a terminal.

#include <string>
#include <string_view>

namespace flags {

// Whether c is shown as it is: a letter, mark, number, punctuation or symbol
// (Unicode general categories L, M, N, P, S), or the ASCII space.
[[nodiscard]] bool IsPrintable(char32_t c);

// text in double quotes. A quote or backslash gets a backslash; printable
// characters stand as they are; \a \b \f \n \r \t \v stand for their controls;
// other controls below U+0020 and every byte that is not valid UTF-8 read
// \xHH; any other character reads \uHHHH, or \UHHHHHHHH above U+FFFF.
[[nodiscard]] std::string Quote(std::string_view text);

}  // namespace flags
