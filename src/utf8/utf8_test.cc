#include "utf8/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(Utf8, DecodesWellFormedAndRejectsIllFormedSequences) {
  struct Case {
    std::string_view bytes;
    char32_t value;
    std::size_t size;
  };
  const Case cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", U'é', 2},
      {"\xE2\x82\xAC", U'€', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"\xEF\xBF\xBD", 0xFFFD, 3},      // a real U+FFFD is well-formed
      {"\x80", 0xFFFD, 1},              // a continuation byte cannot lead
      {"\xC0\x80", 0xFFFD, 1},          // overlong NUL
      {"\xC1\xBF", 0xFFFD, 1},          // overlong
      {"\xE0\x80\x80", 0xFFFD, 1},      // overlong three-byte form
      {"\xED\xA0\x80", 0xFFFD, 1},      // a surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0xFFFD, 1},
      {"\xC3", 0xFFFD, 1},  // cut short
      {"\xE2\x82", 0xFFFD, 1},
      {"\xC3(", 0xFFFD, 1},
      {"\xFF", 0xFFFD, 1},
      // The second byte's narrower ranges, at both of their ends.
      {"\xE0\xA0\x80", U'\u0800', 3},
      {"\xE0\xBF\xBF", U'\u0FFF', 3},
      {"\xED\x80\x80", U'\uD000', 3},
      {"\xF0\xBF\xBF\xBF", U'\U0003FFFF', 4},
      {"\xF4\x80\x80\x80", U'\U00100000', 4},
      {"\xE0\xC0\x80", 0xFFFD, 1},
      {"\xED\x9F\xBF", U'\uD7FF', 3},
      {"\xED\x7F", 0xFFFD, 1},
      {"\xF0\x90\x80\x80", U'\U00010000', 4},
      {"\xF0\x8F\xBF\xBF", 0xFFFD, 1},  // overlong four-byte form
      {"\xF0\xC0\x80\x80", 0xFFFD, 1},
      {"\xF4\x7F", 0xFFFD, 1},
      {"\xC3\xC0", 0xFFFD, 1},
      {"\xE2\x82\xC0", 0xFFFD, 1},  // a third byte out of range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    utf8::Rune r = utf8::Decode(c.bytes);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.size, c.size);
  }
}

TEST(Utf8, CountsEachIllFormedByteAsOneCharacter) {
  EXPECT_EQ(utf8::Count(""), 0u);
  EXPECT_EQ(utf8::Count("\xC3\xA9t\xC3\xA9 "), 4u);
  EXPECT_EQ(utf8::Count("\xEF\xBB\xBFq"), 2u);  // a byte-order mark is one character
  EXPECT_EQ(utf8::Count("\xE2\x82q"), 3u);
  EXPECT_TRUE(utf8::Valid("\xC3\xA9\xEF\xBF\xBD"));
  EXPECT_FALSE(utf8::Valid("ab\xE2\x82"));
}

// The first byte that no well-formed sequence holds, found past runs of
// ASCII of every length around the eight bytes read at once.
TEST(Utf8, FindsTheFirstIllFormedByte) {
  const struct {
    std::string_view text;
    std::size_t at;
  } cases[] = {
      {"", 0},
      {"plain text of more than eight bytes", 35},
      {"\xFFq", 0},
      {"abc\x80", 3},
      {"1234567\xFF", 7},
      {"12345678\xFF", 8},
      {"123456789\xFF", 9},
      {"12345678\xC3\xA9t\xC3\xA9 and on\xE2\x82", 20},
      {"\xC3\xA9t\xC3\xA9 and on past eight bytes \xC3(", 30},
      {"Malm\xC3\xB6 is in Sweden", 19},
  };
  for (const auto& [text, at] : cases) {
    EXPECT_EQ(utf8::FirstIllFormed(text), at) << testing::PrintToString(text);
  }
}

}  // namespace
