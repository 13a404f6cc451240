#include "check/questions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using check::Questions;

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

// A file of one question a line, each looked up in turn, as a check does.
class AskedFile {
 public:
  explicit AskedFile(std::string text) : text(std::move(text)) {}

  // Looks every line up, a batch of up to 1024 at a time, as a check looks
  // up a chunk at a time; the first asking of each, 0 for a new one.
  std::vector<std::int64_t> LookAll(Questions& asked, bool asWritten = true) {
    std::vector<Questions::Asked> all;
    std::int64_t line = 0;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      std::string_view q(text.data() + at, end - at);
      all.push_back({q, Questions::Hash(q), at, ++line, asWritten});
      at = end + 1;
    }
    std::vector<std::int64_t> first(all.size());
    for (std::size_t from = 0; from < all.size(); from += 1024) {
      std::size_t n = std::min<std::size_t>(1024, all.size() - from);
      asked.Look({all.data() + from, n}, {first.data() + from, n});
    }
    return first;
  }

  // Reads the file back at an offset, as it stands now.
  Questions::ReadBack Reader() {
    return [this](std::uint64_t offset, std::span<char> into) {
      if (offset + into.size() > text.size()) return false;
      std::memcpy(into.data(), text.data() + offset, into.size());
      return true;
    };
  }

  std::string text;
};

// Kept in memory, or read back from the file past a budget of none, or
// kept past that budget where the file holds another text than the
// question's: the same repeats, each with the line of its first asking.
TEST(Questions, FindRepeatsWhereverTheirTextsAre) {
  // Texts of more than 8 bytes are kept, or read back; shorter ones stay in
  // their slots, whatever the budget.
  AskedFile file("question a\nbb\nquestion a\nccc\nbb\nbc\nquestion a\nquestion b\n");
  const std::vector<std::int64_t> want{0, 0, 1, 0, 2, 0, 1, 0};
  struct Case {
    const char* what;
    std::size_t keep;
    bool readBack, asWritten;
  };
  const Case cases[] = {
      {"kept", 1 << 20, true, true},
      {"read back", 0, true, true},
      {"kept, being another text in the file", 0, true, false},
      {"kept, with no way to read back", 1 << 20, false, true},
      {"kept, with no way to read back, in twice the budget", 10, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Questions asked(c.keep, c.readBack ? file.Reader() : Questions::ReadBack());
    EXPECT_EQ(file.LookAll(asked, c.asWritten), want);
    EXPECT_EQ(asked.Size(), 5u);
    EXPECT_FALSE(asked.Unreadable());
  }
}

// A stream that cannot be read again must keep its texts, and does so within
// twice the budget: past it, memory has run out, and the questions after are
// not looked for.
TEST(Questions, KeepNoMoreThanTwiceTheBudgetOfAStreamReadOnce) {
  AskedFile file("question a\nquestion b\nquestion a\n");
  Questions asked(5, Questions::ReadBack());
  std::vector<std::int64_t> first = file.LookAll(asked);
  EXPECT_TRUE(asked.Exhausted());
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(first[1], -1);  // not remembered: memory ran out there
  EXPECT_EQ(first[2], -1);
}

// A file that changes under the check: a text read back that differs is no
// repeat, and one that cannot be read says so.
TEST(Questions, SayWhenTheFileChangedUnderThem) {
  AskedFile file("question 1\nquestion 2\nquestion 1\n");
  Questions asked(0, file.Reader());
  std::vector<std::int64_t> first = file.LookAll(asked);
  EXPECT_EQ(first, (std::vector<std::int64_t>{0, 0, 1}));
  file.text = "xuestion 1\nquestion 2\n";  // rewritten, and shorter
  AskedFile again("question 1\nquestion 2\nquestion 1\n");
  EXPECT_EQ(again.LookAll(asked), (std::vector<std::int64_t>{0, 2, 0}));
  file.text.clear();
  EXPECT_EQ(again.LookAll(asked), (std::vector<std::int64_t>{0, 0, 0}));
  EXPECT_TRUE(asked.Unreadable());
}

// Questions the table does not remember: one first asked past the lines it
// can hold, and one of 16 MiB or more; a question asked again is then not
// found, and the table goes on with the others.
TEST(Questions, LeaveOutWhatTheyCannotHold) {
  const std::string huge(std::size_t{1} << 24, 'q');
  Questions asked(1 << 20, {});
  auto look = [&](std::string_view q, std::int64_t line) {
    Questions::Asked one{q, Questions::Hash(q), 0, line, true};
    std::int64_t first = 0;
    asked.Look({&one, 1}, {&first, 1});
    return first;
  };
  EXPECT_EQ(look(huge, 1), 0);
  EXPECT_EQ(look(huge, 2), 0);
  EXPECT_EQ(look("r", std::int64_t{1} << 32), 0);
  EXPECT_EQ(look("r", (std::int64_t{1} << 32) + 1), 0);
  EXPECT_EQ(look("r", 7), 0);
  EXPECT_EQ(look("r", 8), 7);
  EXPECT_FALSE(asked.Exhausted());
  EXPECT_EQ(asked.Size(), 1u);

  // A text that is not kept is remembered by its place in the file up to
  // the file's 2^39th byte (512 GiB), and not past it.
  const std::string far = "a question far away";
  for (std::uint64_t offset : {(std::uint64_t{1} << 39) - 1, std::uint64_t{1} << 39}) {
    SCOPED_TRACE(offset);
    bool remembered = offset < std::uint64_t{1} << 39;
    Questions byPlace(0, [&](std::uint64_t, std::span<char> into) {
      far.copy(into.data(), into.size());
      return into.size() == far.size();
    });
    for (std::int64_t line : {1, 2}) {
      Questions::Asked q{far, Questions::Hash(far), offset, line, true};
      std::int64_t first = -2;
      byPlace.Look({&q, 1}, {&first, 1});
      EXPECT_EQ(first, line == 2 && remembered ? 1 : 0);
    }
    EXPECT_EQ(byPlace.Size(), remembered ? 1u : 0u);
  }
}

// Texts of up to 8 bytes are told apart by their hashes alone, never read
// back: every text of up to two bytes, and texts of three to eight that
// differ at each place, the middle ones included, are each remembered once
// and found again, with nothing to read them from.
TEST(Questions, TellShortTextsApartByTheirHashes) {
  std::vector<std::string> texts{""};
  for (int a = 0; a < 256; ++a) {
    texts.emplace_back(1, static_cast<char>(a));
    for (int b = 0; b < 256; ++b) texts.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  for (std::size_t n = 3; n <= 8; ++n) {
    for (std::size_t at = 0; at < n; ++at) {
      for (int c = 0; c < 256; c += 3) {
        std::string t(n, 'x');
        t[at] = static_cast<char>(c);
        if (c != 'x') texts.push_back(t);
      }
    }
    texts.emplace_back(n, 'x');
  }
  Questions asked(0, [](std::uint64_t, std::span<char>) { return false; });
  for (std::int64_t round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      auto line = static_cast<std::int64_t>(i + 1);
      Questions::Asked q{texts[i], Questions::Hash(texts[i]), 0, round * 1000000 + line, true};
      std::int64_t first = -2;
      asked.Look({&q, 1}, {&first, 1});
      ASSERT_EQ(first, round == 0 ? 0 : line) << testing::PrintToString(texts[i]);
    }
  }
  EXPECT_EQ(asked.Size(), texts.size());
  EXPECT_FALSE(asked.Unreadable());
}

// Questions whose tags all choose the table's last home: their run spills
// past its end, and the table grows to hold it, each found again.
TEST(Questions, HoldARunThatSpillsPastTheirEnd) {
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) texts.push_back("q" + std::to_string(i));
  Questions asked(1 << 20, {});
  for (std::size_t round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      Questions::Asked q{texts[i], ~std::uint64_t{0} - i, 0,
                         static_cast<std::int64_t>(round * texts.size() + i + 1), true};
      std::int64_t first = -2;
      asked.Look({&q, 1}, {&first, 1});
      ASSERT_EQ(first, round == 0 ? 0 : static_cast<std::int64_t>(i + 1)) << i;
    }
  }
  EXPECT_EQ(asked.Size(), texts.size());
}

// Enough questions to make the table grow many times, half of them asked
// again: each repeat found, with the line of its first asking.
TEST(Questions, FindRepeatsAsTheTableGrows) {
  std::string text;
  for (int i = 0; i < 30000; ++i) text += std::to_string(i % 20000) + "\n";
  AskedFile file(text);
  Questions asked(1 << 20, {});
  std::vector<std::int64_t> first = file.LookAll(asked);
  for (std::size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i], i < 20000 ? 0 : static_cast<std::int64_t>(i) - 20000 + 1) << i;
  }
  EXPECT_EQ(asked.Size(), 20000u);
}

}  // namespace
