/*
 * Runs ParseInt over two tables, one of accepted texts with their values and one of rejected texts
 * with their errors, then compares whole messages from IntegerErrorText. The table loops use
 * EXPECT and print the text, so one bad row neither hides the others nor goes unnamed.
 */
#include "flags/integer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using Error = flags::Integer::Error;
constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();

// The first rows write 30 in each base: 036 is 3 * 8 + 6 and 0x1E is 16 + 14. The long rows reach
// both ends of int64 in each base; 21 octal sevens, for instance, are 63 one bits.
TEST(ParseInt, ReadsSignsAndBasesFromThePrefix) {
  struct Case {
    std::string text;
    std::int64_t value;
  };
  const Case cases[] = {
      {"30", 30},
      {"+30", 30},
      {"036", 30},
      {"0x1E", 30},
      {"0X1e", 30},
      {"-5", -5},
      {"0", 0},
      {"-0", 0},
      {"+0", 0},
      {"00", 0},
      {"0x0", 0},
      {"007", 7},
      {"9223372036854775807", Max},
      {"-9223372036854775808", Min},
      {"0x7fffffffffffffff", Max},
      {"-0x8000000000000000", Min},
      {"0777777777777777777777", Max},
      {"-01000000000000000000000", Min},
      {"0xAbCdEf", 0xABCDEF},
  };
  for (const Case& c : cases) {
    flags::Integer n = flags::ParseInt(c.text);
    // A failed conversion also returns 0, so the rows that expect zero prove nothing without this
    // check.
    EXPECT_EQ(n.error, Error::None) << c.text;
    EXPECT_EQ(n.value, c.value) << c.text;
  }
}

// The range rows reach two separate checks. 9223372036854775808 fits the unsigned magnitude and
// fails only at the final limit, while 0x10000000000000000 is 2^64 and overflows at its last
// digit.
TEST(ParseInt, TellsInvalidSyntaxFromValuesOutOfRange) {
  struct Case {
    std::string text;
    Error error;
  };
  const Case cases[] = {
      {"", Error::Syntax},
      {"+", Error::Syntax},
      {"-", Error::Syntax},
      {"08", Error::Syntax},
      {"3.5", Error::Syntax},
      {"1e3", Error::Syntax},
      {"1_000", Error::Syntax},
      {" 30", Error::Syntax},
      {"30 ", Error::Syntax},
      {"0x", Error::Syntax},
      {"-0x", Error::Syntax},
      {"--5", Error::Syntax},
      {"+-5", Error::Syntax},
      {"0b101", Error::Syntax},
      {"12a", Error::Syntax},
      {"0xg", Error::Syntax},
      {"\xD9\xA3", Error::Syntax},  // an Arabic-Indic digit is no digit here
      // The characters right outside the ranges of digits and letters.
      {"1/", Error::Syntax},
      {"1:", Error::Syntax},
      {"1@", Error::Syntax},
      {"0x@", Error::Syntax},
      {"0x[", Error::Syntax},
      {"0x`", Error::Syntax},
      {"0x{", Error::Syntax},
      {"0xG", Error::Syntax},
      {"1Z", Error::Syntax},
      {"1z", Error::Syntax},
      {"9223372036854775808", Error::Range},
      {"-9223372036854775809", Error::Range},
      {"18446744073709551615", Error::Range},
      {"0x10000000000000000", Error::Range},
      // A bad character decides, unless the digits before it passed 2^64 - 1.
      {"18446744073709551615x", Error::Syntax},
      {"18446744073709551616x", Error::Range},
      {"99999999999999999999.5", Error::Range},
      {"0xffffffffffffffff.", Error::Syntax},
      {"0x1ffffffffffffffff.", Error::Range},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flags::ParseInt(c.text).error, c.error) << c.text;
  }
}

TEST(ParseInt, ErrorTextQuotesTheWholeValue) {
  // The error is passed in, not found by parsing, so these lines test the wording alone.
  EXPECT_EQ(flags::IntegerErrorText("abc", Error::Syntax),
            "flags.ParseInt: parsing \"abc\": invalid syntax");
  EXPECT_EQ(flags::IntegerErrorText("-9223372036854775809", Error::Range),
            "flags.ParseInt: parsing \"-9223372036854775809\": value out of range");
  EXPECT_EQ(flags::IntegerErrorText("", Error::Syntax),
            "flags.ParseInt: parsing \"\": invalid syntax");
  // With Error::None the text is ignored and no message is built.
  EXPECT_EQ(flags::IntegerErrorText("30", Error::None), "");
}

}  // namespace
