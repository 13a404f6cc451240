#pragma once

// Numbers written in decimal, fast: a check of a large file may write
// millions of findings, each with two or three numbers.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace check {

// The digits of n in decimal.
[[nodiscard]] inline std::size_t DecimalDigits(std::uint64_t n) {
  // From the bits n takes, the digits its largest value of as many bits
  // takes, one too many for the smaller values of those bits.
  static constexpr std::uint64_t powers[] = {1,
                                             10,
                                             100,
                                             1000,
                                             10000,
                                             100000,
                                             1000000,
                                             10000000,
                                             100000000,
                                             1000000000,
                                             10000000000,
                                             100000000000,
                                             1000000000000,
                                             10000000000000,
                                             100000000000000,
                                             1000000000000000,
                                             10000000000000000,
                                             100000000000000000,
                                             1000000000000000000,
                                             10000000000000000000u};
  // 1233/4096 is just above log10(2): digits for bits, rounded up.
  // (0 takes a digit, as 1 does; and n | 1 is below a power of ten, which
  // is even, just when n is.)
  std::uint64_t m = n | 1;
  std::size_t guess = (static_cast<std::size_t>(std::bit_width(m)) * 1233 >> 12) + 1;
  return guess - (m < powers[guess - 1] ? 1 : 0);
}

// Writes n in decimal at at, two digits at a time from the last; returns
// the end.
inline char* Decimal(char* at, std::uint64_t n) {
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* end = at + DecimalDigits(n);
  char* p = end;
  while (n >= 100) {
    p -= 2;
    std::memcpy(p, pairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (n >= 10) {
    std::memcpy(p - 2, pairs + 2 * n, 2);
  } else {
    p[-1] = static_cast<char>('0' + n);
  }
  return end;
}

}  // namespace check
