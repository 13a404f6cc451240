/*
 * Runs the two line scans over in-memory streams and compares both what a scan returns and what it
 * leaves unread, since the next scan on the same reader starts from there. Table-driven tests
 * build a fresh reader for each case, while others scan one reader twice to show what carries
 * over: the position in the stream does, a scan's own end-of-input flag and read-ahead do not. Two
 * small readers defined inside their tests play a terminal that delivers more after an end of
 * input.
 */
#include "scan/line_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <string>

#include "support/streams.h"

namespace {

using test_support::StringReader;

struct ValueCase {
  std::string input;
  std::string value;  // the value on success
  std::string error;  // the error text on failure
  std::string rest;   // what the scan leaves in the stream
};

TEST(LineScan, ReadsOneValueAndStopsAfterItsLineFeed) {
  // A literal is split where the next character is a hex digit, which would otherwise extend the
  // \x escape. In the case E2 82 LF, E2 asks for 82 and then the line feed, which is no
  // continuation byte; both are pushed back, 82 becomes a second U+FFFD, and the line feed still
  // ends the line.
  const ValueCase cases[] = {
      {"10\n", "10", "", ""},
      {"10\nnext\n", "10", "", "next\n"},
      {"  \t10 \t\n", "10", "", ""},
      {"10\r\n11\n", "10", "", "11\n"},
      {"10", "10", "", ""},  // the end of input ends the line
      {"10 \r", "10", "", ""},
      {"\xC2\xA0"
       "10\xE3\x80\x80\xC2\x85\n",
       "10", "", ""},  // no-break, ideographic space, NEL
      {"\v\f10\xE2\x80\xA8\xE2\x80\xAF\xE2\x81\x9F\n", "10", "", ""},
      {"a\xE2\x80\x8B"
       "b\n",
       "a\xE2\x80\x8B"
       "b",
       "", ""},  // zero width space is no blank
      {"\xC3\xA9t\xC3\xA9\n", "\xC3\xA9t\xC3\xA9", "", ""},
      {"\xC3(\n", "\xEF\xBF\xBD(", "", ""},
      {"\xE2\x82\n", "\xEF\xBF\xBD\xEF\xBF\xBD", "", ""},  // read-ahead bytes decoded again
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD", "", ""},
      {"\xE2\x82\nnext\n", "\xEF\xBF\xBD\xEF\xBF\xBD", "", "next\n"},  // the line feed too
      {std::string("\xC3\0x\n", 4), std::string("\xEF\xBF\xBD\0x", 5), "", ""},  // a NUL, too
      {"\xF0\x9F\x98\x80\n", "\xF0\x9F\x98\x80", "", ""},
      {"\xEF\xBF\xBD\n", "\xEF\xBF\xBD", "", ""},
      {"\xFF\xFE\n", "\xEF\xBF\xBD\xEF\xBF\xBD", "", ""},
      {"\n10\n", "", "unexpected newline", "10\n"},
      {" \t \r\n", "", "unexpected newline", ""},
      {"", "", "EOF", ""},
      {"   ", "", "EOF", ""},
      {"two words\nnext\n", "", "expected newline", "ords\nnext\n"},
      {"10 \xC3\xA9x\n", "", "expected newline", "x\n"},
      {"10 \xC3(\n", "", "expected newline", "\n"},  // read-ahead bytes die with the scan
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    StringReader r(c.input);
    scan::Value v = scan::ScanValue(r);
    EXPECT_EQ(v.text, c.value);
    // An empty expected error stands for no error, as the scan's own failures carry text.
    EXPECT_EQ(v.error.value_or(""), c.error);
    EXPECT_EQ(r.Rest(), c.rest);
  }
}

TEST(LineScan, ReadsOneByteAtATime) {
  StringReader r("  42 \nrest\n", 1000);
  ASSERT_EQ(scan::ScanValue(r).text, "42");
  // Two blanks, two digits, a blank and the line feed make six bytes; as many reads as bytes shows
  // that no request fetched more than one.
  EXPECT_EQ(r.Taken(), 6u);
  EXPECT_EQ(r.Reads(), 6u);
}

TEST(LineScan, BlankLineEndsAtLineFeedOrEndOfInput) {
  struct Case {
    std::string input, error, rest;
  };
  const Case cases[] = {
      {"\nnext\n", "", "next\n"},
      {" \t\r\nnext", "", "next"},
      {"", "", ""},
      {"  ", "", ""},
      {"yes\n", "expected newline", "es\n"},
      {"  \xC3\xA9t\xC3\xA9\n", "expected newline", "t\xC3\xA9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    StringReader r(c.input);
    EXPECT_EQ(scan::ScanBlankLine(r).value_or(""), c.error);
    // A refused character is consumed whole: é takes both of its bytes, so the rest begins at t.
    EXPECT_EQ(r.Rest(), c.rest);
  }
}

TEST(LineScan, AStrayWordLeavesTheRestOfItsLineToTheNextScan) {
  StringReader r("yes\n");
  EXPECT_EQ(scan::ScanBlankLine(r), "expected newline");
  scan::Value v = scan::ScanValue(r);
  EXPECT_EQ(v.text, "es");
  EXPECT_FALSE(v.error);
}

TEST(LineScan, EachScanReadsTheStreamAfresh) {
  // A terminal delivers the end of input once (Ctrl-D) and then reads on.
  class EndOnce final : public platform::Reader {
   public:
    platform::ReadResult Read(std::span<char> buf) override {
      if (!ended) {
        ended = true;
        return {};
      }
      // Once the script is used up this yields line feeds without end, so a scan still looking for
      // a word stops with an error instead of looping.
      buf[0] = next.empty() ? '\n' : next[0];
      if (!next.empty()) next.erase(0, 1);
      return {1, std::nullopt};
    }
    std::string_view Name() const override { return "tty"; }
    bool ended = false;
    std::string next = "7\n";
  } r;
  EXPECT_EQ(scan::ScanValue(r).error, "EOF");
  EXPECT_EQ(scan::ScanValue(r).text, "7");
}

TEST(LineScan, WithinOneScanTheEndOfInputStaysTheEnd) {
  // A terminal: a character cut short by Ctrl-D, then more typed after it.
  class Terminal final : public platform::Reader {
   public:
    platform::ReadResult Read(std::span<char> buf) override {
      if (next == script.size()) return {};
      char c = script[next++];
      // A count of zero with no error is how a reader signals the end; the bar itself is consumed,
      // so the next call goes on to x.
      if (c == '|') return {};  // Ctrl-D
      buf[0] = c;
      return {1, std::nullopt};
    }
    std::string_view Name() const override { return "tty"; }
    std::string script = "\xE2|x\n";
    std::size_t next = 0;
  } r;
  scan::Value v = scan::ScanValue(r);
  EXPECT_EQ(v.text, "\xEF\xBF\xBD");
  EXPECT_FALSE(v.error);
  // Two steps: E2, then the bar met while asking for its second byte. Were the end not remembered,
  // the decoder would read on and the x would join the value.
  EXPECT_EQ(r.next, 2u);  // the x is left for the next scan
}

// The 25 characters with the White_Space property, and no other.
TEST(LineScan, BlanksAreExactlyTheWhiteSpaceCharacters) {
  const char32_t blanks[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                             0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                             0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  std::size_t found = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    bool listed = std::find(std::begin(blanks), std::end(blanks), c) != std::end(blanks);
    // The cast prints a number, as a narrow stream has no output for char32_t.
    if (scan::IsBlank(c) != listed) ADD_FAILURE() << std::hex << "U+" << static_cast<long>(c);
    found += listed ? 1 : 0;
  }
  // Holds only if the listed values are distinct and within the range walked, so a duplicate entry
  // cannot hide a missing one.
  EXPECT_EQ(found, std::size(blanks));
}

TEST(LineScan, ReadFailureEndsTheScanWithItsText) {
  const std::string failure = "read /dev/stdin: input/output error";
  // Before the value, inside it, inside a character's read-ahead and after it.
  for (std::size_t at : {0u, 1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(at);
    StringReader r(" 4\xC3\xA9  \n");
    r.FailAt(at, failure);
    // At 3 the failure falls between C3 and A9. An end of input there would give U+FFFD, but a
    // failure must discard the partial character and the 4 before it.
    EXPECT_EQ(scan::ScanValue(r).error, failure);
  }
  StringReader r("  ");
  r.FailAt(1, failure);
  EXPECT_EQ(scan::ScanBlankLine(r), failure);
}

TEST(LineScan, StopsAtTheCharacterLimit) {
  StringReader r("abcdef\n");
  scan::Value v = scan::ScanValue(r, 4);
  EXPECT_EQ(v.text, "abcd");
  EXPECT_FALSE(v.error);
  // The limit is checked before a byte is requested, so e stays in the stream.
  EXPECT_EQ(r.Rest(), "ef\n");

  StringReader blanks("    x\n");
  // Reaching the limit counts as the end of the line, so four blanks succeed although x follows.
  EXPECT_FALSE(scan::ScanBlankLine(blanks, 4));
  EXPECT_EQ(blanks.Rest(), "x\n");
}

}  // namespace
