/*
 * Converts command-line text to a signed 64-bit integer and words the errors. ParseInt strips the
 * sign, then the base prefix, gathers the digits in an unsigned magnitude and applies the sign
 * last. Its result holds no text, so IntegerErrorText must be given the same text again.
 */
#include "flags/integer.h"

#include <limits>

#include "flags/quote.h"

namespace flags {
namespace {

// The value of a digit in bases up to 36, or 36 for a character that is none.
unsigned DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a') + 10;
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A') + 10;
  // Not below any base in use, so the one digit >= base test rejects both strangers and digits too
  // large, such as 8 in octal.
  return 36;
}

}  // namespace

Integer ParseInt(std::string_view text) {
  using Error = Integer::Error;
  if (text.empty()) return {0, Error::Syntax};
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  unsigned base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
    if (text.empty()) return {0, Error::Syntax};
  } else if (!text.empty() && text[0] == '0') {
    base = 8;
    text.remove_prefix(1);  // "0" alone is zero
  } else if (text.empty()) {
    return {0, Error::Syntax};
  }

  constexpr std::uint64_t Max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : text) {
    unsigned digit = DigitValue(c);
    if (digit >= base) return {0, overflow ? Error::Range : Error::Syntax};
    // Dividing keeps the test itself from overflowing. In base 10, after 1844674407370955161 a
    // digit 5 still fits, giving 2^64 - 1, but a 6 does not.
    if (magnitude > (Max - digit) / base) {
      overflow = true;
    } else if (!overflow) {
      magnitude = magnitude * base + digit;
    }
  }
  constexpr auto Limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The negative side reaches one further: 2^63 is accepted with a minus sign only.
  if (overflow || magnitude > Limit + (negative ? 1 : 0)) return {0, Error::Range};
  if (!negative) return {static_cast<std::int64_t>(magnitude), Error::None};
  // -(2^63) has no positive counterpart: negate in unsigned arithmetic.
  return {static_cast<std::int64_t>(~magnitude + 1), Error::None};
}

std::string IntegerErrorText(std::string_view text, Integer::Error error) {
  if (error == Integer::Error::None) return "";
  std::string message(IntegerParser);
  message.append(": parsing ").append(Quote(text)).append(": ");
  message.append(error == Integer::Error::Syntax ? "invalid syntax" : "value out of range");
  return message;
}

}  // namespace flags
