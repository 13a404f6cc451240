#include "check/check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/parts.h"
#include "platform/region.h"
#include "support/streams.h"

namespace {

using test_support::StringReader;

// A finding as the program prints it, less the file name.
std::string Line(const check::Finding& f) {
  std::string s = f.line > 0 ? std::to_string(f.line) + ":" + std::to_string(f.column) : "-";
  return s + (f.severity == check::Severity::Error ? " error: " : " warning: ") + f.text;
}

struct Checked {
  std::vector<std::string> findings;
  check::Summary summary;
};

Checked CheckText(platform::Reader& r) {
  Checked c;
  c.summary = check::Check(r, [&](const check::Finding& f) { c.findings.push_back(Line(f)); });
  return c;
}

Checked CheckText(const std::string& file) {
  StringReader r(file);
  return CheckText(r);
}

const std::string BlankStart =
    "warning: the answer starts with a blank, which typed answers lose: no typed answer can match "
    "it";
const std::string BlankEnd =
    "warning: the answer ends with a blank, which typed answers lose: no typed answer can match it";
const std::string TwoWords =
    "warning: the answer is two words or more, and a typed line of two words ends the quiz: no "
    "typed answer can match it";

// Each trap, where it stands: the line of the field, and its column in
// characters from 1 (a quoted field's at its opening quote).
TEST(Check, FindsEachTrapOnItsField) {
  struct Case {
    std::string file;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {"5+5,10\n1+1,2\n", {}},
      {"5+5, 10\n", {"1:5 " + BlankStart}},
      {"5+5,10 \n", {"1:5 " + BlankEnd}},
      {"Où est Malmö ?,la ville\n", {"1:16 " + TwoWords}},
      // Blanks as the line scan knows them: a no-break space, an ideographic
      // space, a carriage return inside quotes.
      {"q,\"\xC2\xA0x\"\n", {"1:3 " + BlankStart}},
      {"q,a\xE3\x80\x80"
       "b\n",
       {"1:3 " + TwoWords}},
      {"q,\"a\r\"\n", {"1:3 " + BlankEnd}},
      {"q,\n", {"1:3 warning: the answer is empty: no typed answer can match it"}},
      {"q,\" \t\"\n", {"1:3 warning: the answer is only blanks: no typed answer can match it"}},
      {"q,caf\xE9\n", {"1:3 warning: the answer is not valid UTF-8: typing can never produce it"}},
      {"\x1B[31mRed?\x1B[0m,yes\n",
       {"1:1 warning: the question holds an escape character (U+001B): asking it sends an escape "
        "sequence to the player's terminal"}},
      {"\"Ring\x07\",yes\nA\rB,\xC2\x9B\n\"Line one\nline\ttwo\",x\n",
       {"1:1 warning: the question holds a control character (U+0007), which asking it sends to "
        "the player's terminal",
        "2:1 warning: the question holds a control character (U+000D), which asking it sends to "
        "the player's terminal",
        "2:5 warning: the answer holds a control character (U+009B), which players can hardly "
        "type"}},
      {"\xEF\xBB\xBFq,a\n",
       {"1:1 warning: the file starts with a byte-order mark, which the quiz takes as part of the "
        "first question"}},
      {"q,a,topic\nr,b,topic\n",
       {"1:5 warning: the records have 3 fields: the quiz ignores every field after the second"}},
      // The same question, quoted or not; the first time is named.
      {"\n2+2,4\n\"x\ny\",1\n\"2+2\",4\n2+2,four\n",
       {"5:1 warning: the same question is asked on line 2",
        "6:1 warning: the same question is asked on line 2"}},
      {"", {"1:1 warning: the file holds no problems: the quiz would ask nothing"}},
      {"\n\r\n", {"1:1 warning: the file holds no problems: the quiz would ask nothing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    Checked got = CheckText(c.file);
    EXPECT_EQ(got.findings, c.findings);
    EXPECT_EQ(got.summary.warnings, c.findings.size());
    EXPECT_EQ(got.summary.errors, 0u);
  }
}

// A fault is the quiz's, in its words, at its place counted from 1; the
// traps before it are found, nothing after it.
TEST(Check, ReportsTheFaultThatEndsTheQuizAfterTheTrapsBeforeIt) {
  struct Case {
    std::string file;
    std::vector<std::string> findings;
    std::uint64_t problems;
  };
  const Case cases[] = {
      {"q,a\nq, b\nWhat is \"x\",5\nq,\n",
       {"2:1 warning: the same question is asked on line 1", "2:3 " + BlankStart,
        "3:9 error: parse error on line 3, column 8: bare \" in non-quoted-field"},
       2},
      {"q,a\nr,b,c\n", {"2:1 error: record on line 2: wrong number of fields"}, 1},
      {"just a question\n", {"1:1 error: record on line 1: wrong number of fields"}, 0},
      {"q,a\nx,\"y\nz,",
       {"4:1 error: record on line 2; parse error on line 4, column 0: extraneous or missing \" in "
        "quoted-field"},
       1},
      {"é,\"ü\"x\n",
       {"1:5 error: parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    Checked got = CheckText(c.file);
    EXPECT_EQ(got.findings, c.findings);
    EXPECT_EQ(got.summary.problems, c.problems);
    EXPECT_EQ(got.summary.errors, 1u);
  }
}

TEST(Check, ReportsAReadFailureForTheWholeFile) {
  StringReader r("q,a\nr, b\nlast,one\n", 3);
  r.FailAt(12, "read test.csv: input/output error");
  Checked got = CheckText(r);
  EXPECT_EQ(got.findings, (std::vector<std::string>{"2:3 " + BlankStart,
                                                    "- error: read test.csv: input/output error"}));
  EXPECT_EQ(got.summary.problems, 2u);
}

// Enough distinct questions to make the table of questions grow many times.
TEST(Check, FindsTheOneQuestionAskedTwiceAmongMany) {
  std::string file;
  for (int i = 0; i < 100000; ++i) file += "q" + std::to_string(i) + ",a\n";
  file += "q77777,a\n";
  Checked got = CheckText(file);
  EXPECT_EQ(
      got.findings,
      (std::vector<std::string>{"100001:1 warning: the same question is asked on line 77778"}));
  EXPECT_EQ(got.summary.problems, 100001u);
}

// The check in two parts at once against the check by one thread: for every
// place the second part may be guessed to start, the same findings and
// counts, whether the two parts hold or the file is left to one thread after
// the findings told so far. Files of traps in both parts, questions asked
// again across the parts and within each, quoted questions over several lines
// with doubled quotes and characters of several bytes before the answer, and
// faults that only one thread may report.
TEST(CheckInParts, FindsWhatOneThreadFinds) {
  const std::string files[] = {
      "q1,a\nq2, b\nq1,c\n\"q2\",d\nq3,e f\nq3,g\n\x1B,x\n\x1B,y\r\nq1,z\n",
      "\xEF\xBB\xBFq,a,t\n\"q\",b,t\n\"a \"\"b\"\" \xC3\xA9\",x y,t\n\"a \"\"b\"\" "
      "\xC3\xA9\",\"\x07\",t\n",
      "\"l1\nl2 \"\"q\"\" \xC3\xBC\",a b\n\"x\r\ny\",\" c\"\n\"l1\nl2 \"\"q\"\" \xC3\xBC\",,\n"
      "\"x\r\ny\",\xE9\n\n\n\"\",\"\"\n\"\",1\n",
      "q,a\nr,b\ns,c\nq,d\nr,\"e\nf\"\nt,u\n",
      // Faults in either part, after traps.
      "q,a\nq, b\nr,c\nWhat is \"x\",5\nq,\n",
      "q,a\nr,b\ns, c\nt,d,e\nq,f\n",
      "q,a\nr,b\ns,\"c\nq, d\n",
      "only\nq,a\n",
      // A record of another width with a trap, where the first part runs to
      // the end: the trap is never told.
      "q,a\nr, b,c\ns",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(testing::PrintToString(file));
    StringReader whole(file);
    Checked want;
    auto collect = [](Checked& c) {
      return [&c](const check::Finding& f) { c.findings.push_back(Line(f)); };
    };
    want.summary = check::CheckInOne(whole, collect(want));
    for (std::size_t middle = 0; middle <= file.size(); ++middle) {
      SCOPED_TRACE(middle);
      platform::Region block;
      ASSERT_TRUE(block.Reserve(file.size() + 1));
      std::memcpy(block.data(), file.data(), file.size());
      Checked got;
      std::uint64_t told = 0;
      std::optional<check::Summary> summary =
          check::CheckInParts(std::move(block), file.size(), middle, collect(got), told);
      if (summary) {
        EXPECT_EQ(want.summary.errors, 0u) << "a fault is left to one thread";
        got.summary = *summary;
      } else {
        EXPECT_EQ(told, got.findings.size());
        StringReader again(file);
        got.summary = check::CheckInOne(again, collect(got), told);
      }
      EXPECT_EQ(got.findings, want.findings);
      EXPECT_EQ(got.summary.problems, want.summary.problems);
      EXPECT_EQ(got.summary.warnings, want.summary.warnings);
      EXPECT_EQ(got.summary.errors, want.summary.errors);
    }
  }
}

// Large files, with the second part from the second line on: one whose
// every problem has a trap, which the two parts leave to one thread rather
// than hold a million traps at length; and one whose questions of 16 MiB,
// never compared, stand in the second part.
TEST(CheckInParts, FindsWhatOneThreadFindsInLargeFiles) {
  std::string many;
  for (int i = 0; i < (1 << 20) + 10; ++i) many += "q,\n";
  const std::string trapped = many;
  const std::string huge(std::size_t{1} << 24, 'h');
  const std::string hugeQuestions = "q,a\n" + huge + ",a\n" + huge + ",b\nq,c\n";
  for (const std::string* file : {&trapped, &hugeQuestions}) {
    StringReader whole(*file);
    std::size_t wantFindings = 0;
    check::Finding wantLast;
    check::Summary want = check::CheckInOne(whole, [&](const check::Finding& f) {
      ++wantFindings;
      wantLast = f;
    });
    platform::Region block;
    ASSERT_TRUE(block.Reserve(file->size() + 1));
    std::memcpy(block.data(), file->data(), file->size());
    std::size_t gotFindings = 0;
    check::Finding gotLast;
    auto collect = [&](const check::Finding& f) {
      ++gotFindings;
      gotLast = f;
    };
    std::uint64_t told = 0;
    std::optional<check::Summary> got =
        check::CheckInParts(std::move(block), file->size(), 0, collect, told);
    EXPECT_EQ(got.has_value(), file == &hugeQuestions);
    if (!got) {
      EXPECT_EQ(told, 1u) << "the first part's one problem";
      StringReader again(*file);
      got = check::CheckInOne(again, collect, told);
    }
    EXPECT_EQ(gotFindings, wantFindings);
    EXPECT_EQ(Line(gotLast), Line(wantLast));
    EXPECT_EQ(got->problems, want.problems);
    EXPECT_EQ(got->warnings, want.warnings);
  }
}

// The two parts hold for sound records, wherever the second part starts: after
// the first line, at a record, or at the very end.
TEST(CheckInParts, HoldsForSoundRecords) {
  const std::string file = "q,a\n\"q\",b\n\nr, c\nq,d\n";
  for (std::size_t middle : {std::size_t{0}, std::size_t{4}, std::size_t{12}, file.size()}) {
    SCOPED_TRACE(middle);
    platform::Region block;
    ASSERT_TRUE(block.Reserve(file.size() + 1));
    std::memcpy(block.data(), file.data(), file.size());
    std::vector<std::string> findings;
    std::uint64_t told = 0;
    std::optional<check::Summary> summary = check::CheckInParts(
        std::move(block), file.size(), middle,
        [&](const check::Finding& f) { findings.push_back(Line(f)); }, told);
    ASSERT_TRUE(summary);
    EXPECT_EQ(findings, (std::vector<std::string>{
                            "2:1 warning: the same question is asked on line 1",
                            "4:3 " + BlankStart,
                            "5:1 warning: the same question is asked on line 1",
                        }));
    EXPECT_EQ(summary->problems, 4u);
  }
}

}  // namespace
