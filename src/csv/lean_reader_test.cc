#include "csv/record_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/random_text.h"

namespace {

// The first two fields of a record, the line it starts on, how many bytes
// it takes and whether it is plain.
struct Pair {
  std::int64_t line;
  std::string first, second;
  std::size_t bytes;
  bool plain;
  bool operator==(const Pair&) const = default;
};
using Pairs = std::vector<Pair>;

void PrintTo(const Pair& p, std::ostream* os) {
  *os << p.line << ": " << testing::PrintToString(p.first) << ", "
      << testing::PrintToString(p.second) << " (" << p.bytes << (p.plain ? " plain)" : ")");
}

// The records, or nullopt where the lean reader stops; read as a large
// file's parts are, plain records in runs between the others, which are
// counted in inRuns.
std::optional<Pairs> Lean(const std::string& text, std::size_t minFields = 2,
                          std::size_t* inRuns = nullptr) {
  auto breaks = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
  // Not a byte to spare past the text, for a sanitizer to see a read there.
  std::vector<char> bytes(text.begin(), text.end());
  csv::LeanReader reader(bytes, minFields);
  Pairs pairs;
  for (;;) {
    // A run of plain records: each a line, its fields between commas, a
    // carriage return before the line feed the line end's.
    std::int64_t line = reader.LineFeeds();
    std::size_t records = 0;
    std::span<char> run = reader.ReadPlain(records);
    if (inRuns) *inRuns += records;
    std::string_view rest(run.data(), run.size());
    for (; records > 0; --records) {
      std::string_view record = rest.substr(0, rest.find('\n') + 1);
      rest.remove_prefix(record.size());
      std::string_view fields = record.substr(0, record.size() - 1);
      if (fields.ends_with('\r')) fields.remove_suffix(1);
      std::string_view first = fields.substr(0, fields.find(','));
      std::string_view second =
          first.size() == fields.size() ? "" : fields.substr(first.size() + 1);
      second = second.substr(0, second.find(','));
      pairs.push_back({++line, std::string(first), std::string(second), record.size(), true});
    }
    EXPECT_TRUE(rest.empty()) << "a run is whole records";
    switch (reader.Next()) {
      case csv::Outcome::NoMore:
        EXPECT_EQ(reader.LineFeeds(), breaks) << "every line feed is counted once";
        return pairs;
      case csv::Outcome::Error:
        EXPECT_EQ(reader.Next(), csv::Outcome::Error) << "a stop must stay";
        return std::nullopt;
      case csv::Outcome::Record:
        pairs.push_back({reader.StartLine(), std::string(reader.First()),
                         std::string(reader.Second()), reader.Bytes().size(), reader.Plain()});
        break;
    }
  }
}

// The same from the exact reader, or nullopt where it reports a fault.
std::optional<Pairs> Exact(std::string text, std::size_t minFields = 2) {
  csv::ExactReader reader(text, std::nullopt, minFields);
  Pairs pairs;
  for (;;) {
    switch (reader.Next()) {
      case csv::Outcome::NoMore: return pairs;
      case csv::Outcome::Error: return std::nullopt;
      case csv::Outcome::Record: {
        auto f = reader.Fields();
        pairs.push_back({reader.StartLine(), std::string(f[0]),
                         std::string(f.size() > 1 ? f[1] : std::string_view()),
                         reader.Bytes().size(), reader.Plain()});
        break;
      }
    }
  }
}

TEST(LeanReader, ReadsWellFormedRecordsAsTheExactReaderDoes) {
  const std::string cases[] = {
      "",
      "\n\r\n\n",
      "5+5,10\n1+1,2",
      "5+5,10\r\n1+1,2\r\n",
      "q,a,x\nq2,a2,\n",
      ",\n\r",
      "\"\"\"a\"\"\",\"b\"\"\"\n\"x\r\ny\",z\r\n\"\",\"\"",
      "\"a,b\",\"c\nd\"\r",
      "a,\"b\"\r",
      "\r\rq,a\n",
      "Où,Malmö\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    std::optional<Pairs> want = Exact(text);
    ASSERT_TRUE(want);
    EXPECT_EQ(Lean(text), want);
  }
}

TEST(LeanReader, StopsAtAnythingButWellFormedRecords) {
  const std::string cases[] = {
      "q,a\nq2,a2,x\n",  // another width
      "just one\n",      // narrower than the least
      "q,a\nWhat is \"x\",5\n",
      "q,a\n\"abc\"x,1\n",
      "q,\"open\n",
      "q,\"a\"\rb\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_FALSE(Exact(text));
    EXPECT_FALSE(Lean(text));
  }
  EXPECT_EQ(Lean("\njust one\n", 1), (Pairs{{2, "just one", "", 9, true}}));
}

std::string Times(int n, std::string_view s) {
  std::string text;
  for (int i = 0; i < n; ++i) text += s;
  return text;
}

// Texts of many blocks of 64 bytes, where the lean reader reads plain records
// from the scan alone, and what breaks such a run.
TEST(LeanReader, ReadsRunsOfPlainRecordsAsTheExactReaderDoes) {
  const std::string longRecord = std::string(100, 'q') + "," + std::string(70, 'a') + "\n";
  // Whether some records are read in runs: not those that follow an empty
  // line or start with a carriage return, which the full parse reads.
  const struct {
    std::string text;
    std::size_t minFields;
    bool runs;
  } cases[] = {
      {Times(20, "5+5,10\r\n"), 2, true},
      {Times(20, "one\r\n\r\n\n"), 1, false},
      {Times(20, "\rq,a\n"), 2, false},
      {Times(20, "q,a,\r\n"), 2, true},
      {Times(5, longRecord) + Times(20, ",\n"), 2, true},
      {Times(20, "q,a\n") + "\"x,\ny\",z\n" + Times(20, "q,\"a\"\n"), 2, true},
      {Times(20, "q,a\n") + "last,one", 2, true},
      // A run to the text's very end: its last block ends there.
      {Times(32, "q,a\n"), 2, true},
      // A quoted field, an empty line, at a block's first byte, after
      // blocks read whole.
      {Times(32, "q,a\n") + "\"q\",a\n" + Times(20, "q,a\n"), 2, true},
      {Times(32, "q,a\n") + "\n" + std::string(70, 'x') + ",a\n" + Times(20, "q,a\n"), 2, true},
      // A block read whole that ends no record.
      {Times(32, "q,a\n") + "q," + std::string(100, 'a') + "\n" + Times(20, "q,a\n"), 2, true},
  };
  for (const auto& [text, minFields, runs] : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    std::optional<Pairs> want = Exact(text, minFields);
    ASSERT_TRUE(want);
    std::size_t inRuns = 0;
    EXPECT_EQ(Lean(text, minFields, &inRuns), want);
    EXPECT_EQ(inRuns > 0, runs);
  }
  // Records of other widths, and a bare quote; the last three where their
  // second comma, or their line feed, is the first byte of a block after
  // blocks read whole.
  for (const std::string& text :
       {Times(20, "q,a\n") + "q,a,b\n", Times(20, "q,a\n") + "q\"\n",
        Times(31, "q,a\n") + "q,ab,c\n" + Times(20, "q,a\n"),
        Times(31, "q,a\n") + "q,ab,c,d\n" + Times(20, "q,a\n"),
        Times(31, "q,a\n") + "qabc\n" + std::string(70, 'x') + ",a\n" + Times(20, "q,a\n")}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_FALSE(Lean(text));
  }
}

// Random texts of the pieces that matter: the lean reader yields what the
// exact one does where that one finds no fault, and stops where it finds one.
TEST(LeanReader, AgreesWithTheExactReader) {
  const std::string_view pieces[] = {
      "\"",
      ",",
      "\r",
      "\n",
      "\r\n",
      "a",
      "\"\"",
      "q,a\n",
      "\"x\ny\",z\n",
      "0123456789012345678901234567890123456789",
      "q,a,b\n",
      "a longer question than most: of more than a block's 64 bytes,and its answer\r\n",
      "\"a quoted field, with \"\"quotes\"\" and\r\na line break\",b\n",
  };
  test_support::PieceTexts texts(pieces, 2026, 40);
  for (int n = 0; n < 20000; ++n) {
    std::string text = texts.Next();
    std::size_t minFields = n % 2 == 0 ? 1 : 2;
    SCOPED_TRACE(testing::PrintToString(text));
    ASSERT_EQ(Lean(text, minFields), Exact(text, minFields));
  }
}

// Blocks full of short records of two fields, which a run reads a whole
// block at a time, broken now and then by what it may not read so: each
// record is as the exact reader reads it, wherever in a block the break
// falls.
TEST(LeanReader, ReadsBlocksOfShortPairsAsTheExactReaderDoes) {
  const std::string_view lineEnds[] = {"\n", "\r\n"};
  const std::string_view breaks[] = {
      "\n",        "\r\n",     "\rq,a\n", "one\n", "a,b,c\n", "a,b,c,d\n", "\"q\",a\n",
      "q,\"a\"\n", "q\"x,a\n", ",\n",     "\r,\n", "q\r,a\n", ",,\n",      "q,a\r\r\n",
  };
  std::mt19937 random(36);
  std::uniform_int_distribution<std::size_t> fieldSize(0, 5), breakAt(0, 40),
      which(0, std::size(breaks) - 1), lineEnd(0, 1);
  std::uniform_int_distribution<int> records(1, 200);
  std::uniform_int_distribution<char> letter('a', 'z');
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    for (int r = records(random); r > 0; --r) {
      if (breakAt(random) == 0) text += breaks[which(random)];
      for (std::size_t k = fieldSize(random); k > 0; --k) text += letter(random);
      text += ',';
      for (std::size_t k = fieldSize(random); k > 0; --k) text += letter(random);
      text += lineEnds[lineEnd(random)];
    }
    SCOPED_TRACE(testing::PrintToString(text));
    ASSERT_EQ(Lean(text, 2), Exact(text, 2));
  }
}

}  // namespace
