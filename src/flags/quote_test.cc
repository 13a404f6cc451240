#include "flags/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Quote, EscapesWhatCannotBeShownAsItIs) {
  struct Case {
    std::string text, quoted;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"abc 123", "\"abc 123\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\0\x01\x1b\x1f", 4), "\"\\x00\\x01\\x1b\\x1f\""},
      {"\x7f", "\"\\u007f\""},          // DEL is a control above U+001F
      {"\xC2\x80", "\"\\u0080\""},      // a C1 control
      {"\xC2\xA0", "\"\\u00a0\""},      // no-break space: a separator, not shown
      {"\xE3\x80\x80", "\"\\u3000\""},  // ideographic space
      {"\xE2\x80\x8B", "\"\\u200b\""},  // zero width space: a format character
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
      {"\xD0\x96\xCE\xA9\xE4\xB8\xAD", "\"\xD0\x96\xCE\xA9\xE4\xB8\xAD\""},  // Cyrillic, Greek, Han
      {"e\xCC\x81", "\"e\xCC\x81\""},                        // a combining mark is printable
      {"\xE2\x82\xAC\xC2\xA9", "\"\xE2\x82\xAC\xC2\xA9\""},  // symbols
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},          // an emoji above U+FFFF
      {"\xF3\xA0\x80\x81", "\"\\U000e0001\""},               // a tag character above U+FFFF
      {"\xF0\x9F\xAF\xB0", "\"\xF0\x9F\xAF\xB0\""},          // U+1FBF0: a digit since Unicode 13
      {"\xF4\x8F\xBF\xBF", "\"\\U0010ffff\""},               // a noncharacter
      {"\xEE\x80\x80", "\"\\ue000\""},                       // private use
      {"\xFF", "\"\\xff\""},
      {"\xC3(", "\"\\xc3(\""},
      {"\xE2\x82", "\"\\xe2\\x82\""},
      {"\xED\xA0\x80", "\"\\xed\\xa0\\x80\""},  // a surrogate is not UTF-8
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},     // a real U+FFFD is a symbol
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flags::Quote(c.text), c.quoted) << testing::PrintToString(c.text);
  }
}

}  // namespace
