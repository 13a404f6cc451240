#include "lsp/positions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lsp {
namespace {

// A byte-order mark, then an emoji (4 bytes, 2 UTF-16 units), CJK (3 bytes,
// 1 unit) and a byte that is not UTF-8 (a character of its own).
const std::string Text =
    "\xEF\xBB\xBFq,a\n"
    "\xF0\x9F\x98\x80\xE6\x97\xA5\xFFX,b\n"
    "last";

struct Place {
  std::int64_t line, column;  // as findings give them: from 1, in characters
  std::int64_t utf8, utf16, utf32;
  std::size_t offset;  // the byte it stands at
};

const std::vector<Place> Places = {
    {1, 1, 0, 0, 0, 0},  {1, 2, 3, 1, 1, 3},  {2, 1, 0, 0, 0, 7},   {2, 2, 4, 2, 1, 11},
    {2, 3, 7, 3, 2, 14}, {2, 4, 8, 4, 3, 15}, {2, 7, 11, 7, 6, 18}, {3, 5, 4, 4, 4, 23},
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
    EXPECT_EQ(OffsetOf(Text, {1, 99}, e), 18u);
    EXPECT_EQ(OffsetOf(Text, {7, 0}, e), Text.size());
  }
}

}  // namespace
}  // namespace lsp
