#include "lsp/positions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace lsp {
namespace {

// A byte-order mark, then an emoji (4 bytes, 2 UTF-16 units), CJK (3 bytes,
// 1 unit) and a byte that is not UTF-8 (a character of its own); the last
// line starts with two bytes a character. The text is a view of a larger
// buffer, whose bytes past its end must not be read.
constexpr std::string_view Written =
    "\xEF\xBB\xBFq,a\n"
    "\xF0\x9F\x98\x80\xE6\x97\xA5\xFFX,b\n"
    "\xC3\xA9\xC3\xA9st";
const std::string Buffer = std::string(Written) + "\xC3\xA9\n\xC3\xA9\n\n\n\n\n\n\n\n";
const std::string_view Text(Buffer.data(), Written.size());

struct Place {
  std::int64_t line, column;  // as findings give them: from 1, in characters
  std::int64_t utf8, utf16, utf32;
  std::size_t offset;  // the byte it stands at
};

const std::vector<Place> Places = {
    {1, 1, 0, 0, 0, 0},  {1, 2, 3, 1, 1, 3},  {2, 1, 0, 0, 0, 7},   {2, 2, 4, 2, 1, 11},
    {2, 3, 7, 3, 2, 14}, {2, 4, 8, 4, 3, 15}, {2, 7, 11, 7, 6, 18}, {3, 5, 6, 4, 4, 25},
};

std::int64_t UnitsOf(const Place& p, Encoding e) {
  return e == Encoding::Utf8 ? p.utf8 : e == Encoding::Utf16 ? p.utf16 : p.utf32;
}

const Encoding Encodings[] = {Encoding::Utf8, Encoding::Utf16, Encoding::Utf32};

TEST(Positions, CountEachEncodingsUnitsInFileOrderAndBack) {
  for (Encoding e : Encodings) {
    SCOPED_TRACE(static_cast<int>(e));
    Positions positions(Text, e);
    // In file order, as a document's findings come; then backwards, as an
    // end comes before the next finding's start.
    std::vector<Place> order(Places);
    order.insert(order.end(), Places.rbegin(), Places.rend());
    for (const Place& p : order) {
      SCOPED_TRACE(testing::Message() << p.line << ":" << p.column);
      Position got = positions.Of(p.line, p.column);
      EXPECT_EQ(got.line, p.line - 1);
      EXPECT_EQ(got.character, UnitsOf(p, e));
      EXPECT_EQ(OffsetOf(Text, got, e), p.offset);
    }
  }
}

TEST(Positions, CountTheFirstCharacterPastTheBasicPlaneAsTwoUtf16Units) {
  Positions positions("\xF0\x90\x80\x80x", Encoding::Utf16);
  EXPECT_EQ(positions.Of(1, 2).character, 2);
}

TEST(Positions, PastALinesEndAndTheTextsEnd) {
  for (Encoding e : Encodings) {
    SCOPED_TRACE(static_cast<int>(e));
    Positions positions(Text, e);
    // A finding about the whole file stands at the start.
    Position whole = positions.Of(0, 0);
    EXPECT_EQ(whole.line, 0);
    EXPECT_EQ(whole.character, 0);
    // Columns past a line's end count one a column; the client's places
    // past it stand at its end.
    EXPECT_EQ(positions.Of(2, 10).character, UnitsOf(Places[6], e) + 3);
    EXPECT_EQ(positions.Of(2, 11).character, UnitsOf(Places[6], e) + 4);
    EXPECT_EQ(positions.Of(3, 7).character, UnitsOf(Places[7], e) + 2);
    EXPECT_EQ(OffsetOf(Text, {1, 99}, e), 18u);
    EXPECT_EQ(OffsetOf(Text, {7, 0}, e), Text.size());
  }
}

}  // namespace
}  // namespace lsp
