#include "fix/fix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "check/check.h"
#include "fix/diff.h"
#include "platform/held_text.h"
#include "problem/load.h"
#include "support/fix_promise.h"
#include "support/streams.h"

namespace {

using fix::Fixed;
using test_support::StringReader;

// The fixed text of file, read a few bytes at a time; nullopt where there
// is nothing to fix, and "refused" or the failure where it cannot be fixed.
std::optional<std::string> FixedText(const std::string& file) {
  StringReader dry(file, 5);
  dry.WithReadAt();
  Fixed needed = fix::WhatFixesDo(dry, {});
  StringReader r(file, 5);
  r.WithReadAt();
  fix::TextOutput mends;
  Fixed m = fix::FixText(r, {}, mends);
  EXPECT_EQ(needed.outcome, m.outcome);
  EXPECT_EQ(needed.failure, m.failure);
  if (m.outcome == Fixed::Outcome::Failed) return m.failure;
  if (m.outcome == Fixed::Outcome::Refused) return "refused";
  if (m.outcome == Fixed::Outcome::Unchanged) return std::nullopt;
  return mends.text;
}

TEST(Fix, MakesWhatHasOneRightFixAndLeavesEveryOtherByte) {
  struct Case {
    std::string file;
    std::optional<std::string> mended;
  };
  const Case cases[] = {
      {"5+5,10\n1+1,2\n", std::nullopt},
      {"", std::nullopt},
      // The blanks around an answer of one word, as written and as quoted,
      // quoted with a doubled quote or a line break in it, with a field after
      // it or not, and Unicode's blanks.
      {"5+5, 10\n1+1,2 \n", "5+5,10\n1+1,2\n"},
      {"5+5,\" 10 \"\r\n1+1,\"2\r\n\"\r\n", "5+5,\"10\"\r\n1+1,\"2\"\r\n"},
      {"q,\" \"\"x\"\"\",z\n", "q,\"\"\"x\"\"\",z\n"},
      {"q, a ,x\nr,\"\tb\",y", "q,a,x\nr,\"b\",y"},
      {"q,\xC2\xA0\xC3\xA9t\xC3\xA9\xE2\x80\x83\n", "q,\xC3\xA9t\xC3\xA9\n"},
      // An answer decomposed, composed: as written, quoted, and in a file of
      // semicolons.
      {"q,cafe\xCC\x81\nr,\"a\"\"\xCC\x88\"\n", "q,caf\xC3\xA9\nr,\"a\"\"\xCC\x88\"\n"},
      {"q,\"ne\xCC\x81\"\n", "q,\"n\xC3\xA9\"\n"},
      {"q;e\xCC\x81\n", "q,\xC3\xA9\n"},
      // Blanks around a word saved decomposed: the word a player types.
      {"q,\xC2\xA0"
       "cafe\xCC\x81\nr,\"e\xCC\x81 \"\n",
       "q,caf\xC3\xA9\nr,\"\xC3\xA9\"\n"},
      // No single right mend: words, blanks alone, bytes that are not UTF-8,
      // a blank question.
      {" q ,a b\nr, \nt, \xFF\n", std::nullopt},
      // A byte-order mark, alone, before blank lines, before a quoted field
      // that the quiz refuses for it, with a trim.
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBF\xEF\xBB\xBF\t", ","},
      {"\xEF\xBB\xBF\n\nq,a\n", "\n\nq,a\n"},
      {"\xEF\xBB\xBF\"q\",a\n", "\"q\",a\n"},
      {"\xEF\xBB\xBFq, a\n", "q,a\n"},
      // Semicolons and tabs, with quoted fields, blank lines, CR LF, a
      // final line without its line feed, and the trims.
      {"Q;A\n\"a;b\";\"1,5\"\n\n\"say \"\"hi\"\"\"; hi \r\nx;\"two\r\nlines\"",
       "Q,A\na;b,\"1,5\"\n\n\"say \"\"hi\"\"\",hi\r\nx,\"two\nlines\""},
      {"5+5\t10\n\"a,b\"\tc\n\"d\"\"\"\te\n", "5+5,10\n\"a,b\",c\n\"d\"\"\",e\n"},
      // A carriage return that a quoted value keeps before a line feed is
      // written twice, as the file had it: the reader drops the one right
      // before the line feed.
      {"q;a\n\"c\r\r\nd\";e\n\"\r\r\n\";f\n", "q,a\n\"c\r\r\nd\",e\n\"\r\r\n\",f\n"},
      {"\xEF\xBB\xBFq;a;b\n", "q,a,b\n"},
      // Refused for a fault no fix mends: nothing is mended, not even what
      // could be.
      {"\xEF\xBB\xBFq, a\nr,b,c\n", "refused"},
      {"q;a\n\"r;b\n", "refused"},
      {"q;a\nr;b;c\n", "refused"},
      {"q\nr\n", "refused"},
      {"q;a\n\"x\"y;b\n", "refused"},
      // Another separator only where exactly one reads every record at one
      // width: tabs with semicolons in the questions, or both in every line.
      {"What is a;b?\tx\nCapital\tParis\n", "What is a;b?,x\nCapital,Paris\n"},
      {"a;b\tc\nd;e\tf\n", "refused"},
      {"q;a;x\nr;b;y\n", "q,a,x\nr,b,y\n"},
      {"q;a;x\nr;b\n", "refused"},
      // Too many fields to be written anew.
      {"q;a" + std::string(63, ';') + "\n", "refused"},                            // 65 fields
      {"q;a" + std::string(62, ';') + "\n", "q,a" + std::string(62, ',') + "\n"},  // 64
      // Semicolons read it, into a record too wide to write anew: tabs are
      // then not surely right either.
      {"q\t;a" + std::string(63, ';') + "\n", "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(FixedText(c.file), c.mended);
  }
}

// A finding ignored is not fixed either; one kept is fixed whole: " a " is
// told as a leading blank, and its fix drops the blanks on both sides.
TEST(Fix, MakesOnlyTheFixesOfTheFindingsKept) {
  using check::Rule;
  const std::string file = "\xEF\xBB\xBFq, a \nr;s,t \n";
  struct Case {
    std::vector<Rule> ignored;
    std::optional<std::string> mended;
  };
  const Case cases[] = {
      {{}, "q,a\nr;s,t\n"},
      {{Rule::ByteOrderMark}, "\xEF\xBB\xBFq,a\nr;s,t\n"},
      {{Rule::AnswerLeadingBlank}, "q, a \nr;s,t\n"},
      {{Rule::AnswerTrailingBlank}, "q,a\nr;s,t \n"},
      {{Rule::ByteOrderMark, Rule::AnswerLeadingBlank, Rule::AnswerTrailingBlank}, std::nullopt},
  };
  for (const Case& c : cases) {
    check::RuleSet kept;
    for (Rule r : c.ignored) kept.Set(r, false);
    platform::HeldText held(file, "f.csv");
    fix::TextOutput mended;
    Fixed m = fix::FixText(held, kept, mended);
    ASSERT_NE(m.outcome, Fixed::Outcome::Failed);
    EXPECT_EQ(m.outcome == Fixed::Outcome::Changed ? std::optional(mended.text) : std::nullopt,
              c.mended);
  }
}

// A file read at offsets that fails, or is cut short, once it has been read
// so a number of times.
class Faulty final : public platform::Reader {
 public:
  enum class Fault { Fails, Shrinks };
  Faulty(std::string text, int goodReads, Fault fault)
      : text(std::move(text)), goodReads(goodReads), fault(fault) {}
  platform::ReadResult Read(std::span<char> buf) override {
    (void)buf;
    return {0, "read f.csv: read in order"};
  }
  std::optional<platform::ReadResult> ReadAt(std::span<char> buf, std::uint64_t offset) override {
    if (reads++ == goodReads) {
      if (fault == Fault::Fails) failed = true;
      if (fault == Fault::Shrinks) text.resize(text.size() / 2);
    }
    if (failed) return platform::ReadResult{0, "read f.csv: input/output error"};
    if (offset >= text.size()) return platform::ReadResult{};
    return platform::ReadResult{text.copy(buf.data(), buf.size(), static_cast<std::size_t>(offset)),
                                std::nullopt};
  }
  std::string_view Name() const override { return "f.csv"; }

 private:
  std::string text;
  int goodReads;
  Fault fault;
  int reads = 0;
  bool failed = false;
};

TEST(Fix, SaysWhyAFileCannotBeRead) {
  StringReader inOrder("q, a\n");
  EXPECT_EQ(fix::WhatFixesDo(inOrder, {}).failure, "read test.csv: cannot be read at an offset");

  // Whichever read fails, or finds the file shorter than before, the fix
  // says so, or was done with the file before.
  const std::string file = "\xEF\xBB\xBFq, a\nr,b \n" + std::string(100000, 's') + ",c\n";
  const std::string mended = "q,a\nr,b\n" + std::string(100000, 's') + ",c\n";
  std::set<std::string> outcomes;
  for (Faulty::Fault fault : {Faulty::Fault::Fails, Faulty::Fault::Shrinks}) {
    for (int goodReads = 0; goodReads < 12; ++goodReads) {
      Faulty r(file, goodReads, fault);
      fix::TextOutput mends;
      Fixed m = fix::FixText(r, {}, mends);
      if (m.outcome == Fixed::Outcome::Changed) {
        EXPECT_TRUE(mends.text == mended) << mends.text.size();
        outcomes.insert("mended");
      } else {
        outcomes.insert(m.outcome == Fixed::Outcome::Refused ? "refused" : m.failure);
      }
    }
  }
  // The file is read once for its fixes, so one cut short is what it then
  // holds: here, a record of one field, which the quiz refuses. (The
  // program's rewrite tells a file changed before it is replaced.)
  EXPECT_EQ(outcomes,
            (std::set<std::string>{"mended", "read f.csv: input/output error", "refused"}));

  std::string held;
  StringReader failing("q,a\n");
  failing.FailAt(2, "read test.csv: input/output error");
  EXPECT_EQ(platform::HeldText::ReadAll(failing, held), "read test.csv: input/output error");
}

// The samples, the fuzz corpus, and a few files of every fix.
std::vector<std::string> Files() {
  std::vector<std::string> files = {
      "\xEF\xBB\xBF\"Say \"\"yes\"\"\", yes \n2+2,\" 4\"\n",
      "Capital of Peru;Lima\n\"Two;parts\";\" x\"\n\"Line\nbreak\";y ",
      "a\tb\n\"c\td\"\t\"e,f\"\n",
      "q, a b\nr,\"c \"\"d\"\" \"\ns,e\xCC\x81\n",
  };
  for (const char* folder : {QUIZ_SAMPLES, QUIZ_CHECK_CORPUS}) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_FALSE(paths.empty()) << folder;
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      files.push_back(text.str());
    }
  }
  return files;
}

TEST(Fix, KeepsItsPromiseOnTheSamplesTheFuzzCorpusAndTheCases) {
  const std::vector<std::string> files = Files();
  std::size_t mended = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::optional<std::string> m = check::promise::FixOf(file);
    if (!m) continue;
    ++mended;
    EXPECT_EQ(check::promise::Broken(file, *m), std::nullopt);
  }
  EXPECT_GT(mended, 3U);
}

// The findings of file of a rule.
std::size_t FindingsOf(const std::string& file, check::Rule rule) {
  std::size_t found = 0;
  StringReader r(file);
  check::Check(r, [&](const check::Finding& f) { found += f.rule == rule; });
  return found;
}

// Whether a finding carries its fix is the finding's: every finding of a
// rule that always has one carries it, none of a rule that has none does,
// and the page of a rule whose findings only sometimes have one says when
// --fix mends them.
TEST(Fix, EachFindingCarriesItsFixAsItsRuleSays) {
  std::set<check::Rule> seen;
  for (const std::string& file : Files()) {
    StringReader r(file);
    check::Check(r, [&](const check::Finding& f) {
      const check::RuleInfo& info = check::InfoOf(f.rule);
      SCOPED_TRACE(std::string(info.name) + " in " + testing::PrintToString(file));
      if (f.severity == check::Severity::Note) {
        EXPECT_FALSE(f.fix.Any());
        return;
      }
      if (info.fixable == check::Fixable::Always) {
        EXPECT_TRUE(f.fix.Any());
      }
      if (info.fixable == check::Fixable::No) {
        EXPECT_FALSE(f.fix.Any());
      }
      if (info.fixable == check::Fixable::Sometimes && !f.fix.Any()) {
        EXPECT_NE(info.page.find("--fix"), std::string_view::npos);
      }
      if (f.fix.Any()) seen.insert(f.rule);
    });
  }
  // Each rule with a fix is met carrying one.
  for (const check::RuleInfo& r : check::Rules()) {
    EXPECT_EQ(seen.count(r.rule) == 1, r.HasFix()) << r.name;
  }
}

// A rule has a fix where its findings go once mended, and only there.
TEST(Fix, FixesTheFindingsOfTheRulesThatSayTheyHaveOne) {
  using check::Rule;
  const std::pair<Rule, std::string> cases[] = {
      {Rule::FieldCount, "q;a\nr;b\n"},
      {Rule::ByteOrderMark, "\xEF\xBB\xBFq,a\n"},
      {Rule::AnswerLeadingBlank, "q, a\n"},
      {Rule::AnswerTrailingBlank, "q,a\xE3\x80\x80\n"},
      {Rule::AnswerDecomposed, "q,\"a,e\xCC\x81\"\n"},
      {Rule::TitlesRow, "Question,Answer\nq,a\n"},
      {Rule::RepeatedQuestion, "q,a\nq,a\n"},
      {Rule::QuestionControl, "q\x07,a\n"},
      {Rule::QuestionEscape, "\x1B[1mq,a\n"},
      {Rule::AnswerControl, "q,a\x01\n"},
      {Rule::AnswerWords, "q,a b\n"},
      {Rule::BlankAnswer, "q, \n"},
      {Rule::EmptyAnswer, "q,\n"},
      {Rule::ExtraFields, "q,a,b\n"},
      {Rule::BareQuote, "q\",a\n"},
  };
  for (const auto& [rule, file] : cases) {
    SCOPED_TRACE(check::InfoOf(rule).name);
    ASSERT_GT(FindingsOf(file, rule), 0U);
    std::optional<std::string> mended = check::promise::FixOf(file);
    EXPECT_EQ(mended && FindingsOf(*mended, rule) == 0, check::InfoOf(rule).HasFix());
  }
}

std::string DiffOf(const std::string& file, const std::string& name = "f.csv") {
  StringReader r(file);
  r.WithReadAt();
  std::string written;
  fix::UnifiedDiff diff(name, [&](std::string_view hunk) { written.append(hunk); });
  EXPECT_EQ(fix::FixText(r, {}, diff).outcome,
            file == "q,a\n" ? Fixed::Outcome::Unchanged : Fixed::Outcome::Changed);
  diff.Finish();
  EXPECT_EQ(diff.Written(), !written.empty());
  return written;
}

TEST(Diff, ShowsEachChangeWithThreeLinesAroundIt) {
  std::string lines;
  for (char c = 'a'; c <= 'm'; ++c) lines += std::string(1, c) + ",1\n";
  struct Case {
    std::string file, diff;
  };
  const Case cases[] = {
      {"q,a\n", ""},
      // Changes on lines that follow each other are one, removed lines
      // first; the last line has no line feed.
      {"\xEF\xBB\xBFq, a\nr,b \ns,c\nt,d\nu, e",
       "--- f.csv\n+++ f.csv\n@@ -1,5 +1,5 @@\n"
       "-\xEF\xBB\xBFq, a\n-r,b \n+q,a\n+r,b\n s,c\n t,d\n"
       "-u, e\n\\ No newline at end of file\n"
       "+u,e\n\\ No newline at end of file\n"},
      // Six lines apart, one hunk; seven, two.
      {"x, 1\n" + lines.substr(0, 24) + "y, 2\n" + lines.substr(24) + "z, 3\n",
       "--- f.csv\n+++ f.csv\n@@ -1,11 +1,11 @@\n-x, 1\n+x,1\n a,1\n b,1\n c,1\n d,1\n e,1\n f,1\n"
       "-y, 2\n+y,2\n g,1\n h,1\n i,1\n@@ -13,4 +13,4 @@\n k,1\n l,1\n m,1\n-z, 3\n+z,3\n"},
      // A file of a byte-order mark alone becomes empty.
      {"\xEF\xBB\xBF",
       "--- f.csv\n+++ f.csv\n@@ -1 +0,0 @@\n-\xEF\xBB\xBF\n\\ No newline at end of file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(DiffOf(c.file), c.diff);
  }
}

// A name that a reader could take for something else is quoted with C's
// escapes, as git writes it and patch and git apply read it.
TEST(Diff, QuotesANameThatNeedsIt) {
  struct {
    std::string name, header;
  } const names[] = {
      {"quizzes/caf\xC3\xA9.csv", "quizzes/caf\xC3\xA9.csv"},
      {"week 1.csv", "\"week 1.csv\""},
      {"a\nb\tc\rd.csv", "\"a\\nb\\tc\\rd.csv\""},
      {"\a\b\v\f\x1B\x7F.csv", "\"\\a\\b\\v\\f\\033\\177.csv\""},
      {"say \"hi\" \\ x.csv", "\"say \\\"hi\\\" \\\\ x.csv\""},
      {"", "\"\""},
      // The same file, without what git apply refuses.
      {"./quizzes//a.csv", "quizzes/a.csv"},
      {"/tmp/./a.csv", "/tmp/a.csv"},
      {"./week 1.csv", "\"week 1.csv\""},
  };
  for (const auto& n : names) {
    EXPECT_EQ(DiffOf("q, a\n", n.name),
              "--- " + n.header + "\n+++ " + n.header + "\n@@ -1 +1 @@\n-q, a\n+q,a\n")
        << n.name;
  }
}

TEST(Fix, WritesTheFixedFileInLargePiecesAndStopsAtAFailure) {
  // Blocks of the file, read a piece at a time, are held no longer than
  // needed: every byte comes out once, in its place.
  std::string file = "Start,b\n", fixed = file;
  for (int i = 0; i < 250000; ++i) {
    file += "q" + std::to_string(i) + ", a\n";
    fixed += "q" + std::to_string(i) + ",a\n";
  }
  StringReader r(file, 1 << 16);
  r.WithReadAt();
  test_support::StringWriter out;
  fix::WriterOutput mended(out);
  ASSERT_EQ(fix::FixText(r, {}, mended).outcome, Fixed::Outcome::Changed);
  EXPECT_EQ(mended.Flush(), std::nullopt);
  EXPECT_TRUE(out.Text() == fixed);
  EXPECT_LT(out.Writes().size(), 20U);

  StringReader again(file);
  again.WithReadAt();
  test_support::StringWriter full("write f.csv: no space left on device");
  fix::WriterOutput failed(full);
  ASSERT_EQ(fix::FixText(again, {}, failed).outcome, Fixed::Outcome::Changed);
  EXPECT_EQ(failed.Flush(), "write f.csv: no space left on device");
  EXPECT_EQ(full.Attempts(), 1U);
}

}  // namespace
