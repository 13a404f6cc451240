#include "main/read_csv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "support/fatal_report.h"
#include "support/streams.h"

namespace {

using namespace std::string_literals;
using testing_streams::StringReader;
using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Loaded {
  Pairs problems;
  std::string error;
};

Loaded Load(platform::Reader& r) {
  LoadedProblems got = ReadProblems(r);
  Loaded l{{}, got.error.value_or("")};
  for (problem::Problem p : got.problems) l.problems.emplace_back(p.question, p.answer);
  return l;
}

Loaded Load(const std::string& file, std::size_t chunk = SIZE_MAX) {
  StringReader r(file, chunk);
  return Load(r);
}

TEST(ReadProblems, MakesAProblemOfEveryRecord) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string file;
    Pairs problems;
  };
  const Case cases[] = {
      {"", {}},
      {"\n\r\n\n", {}},
      {"5+5,10\n1+1,2", {{"5+5", "10"}, {"1+1", "2"}}},
      {"5+5,10\r\n1+1,2\r\n", {{"5+5", "10"}, {"1+1", "2"}}},
      {"5+5, 10\n", {{"5+5", " 10"}}},
      {"\"1,2\",3\n", {{"1,2", "3"}}},
      {"\"say \"\"hi\"\"\",hi\n", {{"say \"hi\"", "hi"}}},
      {"\"What is\r\n2+2?\",4\n8/2,4\n", {{"What is\n2+2?", "4"}, {"8/2", "4"}}},
      {"q,a,\nq2,a2,x\n", {{"q", "a"}, {"q2", "a2"}}},
      {"#c,d\n", {{"#c", "d"}}},
      {",\n", {{"", ""}}},
      {"q,a\r", {{"q", "a"}}},
      {"q,a\r\r\n", {{"q", "a\r"}}},
      {"q,a\rq2,a2\n", {{"q", "a\rq2"}}},
      {bom + "q,a\n", {{bom + "q", "a"}}},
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

TEST(ReadProblems, ReportsTheFirstFault) {
  struct Case {
    std::string file, error;
  };
  const Case cases[] = {
      {"q,a\nq2,a2,x\n", "record on line 2: wrong number of fields"},
      {"q,a\n \n", "record on line 2: wrong number of fields"},
      {"q,a\n\n\nq2,a2,x\n", "record on line 4: wrong number of fields"},
      {"\"q\n\n\",a\n1,2,3\n", "record on line 4: wrong number of fields"},
      {"q,a\nWhat is \"x\",5\n", "parse error on line 2, column 8: bare \" in non-quoted-field"},
      {"q,a\n5+5,1\"0\n", "parse error on line 2, column 5: bare \" in non-quoted-field"},
      {" \"abc\",1\n", "parse error on line 1, column 1: bare \" in non-quoted-field"},
      {"q,a\"\"b\n", "parse error on line 1, column 3: bare \" in non-quoted-field"},
      {"\"abc\"x,1\n", "parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
      {"\"abc\" ,1\n", "parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
      {"\"abc\ndef\"x,1\n",
       "record on line 1; parse error on line 2, column 3: extraneous or missing \" in "
       "quoted-field"},
      {"\"a\nb\",c\"d\n",
       "record on line 1; parse error on line 2, column 4: bare \" in non-quoted-field"},
      {"a,\"b\n",
       "record on line 1; parse error on line 2, column 0: extraneous or missing \" in "
       "quoted-field"},
      {"a,\"b",
       "record on line 1; parse error on line 2, column 0: extraneous or missing \" in "
       "quoted-field"},
      {"a,\"b\"\"", "parse error on line 1, column 6: extraneous or missing \" in quoted-field"},
      {"a,\"", "parse error on line 1, column 3: extraneous or missing \" in quoted-field"},
      {"\xEF\xBB\xBF\"q\",a\n", "parse error on line 1, column 1: bare \" in non-quoted-field"},
      {"\xC3\xA9t\xC3\xA9 \"x\",1\n",
       "parse error on line 1, column 4: bare \" in non-quoted-field"},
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

TEST(ReadCSV, MakesAQuizWithACountOfZero) {
  StringReader r("5+5,10\n");
  quiz::Quiz q = ReadCSV(r);
  EXPECT_EQ(q.RightAnswers(), 0);
  ASSERT_EQ(q.Problems().size(), 1u);
  EXPECT_EQ(q.Problems().begin()->answer, "10");
}

TEST(ReadCSV, EndsTheProcessOnAFault) {
  StringReader r("q,a\nq2,a2,x\n");
  EXPECT_EXIT(
      (void)ReadCSV(r), testing::ExitedWithCode(1),
      test_support::FatalReport("Error reading CSV: record on line 2: wrong number of fields"));
}

}  // namespace
