#include "csv/source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/random_text.h"
#include "support/streams.h"

namespace {

// All that a consumer that keeps places can ask of a record: its fields with
// their offsets, places and whether the stream holds them as they are; the
// place of each of their bytes; its line and where it ends.
struct Seen {
  std::int64_t line;
  std::vector<std::string> fields;
  std::vector<std::uint64_t> offsets;
  std::vector<bool> asWritten, quoted;
  // Of each field, then of each byte of each, as line and column.
  std::vector<std::pair<std::int64_t, std::int64_t>> places;
  std::uint64_t end;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
  *os << "line " << s.line << " " << testing::PrintToString(s.fields) << " end " << s.end;
}

Seen See(const csv::Record& record) {
  Seen seen{record.Line(), {}, {}, {}, {}, {}, record.LastFieldEnd()};
  std::span<const std::string_view> fields = record.Fields();
  for (std::size_t f = 0; f < fields.size(); ++f) {
    seen.fields.emplace_back(fields[f]);
    seen.offsets.push_back(record.Offset(f));
    seen.asWritten.push_back(record.AsWritten(f));
    seen.quoted.push_back(record.Quoted(f));
    csv::Place place = record.FieldPlace(f);
    seen.places.emplace_back(place.line, place.column);
    for (std::size_t at = 0; at <= fields[f].size(); ++at) {
      place = record.PlaceOf(f, at);
      seen.places.emplace_back(place.line, place.column);
    }
  }
  return seen;
}

struct Read {
  std::vector<Seen> records;
  std::string ending;  // its text, at its place
  bool operator==(const Read&) const = default;
};

void PrintTo(const Read& r, std::ostream* os) {
  *os << testing::PrintToString(r.records) << " then " << testing::PrintToString(r.ending);
}

// A consumer that sees everything, as quiz-check's does, and counts the
// records that came as lines of unquoted fields.
struct Seeing {
  static constexpr bool KeepsPlaces = true;
  bool Take(const csv::Record& record) {
    read.records.push_back(See(record));
    if (record.Plain()) ++plain;
    return true;
  }
  void End(const csv::Ending& ending) {
    read.ending = ending.text + " at " + std::to_string(ending.at.line) + ":" +
                  std::to_string(ending.at.column);
  }
  Read read;
  std::size_t plain = 0;
};

// The text read as a stream, in blocks of blockSize, arriving chunk bytes at
// a time.
Read FromSource(const std::string& text, std::size_t blockSize, std::size_t chunk,
                std::size_t* plain = nullptr) {
  test_support::StringReader stream(text, chunk);
  csv::Source source(stream, 2, blockSize);
  Seeing seeing;
  source.Read(seeing);
  if (plain) *plain += seeing.plain;
  return seeing.read;
}

// The same, read a record at a time by the exact reader, the whole text at
// once.
Read Exactly(std::string text) {
  csv::ExactReader reader(text, std::nullopt, 2);
  reader.KeepPlaces();
  Read read;
  for (;;) {
    csv::Outcome outcome = reader.Next();
    if (outcome == csv::Outcome::Record) {
      read.records.push_back(See(csv::Record(reader, text.data(), 0)));
      continue;
    }
    if (outcome == csv::Outcome::Error) {
      csv::Place at = *reader.FaultPlace();
      read.ending =
          reader.Error() + " at " + std::to_string(at.line) + ":" + std::to_string(at.column);
    } else {
      read.ending = " at 0:0";
    }
    return read;
  }
}

std::string Times(int n, std::string_view s) {
  std::string text;
  for (int i = 0; i < n; ++i) text += s;
  return text;
}

// Most records of a file are lines of unquoted fields, and the source hands
// them on from runs read off the scan: each as the exact reader reads it,
// to the place of every byte, across the blocks the stream is read in.
TEST(Source, HandsOnRunsOfPlainRecordsAsTheExactReaderReadsThem) {
  const std::string text = "question,answer\n" + Times(30, "5+5,10\r\n") +
                           Times(10, "Où est Malmö?,en Suède,x\n") + "\"quoted, \"\"q\"\"\",a\n" +
                           Times(30, "q,a\n") + "\n\r\n" + Times(30, "q\t1,a\x1B\n") + "last,one";
  for (std::size_t block : {std::size_t{64}, std::size_t{200}, text.size()}) {
    SCOPED_TRACE(block);
    std::size_t plain = 0;
    EXPECT_EQ(FromSource(text, block, 7, &plain), Exactly(text));
    EXPECT_GT(plain, 0u);
  }
  // A run longer than the reader reads at once, in one block.
  const std::string many = Times(9000, "q,a\n") + Times(3000, "one,two,three\n");
  std::size_t plain = 0;
  EXPECT_EQ(FromSource(many, many.size(), many.size(), &plain), Exactly(many));
  EXPECT_GT(plain, 8000u);
}

// Random texts of the pieces that matter, long enough for runs: the same
// records and the same ending, whatever the blocks.
TEST(Source, AgreesWithTheExactReader) {
  const std::string_view pieces[] = {
      "\"",
      ",",
      "\r",
      "\n",
      "\r\n",
      "é",
      "q,a\n",
      "q,a\n",
      "question number one,its answer\n",
      "\"x\ny\",z\n",
      "q,a,b\n",
      "a longer question than most: of more than a block's 64 bytes,and its answer\r\n",
  };
  // Mostly records, as files are: those pieces are drawn more often.
  std::vector<std::string_view> weighted(std::begin(pieces), std::end(pieces));
  for (int i = 0; i < 8; ++i) weighted.insert(weighted.end(), {pieces[6], pieces[7], pieces[8]});
  test_support::PieceTexts texts(weighted, 1812, 60);
  std::mt19937& random = texts.Random();
  std::size_t plain = 0;
  for (int n = 0; n < 3000; ++n) {
    std::string text = texts.Next("q,a\n");
    SCOPED_TRACE(testing::PrintToString(text));
    std::size_t block = 64 + random() % 200;
    ASSERT_EQ(FromSource(text, block, 1 + random() % 100, &plain), Exactly(text));
  }
  EXPECT_GT(plain, 1000u);
}

// A large file's parts: even, in order, more of them than threads, the
// threads no more than the processors or MostThreads; a file of 2^64 - 1
// bytes split without overflow.
TEST(Source, SplitsALargeFileIntoEvenPartsForTheProcessors) {
  const std::vector<std::size_t> none;
  EXPECT_EQ(csv::MiddlesOf(10, 1), none);
  EXPECT_EQ(csv::MiddlesOf(10, 3), (std::vector<std::size_t>{3, 6}));
  EXPECT_EQ(csv::MiddlesOf(12, 4), (std::vector<std::size_t>{3, 6, 9}));
  const std::size_t most = SIZE_MAX;
  const std::vector<std::size_t> quarters = csv::MiddlesOf(most, 4);
  ASSERT_EQ(quarters.size(), 3u);
  EXPECT_EQ(quarters[1], most / 2);
  EXPECT_TRUE(quarters[0] < quarters[1] && quarters[1] < quarters[2] && quarters[2] < most);

  const unsigned cores = platform::UsableCores();
  const std::size_t parts = csv::PartsOf(std::uint64_t{1} << 30);
  EXPECT_EQ(parts, cores == 1 ? 1 : (std::size_t{1} << 30) / csv::PartSize);
  if (cores > 1) {
    EXPECT_EQ(csv::PartsOf(csv::PartsFrom), 2u);
  }
  EXPECT_EQ(csv::ThreadsFor(1), 1u);
  EXPECT_EQ(csv::ThreadsFor(2), std::min(2u, cores));
  EXPECT_EQ(csv::ThreadsFor(parts), std::min(cores, csv::MostThreads));
}

// A stream that keeps where it was read at: its bytes are read once each,
// part by part.
class ReadsKept final : public platform::Reader {
 public:
  explicit ReadsKept(std::string text) : text(std::move(text)) {}
  platform::ReadResult Read(std::span<char>) override { return {0, std::nullopt}; }
  std::optional<std::uint64_t> SizeHint() override { return text.size(); }
  std::optional<platform::ReadResult> ReadAt(std::span<char> buf, std::uint64_t offset) override {
    if (offset == failingAt) return platform::ReadResult{0, "read test.csv: input/output error"};
    std::size_t at = offset < text.size() ? static_cast<std::size_t>(offset) : text.size();
    std::size_t n = std::min(buf.size(), text.size() - at);
    text.copy(buf.data(), n, at);
    std::lock_guard lock(mutex);
    reads.emplace_back(at, n);
    return platform::ReadResult{n, std::nullopt};
  }
  std::string_view Name() const override { return "test.csv"; }

  std::string text;
  std::optional<std::uint64_t> failingAt;
  std::mutex mutex;
  std::vector<std::pair<std::size_t, std::size_t>> reads;  // offset, bytes
};

TEST(Source, ReadsEachPartOfALargeFileOnce) {
  ReadsKept stream("0123456789abcdefghij");
  const std::size_t middles[] = {3, 3, 7, 12, 20};  // an empty part; one at the end
  std::optional<csv::WholeFile> file = csv::ReadInParts(stream, stream.text.size(), middles);
  ASSERT_TRUE(file);
  EXPECT_EQ(std::string_view(file->block.data(), file->size), stream.text);
  std::sort(stream.reads.begin(), stream.reads.end());
  const std::vector<std::pair<std::size_t, std::size_t>> once = {
      {0, 3}, {3, 4}, {7, 5}, {12, 8}, {20, 0}};  // the last: nothing past the end
  EXPECT_EQ(stream.reads, once);

  // A part that cannot be read, the rest can: no file.
  for (std::uint64_t failing : {0U, 7U, 12U}) {
    ReadsKept failed("0123456789abcdefghij");
    failed.failingAt = failing;
    EXPECT_FALSE(csv::ReadInParts(failed, failed.text.size(), middles)) << failing;
  }
}

}  // namespace
