#include "check/check.h"
#include "check/chunk.h"
#include "check/questions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/traps.h"
#include "platform/region.h"
#include "support/streams.h"

namespace {

using test_support::StringReader;

// A finding as the program prints it, less the file name.
std::string Line(const check::Finding& f) {
  std::string s = f.line > 0 ? std::to_string(f.line) + ":" + std::to_string(f.column) : "-";
  switch (f.severity) {
    case check::Severity::Error: return s + " error: " + f.text;
    case check::Severity::Warning: return s + " warning: " + f.text;
    case check::Severity::Note: return s + " note: " + f.text;
  }
  return s;
}

struct Checked {
  std::vector<std::string> findings;
  check::Summary summary;
};

Checked CheckText(platform::Reader& r, const check::Limits& limits = {}) {
  Checked c;
  c.summary = check::Check(
      r, [&](const check::Finding& f) { c.findings.push_back(Line(f)); }, limits);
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
const std::string Escape =
    "warning: the question holds an escape character (U+001B): asking it sends an escape sequence "
    "to the player's terminal";
std::string Control(const std::string& code) {
  return "the question holds a control character (U+" + code +
         "), which asking it sends to the player's terminal";
}
const std::string Bell = "warning: " + Control("0007");
const std::string Decomposed =
    "warning: the answer holds a letter and a combining mark that a keyboard types as one "
    "character: no typed answer can match it";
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
      // A letter and a mark that compose, told at the letter, counted in
      // characters; not in an answer already told for its words.
      {"\xC3\xA9t\xC3\xA9?,\"e\xCC\x81t\xC3\xA9\"\nq,cafe\xCC\x81 x\n",
       {"1:7 " + Decomposed, "2:3 " + TwoWords}},
      {"\x1B[31mRed?\x1B[0m,yes\n",
       {"1:1 warning: the question holds an escape character (U+001B): asking it sends an escape "
        "sequence to the player's terminal"}},
      {"\"Ring\x07\",yes\nA\rB,\xC2\x9B\n\"Line one\nline\ttwo\",x\n",
       {"1:6 " + Bell, "2:2 warning: " + Control("000D"),
        "2:5 warning: the answer holds a control character (U+009B), which players can hardly "
        "type"}},
      // An answer on the line where a question of two lines ends: counted
      // from that line's start.
      {"\"x\nyz\",a b\n", {"2:5 " + TwoWords}},
      // Controls past a question's first eight bytes, among other
      // characters than ASCII: DEL, and a C1 control.
      {"What is this\x7F?,a\nQuelle ville \xC3\xA0 \xC2\x9B?,b\n",
       {"1:13 warning: " + Control("007F"), "2:16 warning: " + Control("009B")}},
      // Texts of three bytes or fewer, a control in their last byte.
      {"ab\x07,c\nd,ef\x07\n\x07,g\n",
       {"1:3 " + Bell,
        "2:5 warning: the answer holds a control character (U+0007), which players can hardly "
        "type",
        "3:1 " + Bell}},
      // Each control at its own place; an escape character told as one,
      // whatever control comes before it, and wherever it stands.
      {"Ding\a\x1B[2J?,a\n", {"1:5 " + Bell, "1:6 " + Escape}},
      {"A\r\x1B[2J,a\n", {"1:2 warning: " + Control("000D"), "1:3 " + Escape}},
      {"\"one\n\x1B[1mtwo\",a\n", {"2:1 " + Escape}},
      {"\"say \"\"x\"\"\x07\",a\n\"\x1B\x1B\x07\x07\",b\n",
       {"1:11 " + Bell, "2:2 " + Escape, "2:4 " + Bell}},
      // An answer's first control, an escape character or another.
      {"q,a\x1B\x07\nr,a\x07\x1B\n",
       {"1:4 warning: the answer holds a control character (U+001B), which players can hardly "
        "type",
        "2:4 warning: the answer holds a control character (U+0007), which players can hardly "
        "type"}},
      {"q\x1B,a\nq\x1B,b\n",
       {"1:2 " + Escape, "2:1 warning: the same question is asked on line 1", "2:2 " + Escape}},
      // Column titles, in any letter case, asked as the first question.
      {"Question,Answer\n5+5,10\n",
       {"1:1 warning: the first record reads as the titles of columns, not as a problem: the quiz "
        "asks it as its first question"}},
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

// Each finding names its rule, a note the rule of the finding it belongs to.
TEST(Check, NamesTheRuleOfEachFinding) {
  struct Case {
    std::string file;
    std::vector<std::string> rules;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBFq,a\n", {"byte-order-mark"}},
      {"Question,Answer,topic\n5+5, 10,t\n7*8,56 ,t\n1+1,,t\n2+2, ,t\n3+3,a b,t\n",
       {"titles-row", "extra-fields", "answer-leading-blank", "answer-trailing-blank",
        "empty-answer", "blank-answer", "answer-words"}},
      {"q,caf\xE9\ncaf\xE9,x\n\x1B[1m?,a\nA\rB,\x07\nq,b\n",
       {"answer-not-utf8", "question-not-utf8", "question-escape", "question-control",
        "answer-control", "repeated-question"}},
      {"", {"no-problems"}},
      {"a;b\n", {"field-count", "field-count"}},
      {"a\"b,c\n", {"bare-quote"}},
      {"\"a\"b,c\n", {"quoted-field"}},
      {"q,\"a\n", {"quoted-field", "quoted-field"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    StringReader r(c.file);
    std::vector<std::string> rules;
    check::Check(r, [&](const check::Finding& f) {
      rules.emplace_back(check::InfoOf(f.rule).name);
      EXPECT_EQ(f.severity == check::Severity::Note ? check::InfoOf(f.rule).severity : f.severity,
                check::InfoOf(f.rule).severity);
    });
    EXPECT_EQ(rules, c.rules);
  }
  StringReader failing("q,a\n");
  failing.FailAt(2, "read test.csv: input/output error");
  std::vector<check::Rule> rules;
  check::Check(failing, [&](const check::Finding& f) { rules.push_back(f.rule); });
  EXPECT_EQ(rules, std::vector<check::Rule>{check::Rule::Unreadable});
}

// A question that is not valid UTF-8 is told at its first stray byte.
TEST(Check, TellsAQuestionThatIsNotUtf8AtItsFirstStrayByte) {
  Checked got = CheckText("caf\xE9?,yes\n\"\xC3\xA9t\xE9\",x\nok,\xC3\xA9t\xC3\xA9\n");
  const std::string text =
      "warning: " + std::string(check::InfoOf(check::Rule::QuestionNotUtf8).text);
  EXPECT_EQ(got.findings, (std::vector<std::string>{"1:4 " + text, "2:4 " + text}));
  // Among the question's other traps, in the order they stand.
  EXPECT_EQ(
      CheckText("\xE9\x1B[1m,a\nx\x07\xE9,b\n").findings,
      (std::vector<std::string>{"1:1 " + text, "1:2 " + Escape, "2:2 " + Bell, "2:3 " + text}));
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
      // A quoted field that the file ends inside: at its opening quote, and
      // a note where the quiz says, past the file's last line.
      {"q,a\nx,\"y\nz,",
       {"2:3 error: record on line 2; parse error on line 4, column 0: extraneous or missing \" in "
        "quoted-field",
        "4:1 note: " + std::string(check::InfoOf(check::Rule::QuotedField).note)},
       1},
      {"é,\"ü\"x\n",
       {"1:5 error: parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
       0},
      // A file separated by semicolons or tabs, as spreadsheets export: the
      // fault, then what the file seems to be.
      {"\nQuestion;Answer\n5+5;10\n",
       {"2:1 error: record on line 2: wrong number of fields",
        "2:9 note: the quiz reads fields separated by commas only, and this file seems to be "
        "separated by semicolons"},
       0},
      // Only the first record's width: a parse error is no sign of it.
      {"a;b\"\n", {"1:4 error: parse error on line 1, column 3: bare \" in non-quoted-field"}, 0},
      {"\"Frage\"\"\t\"\n",
       {"1:1 error: record on line 1: wrong number of fields",
        "1:9 note: the quiz reads fields separated by commas only, and this file seems to be "
        "separated by tabs"},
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

// A file that shrinks while it is checked: a question to compare can no
// longer be read back, which is an error of the whole file, told where it
// is found; the check goes on.
class ShrinkingFile final : public platform::Reader {
 public:
  explicit ShrinkingFile(std::string text) : text(std::move(text)) {}
  platform::ReadResult Read(std::span<char>) override { return {}; }
  std::optional<std::uint64_t> SizeHint() override { return text.size(); }
  bool ReadsAtOffsets() override { return true; }
  std::optional<platform::ReadResult> ReadAt(std::span<char> buf, std::uint64_t offset) override {
    // Read whole, then gone.
    if (++reads > 2 || offset >= text.size()) return platform::ReadResult{};
    std::size_t n = std::min(buf.size(), text.size() - static_cast<std::size_t>(offset));
    text.copy(buf.data(), n, static_cast<std::size_t>(offset));
    return platform::ReadResult{n, std::nullopt};
  }
  std::string_view Name() const override { return "test.csv"; }

 private:
  std::string text;
  int reads = 0;
};

TEST(Check, SaysWhenTheFileChangesAsItIsChecked) {
  ShrinkingFile file("question 1,a\nquestion 2, b\nquestion 1,c\n");
  Checked got = CheckText(file, {.block = 1 << 20, .keptTexts = 0});
  EXPECT_EQ(got.findings,
            (std::vector<std::string>{"2:12 " + BlankStart,
                                      "- error: the file changed while it was checked: questions "
                                      "asked again may not all be found"}));
  EXPECT_EQ(got.summary.problems, 3u);
  EXPECT_EQ(got.summary.errors, 1u);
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

// Read in blocks of any size, records across their edges, with the texts of
// earlier questions kept or read again from the file: the same findings and
// counts as from one block that holds the whole file.
TEST(Check, FindsTheSameInBlocksOfAnySize) {
  const std::string files[] = {
      "q1,a\nq2, b\nq1,c\n\"q2\",d\nq3,e f\nq3,g\n\x1B,x\n\x1B,y\r\nq1,z\n",
      "\xEF\xBB\xBFq,a,t\n\"q\",b,t\n\"a \"\"b\"\" \xC3\xA9\",x y,t\n\"a \"\"b\"\" "
      "\xC3\xA9\",\"\x07\",t\n",
      "\"l1\nl2 \"\"q\"\" \xC3\xBC\",a b\n\"x\r\ny\",\" c\"\n\"l1\nl2 \"\"q\"\" \xC3\xBC\",,\n"
      "\"x\r\ny\",\xE9\n\n\n\"\",\"\"\n\"\",1\n",
      "q,a\nr,b\ns,c\nq,d\nr,\"e\nf\"\nt,u\n",
      "q,a\nq, b\nr,c\nWhat is \"x\",5\nq,\n",
      "q,a\nr,b\ns, c\nt,d,e\nq,f\n",
      "q,a\nr,b\ns,\"c\nq, d\n",
      "only;one\nq,a\n",
      // A quoted question longer than a slot whose value is not its text in
      // the file: it must be kept, not read back.
      "\"say \"\"hi\"\" now\",1\n\"say \"\"hi\"\" now\",2\n",
      // A quoted question over two lines, its value as the file holds it:
      // read back from there, past its opening quote.
      "q,a\n\"line one\nline two\",1\n\"line one\nline two\",2\n\"line one\nline 2\",3\n",
      "q,a\nr, b,c\ns",
      // An empty line first: the next record starts a byte into the block.
      "\nq,a\nq, b\n",
      // A carriage return at a block's end, which may yet end its line.
      ",\"\"\";\"\r",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(testing::PrintToString(file));
    const Checked want = CheckText(file);
    // Blocks of a byte and more: a record then starts anywhere in one, its
    // first byte the block's last among them.
    for (auto [chunk, block] :
         {std::pair{1u, 1u}, {3u, 1u}, {7u, 1u}, {64u, 1u}, {64u, 2u}, {64u, 3u}, {64u, 5u}}) {
      for (std::size_t keep : {std::size_t{0}, std::size_t{1} << 20}) {
        SCOPED_TRACE(testing::Message()
                     << "chunk " << chunk << ", block " << block << ", keep " << keep);
        StringReader r(file, chunk);
        r.WithSizeHint(file.size()).WithReadAt();
        Checked got = CheckText(r, {.block = block, .keptTexts = keep});
        EXPECT_EQ(got.findings, want.findings);
        EXPECT_EQ(got.summary.problems, want.summary.problems);
        EXPECT_EQ(got.summary.warnings, want.summary.warnings);
        EXPECT_EQ(got.summary.errors, want.summary.errors);
      }
    }
  }
}

// Many blocks, each question asked again compared with its first asking as
// read back from the file, the file read ahead of the telling on another
// thread or, when it fits in one block, by the same one: the same findings
// as from one block, to the fault at the end.
TEST(Check, FindsRepeatsAcrossManyBlocks) {
  // More problems than the chunks handed between the threads hold at once.
  const std::size_t problems = 5 * check::Chunk::Size + 100;
  std::string file;
  for (std::size_t i = 0; i < problems; ++i) {
    // Longer than 8 bytes, so that each text is compared, not only its hash.
    file += "question " + std::to_string(i % 2000) + (i % 7 == 0 ? ", x\n" : ",x\n");
  }
  file += "question 1,x,y\n";
  const Checked want = CheckText(file);
  ASSERT_EQ(want.summary.problems, problems);
  const std::string last = std::to_string(problems + 1);
  ASSERT_EQ(want.findings.back(),
            last + ":1 error: record on line " + last + ": wrong number of fields");
  for (std::size_t block : {std::size_t{4096}, file.size()}) {
    SCOPED_TRACE(block);
    StringReader r(file);
    r.WithSizeHint(file.size()).WithReadAt();
    Checked got = CheckText(r, {.block = block, .keptTexts = file.size() / 2});
    EXPECT_EQ(got.findings, want.findings);
    EXPECT_EQ(got.summary.problems, problems);
  }
}

// A stream that tells its size but cannot be read at an offset keeps every
// question's text, whatever the budget: each repeat is found, and nothing
// is said of a change.
TEST(Check, KeepsTheTextsOfAStreamThatCannotBeReadAgain) {
  std::string file;
  for (int i = 0; i < 3000; ++i) file += "question " + std::to_string(i % 1000) + ",x\n";
  const Checked want = CheckText(file);
  ASSERT_EQ(want.findings.size(), 2000u);
  for (std::size_t block : {std::size_t{4096}, file.size()}) {
    SCOPED_TRACE(block);
    StringReader r(file);
    r.WithSizeHint(file.size());
    Checked got = CheckText(r, {.block = block, .keptTexts = file.size() / 2});
    EXPECT_EQ(got.findings, want.findings);
    EXPECT_EQ(got.summary.errors, 0u);
  }
}

// A record longer than a block: the block grows to hold it. And records of
// many lengths after a long one, which leave the grown block a little room
// after their start: read to the end of the block, and on.
// The longest question compared is compared, from a file or a pipe; one a
// byte longer is neither compared nor copied.
TEST(Check, ComparesQuestionsUpToTheLongest) {
  for (std::size_t size : {check::Questions::Longest, check::Questions::Longest + 1}) {
    const std::string question(size, 'q');
    const std::string file = question + ",a\n" + question + ",b\n";
    for (bool pipe : {false, true}) {
      SCOPED_TRACE(testing::Message() << size << (pipe ? " through a pipe" : " from a file"));
      StringReader r(file);
      if (!pipe) r.WithSizeHint(file.size()).WithReadAt();
      Checked got = CheckText(r);
      EXPECT_EQ(got.findings.size(), size == check::Questions::Longest ? 1U : 0U);
    }
  }
}

TEST(Check, ReadsARecordLongerThanABlock) {
  for (std::size_t n = 100000; n < 104096; n += 512) {
    SCOPED_TRACE(n);
    const std::string file = std::string(n, 'a') + ",1\n" + std::string(100000, 'b') + ",2\nc,3\n";
    StringReader r(file, 1000);
    r.WithSizeHint(file.size()).WithReadAt();
    Checked got = CheckText(r, {.block = 4096, .keptTexts = 0});
    EXPECT_EQ(got.findings, std::vector<std::string>{});
    EXPECT_EQ(got.summary.problems, 3u);
  }

  const std::string longQuestion(100000, 'q');
  const std::string file = "a,1\n\"" + longQuestion + "\",2\n" + longQuestion + ",3\n";
  StringReader r(file, 4096);
  r.WithSizeHint(file.size()).WithReadAt();
  Checked got = CheckText(r, {.block = 4096, .keptTexts = 0});
  EXPECT_EQ(got.findings,
            (std::vector<std::string>{"3:1 warning: the same question is asked on line 2"}));
  EXPECT_EQ(got.summary.problems, 3u);
}

}  // namespace

namespace {

// Each finding's range, "LINE:COLUMN-LINE:COLUMN RULE", end exclusive: a
// character, a field as written, or a question.
TEST(Check, GivesEachFindingTheRangeOfWhatItFinds) {
  struct Case {
    std::string file;
    std::vector<std::string> ranges;
  };
  const Case cases[] = {
      // A field: its bytes as written, quotes included.
      {"q,a b\n", {"1:3-1:6 answer-words"}},
      {"q,\"a \"\"b\"\"\"\n", {"1:3-1:12 answer-words"}},
      {"q,\"a\nb c\"\n", {"1:3-2:5 answer-words"}},
      {"caf\xC3\xA9,\" x\"\n", {"1:6-1:10 answer-leading-blank"}},
      // A character: one, of however many bytes.
      {"\xC3\xA9\x1B[1m,x\n", {"1:2-1:3 question-escape"}},
      {"a\xFF,x\n", {"1:2-1:3 question-not-utf8"}},
      // A question: its field, however it is written.
      {"\xEF\xBB\xBFq,a\n", {"1:1-1:2 byte-order-mark"}},
      {"5+5,10\n5+5,10\n", {"2:1-2:4 repeated-question"}},
      {"\"a \"\"b\"\"\",1\n\"a \"\"b\"\"\",1\n", {"2:1-2:10 repeated-question"}},
      {"\"a\nbc\",1\n\"a\nbc\",1\n", {"3:1-4:4 repeated-question"}},
      {"Question,Answer\n", {"1:1-1:9 titles-row"}},
      {"q,a,\"x y\"\n", {"1:5-1:10 extra-fields"}},
      // A fault: the character it stands at.
      {"q,a\nr,\"b\n", {"2:3-2:4 quoted-field", "3:1-3:2 quoted-field"}},
      {"", {"1:1-1:1 no-problems"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> ranges;
    StringReader r(c.file);
    check::Check(r, [&](const check::Finding& f) {
      ranges.push_back(std::to_string(f.line) + ":" + std::to_string(f.column) + "-" +
                       std::to_string(f.end.line) + ":" + std::to_string(f.end.column) + " " +
                       std::string(check::InfoOf(f.rule).name));
    });
    EXPECT_EQ(ranges, c.ranges);
  }
}

}  // namespace
