#include "problem/load.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/streams.h"

namespace {

using test_support::StringReader;
using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Loaded {
  Pairs problems;
  std::string error;
};

Loaded Load(platform::Reader& r) {
  problem::LoadedProblems got = problem::ReadProblems(r);
  Loaded l{{}, got.error.value_or("")};
  for (problem::Problem p : got.problems) l.problems.emplace_back(p.question, p.answer);
  return l;
}

Loaded Load(const std::string& file, std::size_t chunk = SIZE_MAX) {
  StringReader r(file, chunk);
  return Load(r);
}

// The reader's own rules are its tests'; these are about the problems made
// of its records, from a file that arrives whole or a byte at a time.
TEST(ReadProblems, MakesAProblemOfTheFirstTwoFieldsOfEveryRecord) {
  struct Case {
    std::string file;
    Pairs problems;
  };
  const Case cases[] = {
      {"", {}},
      {"5+5,10\n1+1,2", {{"5+5", "10"}, {"1+1", "2"}}},
      {"5+5,10\r\n1+1,2\r\n", {{"5+5", "10"}, {"1+1", "2"}}},
      {"q,a,\nq2,a2,x\n", {{"q", "a"}, {"q2", "a2"}}},
      {",\n", {{"", ""}}},
      // Unquoted in place, then moved to the front of the block.
      {"\"\"\"a\"\"\",\"b\"\"\"\n\"x\ny\",z\n", {{"\"a\"", "b\""}, {"x\ny", "z"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    for (std::size_t chunk : {SIZE_MAX, std::size_t{1}}) {
      Loaded l = Load(c.file, chunk);
      EXPECT_EQ(l.error, "");
      EXPECT_EQ(l.problems, c.problems);
    }
  }
}

// One file for each kind of fault, and no problem of the records before it.
TEST(ReadProblems, ReportsTheFirstFault) {
  struct Case {
    std::string file, error;
  };
  const Case cases[] = {
      {"q,a\nq2,a2,x\n", "record on line 2: wrong number of fields"},
      {"q,a\nWhat is \"x\",5\n", "parse error on line 2, column 8: bare \" in non-quoted-field"},
      {"q,a\n\"abc\"x,1\n",
       "parse error on line 2, column 4: extraneous or missing \" in quoted-field"},
      {"q,a\nx,\"y\nz,",
       "record on line 2; parse error on line 4, column 0: extraneous or missing \" in "
       "quoted-field"},
      // A problem needs its question and its answer.
      {"just a question\nanother\n", "record on line 1: wrong number of fields"},
      {"\n\n  \n", "record on line 3: wrong number of fields"},
      {"\"q,a\"\n", "record on line 1: wrong number of fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    Loaded l = Load(c.file);
    EXPECT_EQ(l.error, c.error);
    EXPECT_TRUE(l.problems.empty());
  }
}

TEST(ReadProblems, ReportsAReadFailureAfterTheRecordsBeforeIt) {
  StringReader r("q,a\nq2,a2\n", 4);
  r.FailAt(6, "read test.csv: input/output error");
  EXPECT_EQ(Load(r).error, "read test.csv: input/output error");

  StringReader faultFirst("q,a\nq2\"", 4);
  faultFirst.FailAt(7, "read test.csv: input/output error");
  EXPECT_EQ(Load(faultFirst).error, "parse error on line 2, column 2: bare \" in non-quoted-field");
}

TEST(ReadProblems, ReportsADirectoryAsAReadFailure) {
  int fd = open("/tmp", O_RDONLY);
  ASSERT_GE(fd, 0);
  platform::FdReader r(fd, "/tmp");
  EXPECT_EQ(Load(r).error, "read /tmp: is a directory");
  close(fd);
}

TEST(ReadProblems, ReadsLongLinesWhole) {
  const std::string question(1 << 20, 'q');
  Loaded l = Load(question + ",\"a\nb\"\n", 4096);
  ASSERT_EQ(l.error, "");
  EXPECT_EQ(l.problems, (Pairs{{question, "a\nb"}}));
}

// A file read in parts at once, as a large regular file is, each after the
// first guessed to start at the next of middles; nullopt when the parts
// leave the file to the one-thread read. Bytes read again come from the file.
std::optional<Pairs> InParts(const std::string& file, std::vector<std::size_t> middles) {
  platform::Region block;
  EXPECT_TRUE(block.Reserve(file.size() + 1));
  file.copy(block.data(), file.size());
  auto again = [&file](std::size_t offset, std::span<char> into) {
    EXPECT_LE(offset + into.size(), file.size());
    file.copy(into.data(), into.size(), offset);
    return true;
  };
  std::optional<problem::List> list =
      problem::ParseInParts(std::move(block), file.size(), middles, again);
  if (!list) return std::nullopt;
  Pairs pairs;
  for (problem::Problem p : *list) pairs.emplace_back(p.question, p.answer);
  return pairs;
}

TEST(ParseInParts, JoinsThePartsInFileOrder) {
  // Quoted fields with a line feed, a doubled quote and a CR LF; a third
  // field; empty lines. A part guessed to start after a line feed inside
  // quotes is parsed again with the part before it.
  const std::string file = "a,1,t\n\"x\ny\",2,t\n\nb,\"3\"\"\r\n\",t\r\nc,4,\n\n";
  const Pairs all = Load(file).problems;
  ASSERT_EQ(all.size(), 4u);
  for (std::size_t first = 0; first <= file.size(); ++first) {
    SCOPED_TRACE(first);
    EXPECT_EQ(InParts(file, {first}), all);
    for (std::size_t second = first; second <= file.size(); ++second) {
      SCOPED_TRACE(second);
      EXPECT_EQ(InParts(file, {first, second}), all);
    }
  }
  // Bytes that cannot be had again leave the file to the one-thread read,
  // whatever the failed read left.
  platform::Region block;
  ASSERT_TRUE(block.Reserve(file.size() + 1));
  file.copy(block.data(), file.size());
  const std::size_t inside = file.find("x\n") + 1;
  EXPECT_FALSE(problem::ParseInParts(std::move(block), file.size(), {&inside, 1},
                                     [&file](std::size_t offset, std::span<char> into) {
                                       file.copy(into.data(), into.size(), offset);
                                       return false;
                                     }));
}

// A field quoted across many guesses: each part it spans is put together
// with the one before, in turn, and the parts after stand as they were.
TEST(ParseInParts, PutsTogetherEveryPartAQuotedFieldSpans) {
  std::string file = "a,1\nb,2\n";
  const std::size_t opened = file.size();
  file += "\"" + std::string(40, '\n') + "\",3\nc,4\nd,5\n";
  for (int i = 0; i < 40; ++i) file += "x,y\n";
  const Pairs all = Load(file).problems;
  ASSERT_EQ(all.size(), 45u);
  std::vector<std::size_t> middles;
  for (std::size_t at = 1; at < file.size(); at += 7) middles.push_back(at);
  EXPECT_EQ(InParts(file, middles), all);
  EXPECT_EQ(InParts(file, {opened + 2, opened + 3, opened + 30}), all);
  // Two such fields, a guess between them where a record starts: each is
  // put together with the part before it in one round.
  const std::string twice = file + file;
  Pairs both = all;
  both.insert(both.end(), all.begin(), all.end());
  EXPECT_EQ(InParts(twice, {opened + 2, file.size() - 10, file.size() + opened + 2}), both);
  // A quote left open at the end is a fault, however the parts fall.
  EXPECT_FALSE(InParts(file + "e,\"6\n\n", middles));
}

// A quote left open near the start has the parts after it put together
// round after round: no more bytes are read again than twice the file
// holds before the file is left to the one-thread read.
TEST(ParseInParts, ReadsAgainNoMoreThanTwiceTheFile) {
  std::string file = "a,\"";
  for (int i = 0; i < 200; ++i) file += "x\n";
  std::vector<std::size_t> middles;
  for (std::size_t at = 4; at < file.size(); at += 4) middles.push_back(at);
  platform::Region block;
  ASSERT_TRUE(block.Reserve(file.size() + 1));
  file.copy(block.data(), file.size());
  std::atomic<std::size_t> again = 0;
  EXPECT_FALSE(problem::ParseInParts(std::move(block), file.size(), middles,
                                     [&](std::size_t offset, std::span<char> into) {
                                       again += into.size();
                                       file.copy(into.data(), into.size(), offset);
                                       return true;
                                     }));
  EXPECT_GT(again.load(), 0u);
  EXPECT_LE(again.load(), 2 * file.size() + 1);
}

// Parts of any number of problems, joined: plain records kept as they
// stand, quoted ones packed into their own bytes, a length of 255 bytes or
// more in a list of its own. Every split of a file of short, quoted, empty
// and long texts (300 bytes) loads as the one-thread read loads it, and so
// does the file ended in each way a text may end.
TEST(ParseInParts, JoinsPartsOfAnyNumberOfProblems) {
  const std::string longText(300, 'L');
  std::string file;
  for (int i = 0; i < 36; ++i) {
    switch (i % 6) {
      case 0: file += "q" + std::to_string(i) + "," + std::to_string(i) + "\n"; break;
      case 1: file += "\"a \"\"" + std::to_string(i) + "\"\"\",b\r\n"; break;
      case 2: file += ",\n\n"; break;
      case 3: file += longText + "," + std::to_string(i) + "\n"; break;
      case 4: file += "x," + longText + std::to_string(i) + "\n"; break;
      case 5: file += "\"" + longText + "\",\"\"\"" + longText + "\"\n"; break;
    }
  }
  const Pairs all = Load(file).problems;
  ASSERT_EQ(all.size(), 36u);
  for (std::size_t middle = 0; middle <= file.size(); ++middle) {
    SCOPED_TRACE(middle);
    std::optional<Pairs> got = InParts(file, {middle});
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, all);
  }
  for (const char* last : {"q,a", "q,a\r", "q,\"a\"", "\"q\",a\r", "q,\"a\"\"\""}) {
    SCOPED_TRACE(last);
    const std::string ended = file + last;
    const Pairs whole = Load(ended).problems;
    ASSERT_EQ(whole.size(), 37u);
    EXPECT_EQ(InParts(ended, {ended.size() / 3, ended.size() / 2}), whole);
  }
}

// Faults, and parts that are well-formed alone but not together, are left to the
// one-thread read, which finds the first fault exactly.
TEST(ParseInParts, LeavesEveryFaultToTheOneThreadRead) {
  struct Case {
    std::string file;
    std::size_t middle;
  };
  const Case cases[] = {
      {"a,1\nb,2,3\n", 3},       // parts of two and three fields
      {"a,1,x\nb,2\n", 5},       // and the other way round
      {"a,1\nb\n", 3},           // a second part of one field
      {"a,1\nb,\"2\n", 3},       // a quote left open in the second part
      {"a\"1,2\nb,2\n", 5},      // a bare quote in the first
      {"a,1\nb,2\n\"c,3\n", 7},  // a guess inside a field that runs to the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    EXPECT_NE(Load(c.file).error, "");
    EXPECT_FALSE(InParts(c.file, {c.middle}));
  }
  // Parts of another width with a part of empty lines alone between them.
  EXPECT_FALSE(InParts("a,1\n\n\nb,2,3\n", {3, 4}));
  // A first part of empty lines alone is no fault.
  EXPECT_EQ(InParts("\n\n\na,1\n", {1}), (Pairs{{"a", "1"}}));
  EXPECT_EQ(InParts("", {0}), Pairs{});
}

class LargeFile : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/load_test.XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path = name;
  }
  void TearDown() override { unlink(path.c_str()); }

  // Loads contents through a file of its own, as the quiz does.
  Loaded LoadFile(const std::string& contents) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    close(fd);
    fd = open(path.c_str(), O_RDONLY);
    platform::FdReader r(fd, "big.csv");
    Loaded l = Load(r);
    close(fd);
    return l;
  }
  std::string path;
};

// Files large enough to be read in parts give what one part gives.
TEST_F(LargeFile, ReadsInPartsWhatOneReadWouldGive) {
  std::string file;
  for (int i = 0; file.size() < (std::size_t{6} << 20); ++i) {
    switch (i % 4) {
      case 0: file += "q" + std::to_string(i) + "," + std::to_string(i) + "\n"; break;
      case 1: file += "\"two\nlines " + std::to_string(i) + "\",\"a\"\"b\"\r\n"; break;
      case 2: file += "\n"; break;
      default: file += "Où " + std::to_string(i) + " ?,Malmö\n"; break;
    }
  }
  const Loaded inOne = Load(file);
  ASSERT_EQ(inOne.error, "");
  const Loaded l = LoadFile(file);
  EXPECT_EQ(l.error, "");
  EXPECT_TRUE(l.problems == inOne.problems);

  // A quoted field that spans the guesses of the first parts, however many
  // there are (the middle's, for two): each part it spans is read again
  // with the one before.
  const std::size_t cut = file.find("\nq", 1000) + 1;
  const std::string spanning = file.substr(0, cut) + "x,\"" +
                               std::string(std::size_t{8} << 20, '\n') + "\"\n" + file.substr(cut);
  const Loaded across = LoadFile(spanning);
  EXPECT_EQ(across.error, "");
  EXPECT_TRUE(across.problems == Load(spanning).problems);
}

// A file that is not the size it was said to be is read in one part, to its
// end, all the same; one that says it reads at offsets and fails there is a
// failed read, told as one.
TEST(ReadProblems, ReadsInOnePartWhatTheTwoPartReadCannotTake) {
  std::string file;
  for (int i = 0; file.size() < (std::size_t{5} << 20); ++i)
    file += "q" + std::to_string(i) + ",a\n";
  const Loaded whole = Load(file);
  ASSERT_EQ(whole.error, "");
  struct Case {
    const char* what;
    std::uint64_t hint;
    std::optional<std::string> readAtError;
  };
  const Case cases[] = {
      {"as said", file.size(), std::nullopt},
      {"grown", file.size() - 100, std::nullopt},
      {"shrunk", file.size() + 100, std::nullopt},
      {"failing at an offset", file.size(), "read test.csv: input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StringReader r(file, 1 << 20);
    r.WithSizeHint(c.hint).WithReadAt(c.readAtError);
    Loaded l = Load(r);
    EXPECT_EQ(l.error, c.readAtError.value_or(""));
    if (!c.readAtError) {
      EXPECT_TRUE(l.problems == whole.problems);
    }
  }
}

// Questions and answers of every size either side of the lengths' coding
// (a byte up to 254, a list of their own from 255), quoted and not, from a
// file read by one thread and from one large enough to be read in two parts,
// whose quoted records are packed into their own bytes.
TEST_F(LargeFile, KeepsTextsAtEveryEdgeOfTheLengthCoding) {
  std::string file;
  Pairs problems;
  for (std::size_t n : {254u, 255u, 16384u, (1u << 21) - 1, 1u << 21}) {
    const std::string text(n, static_cast<char>('a' + problems.size() / 4));
    problems.emplace_back(text, "1");
    problems.emplace_back("q", text);
    problems.emplace_back(text, text);
    problems.emplace_back(text, text);
    file +=
        text + ",1\nq," + text + "\n" + text + "," + text + "\n\"" + text + "\",\"" + text + "\"\n";
  }
  for (const Loaded& l : {Load(file), LoadFile(file)}) {
    ASSERT_EQ(l.error, "");
    ASSERT_EQ(l.problems.size(), problems.size());
    for (std::size_t i = 0; i < problems.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(l.problems[i].first.size(), problems[i].first.size());
      EXPECT_EQ(l.problems[i].second.size(), problems[i].second.size());
      EXPECT_TRUE(l.problems[i] == problems[i]);
    }
  }
}

TEST_F(LargeFile, ReportsTheFirstFaultOfEitherHalfExactly) {
  std::string file;
  while (file.size() < (std::size_t{5} << 20)) file += "q,a\n";
  const std::size_t lines = file.size() / 4;
  EXPECT_EQ(LoadFile(file + "q,a,b\n").error,
            "record on line " + std::to_string(lines + 1) + ": wrong number of fields");
  EXPECT_EQ(LoadFile("q\"\n" + file + "q\"\n").error,
            "parse error on line 1, column 1: bare \" in non-quoted-field");
  EXPECT_EQ(LoadFile(file + "x,\"open").error,
            "record on line " + std::to_string(lines + 1) + "; parse error on line " +
                std::to_string(lines + 2) + ", column 0: extraneous or missing \" in quoted-field");
}

}  // namespace
