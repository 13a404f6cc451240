#include "check_cli/columns.h"

#include <gtest/gtest.h>

#include <string>

#include "support/streams.h"

namespace {

// The column of a character in each unit, on lines of every kind of
// character an editor shows its own way.
TEST(Columns, CountAsEditorsCount) {
  const std::string file =
      "\xEF\xBB\xBF"
      "ab\n"                          // 1: a byte-order mark first
      "caf\xC3\xA9\t\xE6\x97\xA5x\n"  // 2: an accented letter, a tab, CJK
      "\x1B\x7F\xC2\x85\xFFz\n"       // 3: C0, DEL, C1, a byte not UTF-8
      "e\xCC\x81\xC2\xA0y\n"          // 4: a combining mark, a no-break space
      + std::string(1, '\0') + "z";   // 5: NUL; no line end
  struct Case {
    std::int64_t line, character, byte, screen;
  };
  const Case cases[] = {
      {1, 1, 1, 1},   {1, 2, 1, 1},   {1, 3, 2, 2}, {2, 5, 6, 5}, {2, 6, 7, 9},
      {2, 7, 10, 11}, {2, 9, 12, 13}, {3, 2, 2, 3}, {3, 3, 3, 5}, {3, 4, 5, 9},
      {3, 5, 6, 13},  {4, 3, 4, 2},   {4, 4, 6, 3}, {4, 6, 8, 5}, {5, 2, 2, 3},
  };
  for (cli::ColumnUnit unit : {cli::ColumnUnit::Byte, cli::ColumnUnit::Screen}) {
    test_support::StringReader reader(file);
    cli::Columns columns(reader.WithReadAt(), unit);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.character));
      EXPECT_EQ(columns.Of(c.line, c.character), unit == cli::ColumnUnit::Byte ? c.byte : c.screen);
    }
    // Back to an earlier line, and an earlier column of the same one.
    EXPECT_EQ(columns.Of(2, 6), unit == cli::ColumnUnit::Byte ? 7 : 9);
    EXPECT_EQ(columns.Of(2, 2), 2);
  }
  test_support::StringReader reader(file);
  cli::Columns characters(reader, cli::ColumnUnit::Character);
  EXPECT_EQ(characters.Of(2, 7), 7);
}

TEST(Columns, AreNamed) {
  cli::ColumnUnit unit = cli::ColumnUnit::Character;
  EXPECT_TRUE(cli::ColumnUnitNamed("screen", unit));
  EXPECT_EQ(unit, cli::ColumnUnit::Screen);
  EXPECT_TRUE(cli::ColumnUnitNamed("byte", unit));
  EXPECT_EQ(unit, cli::ColumnUnit::Byte);
  EXPECT_TRUE(cli::ColumnUnitNamed("character", unit));
  EXPECT_EQ(unit, cli::ColumnUnit::Character);
  EXPECT_FALSE(cli::ColumnUnitNamed("bytes", unit));
}

}  // namespace

namespace {

// A line past the file's end, a file that cannot be read at offsets, a
// start that is only half a byte-order mark, an unassigned character.
TEST(Columns, CountWhatCannotBeSeenOneEach) {
  {
    test_support::StringReader reader("ab\n");
    cli::Columns columns(reader.WithReadAt(), cli::ColumnUnit::Byte);
    EXPECT_EQ(columns.Of(5, 3), 3);
  }
  {
    test_support::StringReader reader("\xE6\x97\xA5\xE6\x97\xA5x\n");
    cli::Columns columns(reader, cli::ColumnUnit::Screen);  // no reads at offsets
    EXPECT_EQ(columns.Of(1, 3), 3);
  }
  {
    test_support::StringReader reader(
        "\xEF\xBB"
        "a\n\xEF"
        "b\n");
    cli::Columns columns(reader.WithReadAt(), cli::ColumnUnit::Byte);
    EXPECT_EQ(columns.Of(1, 3), 3);
    EXPECT_EQ(columns.Of(2, 2), 2);
  }
  {
    // The last character of a range of wide ones and of one of marks;
    // a line a few blocks into the file.
    std::string file = "\xE1\x85\x9F\xCD\xAFx\n";
    for (int i = 0; i < 20000; ++i) file += "abcdefg\n";
    file += "\xE6\x97\xA5x\n";
    test_support::StringReader reader(file);
    cli::Columns columns(reader.WithReadAt(), cli::ColumnUnit::Screen);
    EXPECT_EQ(columns.Of(1, 3), 3);
    EXPECT_EQ(columns.Of(20002, 2), 3);
  }
  {
    test_support::StringReader reader("\xCD\xB8x\n");
    cli::Columns columns(reader.WithReadAt(), cli::ColumnUnit::Screen);
    EXPECT_EQ(columns.Of(1, 2), 2);
  }
}

}  // namespace
