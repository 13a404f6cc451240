#include "check/traps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using check::Questions;

std::optional<std::int64_t> Seen(Questions& asked, std::string_view q, std::int64_t line) {
  return asked.Seen(q, Questions::Hash(q), line);
}

// Texts of every short size, the same or one byte apart at any place: they
// are compared in words, so a byte missed at an edge of one would pass.
TEST(SameText, TellsTextsApartByEveryByte) {
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string a(n, 'x');
    for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<char>('a' + (i * 7 + n) % 26);
    EXPECT_TRUE(check::SameText(a.data(), std::string(a).data(), n)) << n;
    for (std::size_t at = 0; at < n; ++at) {
      std::string b = a;
      b[at] = static_cast<char>(b[at] ^ 0x20);
      EXPECT_FALSE(check::SameText(a.data(), b.data(), n)) << n << " at " << at;
    }
  }
}

// Questions the table does not remember: one first asked past the lines it
// can hold, and one of 16 MiB or more; a question asked again is then not
// found, and the table goes on with the others.
TEST(Questions, LeaveOutWhatTheyCannotHold) {
  std::string text(std::size_t{1} << 24, 'q');
  text += ",a\nr";
  std::string_view huge(text.data(), std::size_t{1} << 24);
  std::string_view small(text.data() + text.size() - 1, 1);
  Questions asked(text.data());
  EXPECT_FALSE(Seen(asked, huge, 1));
  EXPECT_FALSE(Seen(asked, huge, 2));
  EXPECT_FALSE(Seen(asked, small, std::int64_t{1} << 32));
  EXPECT_FALSE(Seen(asked, small, (std::int64_t{1} << 32) + 1));
  EXPECT_FALSE(Seen(asked, small, 7));
  EXPECT_EQ(Seen(asked, small, 8), 7);
  EXPECT_FALSE(asked.Exhausted());
  EXPECT_EQ(asked.Size(), 1u);
}

// Made as large as expected at once, or grown as questions come, the table
// finds the same questions asked again.
TEST(Questions, FindTheSameWhetherExpectedOrGrown) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += std::to_string(i % 15000) + "\n";
  for (bool expect : {false, true}) {
    SCOPED_TRACE(expect);
    Questions asked(text.data());
    if (expect) {
      EXPECT_TRUE(asked.Expect(15000));
    }
    EXPECT_FALSE(asked.Expect(SIZE_MAX / 2));
    std::int64_t line = 0, again = 0;
    for (std::string_view rest = text; !rest.empty();) {
      std::string_view q = rest.substr(0, rest.find('\n'));
      rest.remove_prefix(q.size() + 1);
      if (std::optional<std::int64_t> first = Seen(asked, q, ++line)) {
        EXPECT_EQ(*first, line - 15000);
        ++again;
      }
    }
    EXPECT_EQ(again, 5000);
    EXPECT_EQ(asked.Size(), 15000u);
  }
}

}  // namespace
