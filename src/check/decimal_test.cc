#include "check/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace {

std::string Written(std::uint64_t n) {
  char digits[20];
  return {digits, check::Decimal(digits, n)};
}

std::string Expected(std::uint64_t n) {
  char digits[20];
  return {digits, std::to_chars(digits, digits + sizeof digits, n).ptr};
}

// Every number of digits, at its edges (each power of ten and the number
// before it, each power of two and its neighbours), and numbers at random.
TEST(Decimal, WritesNumbersAsTheLibraryDoes) {
  std::vector<std::uint64_t> numbers = {0, UINT64_MAX};
  for (std::uint64_t p = 1; p <= UINT64_MAX / 10; p *= 10) {
    numbers.insert(numbers.end(), {p - 1, p, p + 1, p * 10 - 1});
  }
  for (int bit = 0; bit < 64; ++bit) {
    std::uint64_t p = std::uint64_t{1} << bit;
    numbers.insert(numbers.end(), {p - 1, p, p + 1});
  }
  std::mt19937_64 random(2026);
  for (int i = 0; i < 100000; ++i) numbers.push_back(random() >> (random() % 64));
  for (std::uint64_t n : numbers) {
    ASSERT_EQ(Written(n), Expected(n)) << n;
    ASSERT_EQ(check::DecimalDigits(n), Expected(n).size()) << n;
  }
}

}  // namespace
