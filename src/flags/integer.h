#pragma once

// Signed 64-bit integers as written on a command line.

#include <cstdint>
#include <string>
#include <string_view>

namespace flags {

// The name that conversion errors start with.
inline constexpr std::string_view IntegerParser = "flags.ParseInt";

// The outcome of a conversion: the value, or what was wrong with the text.
struct Integer {
  enum class Error { None, Syntax, Range };
  std::int64_t value = 0;
  Error error = Error::None;
};

// Reads text as an integer: an optional sign, then decimal digits, "0x" or
// "0X" and hexadecimal digits, or "0" and octal digits. Nothing else is
// allowed, not even a blank. A value beyond int64 is a range error, and so is
// a bad character after more digits than 64 bits can hold.
[[nodiscard]] Integer ParseInt(std::string_view text);

// The conversion's error text: `flags.ParseInt: parsing "<text>": invalid syntax`
// or `...: value out of range`; empty for Error::None.
[[nodiscard]] std::string IntegerErrorText(std::string_view text, Integer::Error error);

}  // namespace flags
