#include "problem/load.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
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

}  // namespace
