// quiz-check for a team: a configuration file found from each checked file,
// and a baseline of the warnings kept back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check_program.h"
#include "process.h"

namespace {

using e2e::Result;

// A repository of problem files: a configuration at its root, a legacy
// folder that keeps a titles row, and a week's quiz with a repeated
// question and an answer of two words.
class Team : public check_e2e::CheckProgram {
 protected:
  void SetUp() override {
    CheckProgram::SetUp();
    std::filesystem::create_directories(dir + "/quizzes/legacy");
    std::filesystem::create_directories(dir + "/quizzes/week");
    Write("quizzes/legacy/old.csv", "question,answer\n2+2,4\nSky?,light blue\n");
    Write("quizzes/week/w1.csv", "question,answer\n5+5,10\n5+5,ten\nSky?,light blue\n");
  }

  // quiz-check run from a folder beneath the repository's root.
  Result CheckFrom(const std::string& folder, std::vector<std::string> args) {
    e2e::Invocation how = CheckInvocation(std::move(args), "");
    how.cwd = dir + "/" + folder;
    return e2e::Run(how);
  }

  // The findings of a run, each as LINE:COLUMN: ... [RULE] after the last
  // '/' of its file's name, so that runs from other folders compare.
  static std::vector<std::string> Findings(const std::string& out) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      // The space after each colon leaves the summary lines out: "0 errors, 1 warning, 2 kept
      // back" holds none of the three.
      if (line.find("warning: ") == std::string::npos &&
          line.find("error: ") == std::string::npos && line.find("note: ") == std::string::npos) {
        continue;
      }
      // The slash is sought backwards from the first ".csv", so one within the message does no
      // harm: "quizzes/week/w1.csv:3:1: ..." becomes "w1.csv:3:1: ...". A name without a slash is
      // kept from its start.
      std::size_t csv = line.find(".csv");
      std::size_t slash = line.rfind('/', csv);
      found.push_back(line.substr(slash == std::string::npos ? 0 : slash + 1));
    }
    return found;
  }
};

TEST_F(Team, TheConfigurationAppliesFromEveryFolderOfTheTree) {
  // Of the five findings one is left: ignore drops answer-words from both files, the
  // quizzes/legacy pattern drops titles-row from old.csv, and the w1.csv pattern drops it from the
  // week's file, two folders down. The comment, the empty line and the blanks around a key,
  // pattern or rule must not matter.
  Write(".quiz-check",
        "# the team's settings\n"
        "ignore = answer-words\n"
        "\n"
        "  per-file-ignore = quizzes/legacy/*.csv : titles-row  \n"
        "per-file-ignore = legacy/*.csv: repeated-question\n"
        "per-file-ignore = w1.csv: titles-row\n");
  // A pattern with a slash is a path from the configuration's folder, one
  // without a name anywhere beneath it.
  const std::vector<std::string> expected = {
      "w1.csv:3:1: warning: the same question is asked on line 2 [repeated-question]"};
  struct From {
    std::string folder;
    std::vector<std::string> args;
  };
  const From runs[] = {
      {".", {"quizzes"}},
      {"quizzes", {"legacy/old.csv", "week/w1.csv"}},
      {"quizzes/week", {"w1.csv", "../legacy/old.csv"}},
  };
  // The findings and the status must be the same from all three folders: patterns are held against
  // the path from the configuration's folder, not against a name as typed, such as
  // ../legacy/old.csv.
  for (const From& from : runs) {
    SCOPED_TRACE(from.folder);
    Result r = CheckFrom(from.folder, from.args);
    EXPECT_EQ(Findings(r.out), expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(Team, TheCommandLineWinsOverTheFileAndTheNearestFileWins) {
  Write(".quiz-check", "ignore = answer-words, repeated-question\nfail-on = error\n");
  // The nearest file wins whole. The week's file adds nothing to the root's, so the root's ignore
  // and its fail-on = error have no hold there, and fail-on falls back to warning.
  Write("quizzes/week/.quiz-check", "ignore = titles-row\n");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> findings;
    int status;
  };
  // In the first case the week's warnings alone give status 1: legacy is under the root's fail-on
  // = error, and the second case shows that a warning there leaves 0. In the fourth, --config puts
  // the week's file in the root's place for legacy: titles-row is ignored, answer-words comes back
  // and a warning fails the run again.
  const Case cases[] = {
      // legacy takes the root's file; week its own, which ignores only the titles.
      {{"quizzes"},
       {"old.csv:1:1: warning: the first record reads as the titles of columns, not as a "
        "problem: the quiz asks it as its first question [titles-row]",
        "w1.csv:3:1: warning: the same question is asked on line 2 [repeated-question]",
        "w1.csv:4:6: warning: the answer is two words or more, and a typed line of two words "
        "ends the quiz: no typed answer can match it [answer-words]"},
       1},
      // --ignore replaces the file's ignore; fail-on stays the root's.
      // --select replaces its ignore too.
      {{"--ignore", "titles-row", "quizzes/legacy"},
       {"old.csv:3:6: warning: the answer is two words or more, and a typed line of two words "
        "ends the quiz: no typed answer can match it [answer-words]"},
       0},
      {{"--fail-on", "warning", "--select", "answer-words", "quizzes/legacy"},
       {"old.csv:3:6: warning: the answer is two words or more, and a typed line of two words "
        "ends the quiz: no typed answer can match it [answer-words]"},
       1},
      {{"--config", "quizzes/week/.quiz-check", "quizzes/legacy"},
       {"old.csv:3:6: warning: the answer is two words or more, and a typed line of two words "
        "ends the quiz: no typed answer can match it [answer-words]"},
       1},
      // Standard input's name finds standard input's settings only.
      {{"--stdin-filename", "quizzes/legacy/x.csv", "quizzes/week/w1.csv"},
       {"w1.csv:3:1: warning: the same question is asked on line 2 [repeated-question]",
        "w1.csv:4:6: warning: the answer is two words or more, and a typed line of two words "
        "ends the quiz: no typed answer can match it [answer-words]"},
       1},
      {{"--no-config", "--select", "titles-row", "quizzes/week"},
       {"w1.csv:1:1: warning: the first record reads as the titles of columns, not as a "
        "problem: the quiz asks it as its first question [titles-row]"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Result r = CheckFrom(".", c.args);
    EXPECT_EQ(Findings(r.out), c.findings);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
}

TEST_F(Team, AWrongConfigurationIsToldWithItsLineAndNothingIsChecked) {
  struct Case {
    std::string text, error;
  };
  const std::string at = "quiz-check: " + dir + "/.quiz-check:";
  const Case cases[] = {
      {"ignroe = titles-row\n",
       at + "1: no key is named 'ignroe'; the keys are: select, ignore, fail-on, "
            "per-file-ignore, baseline"},
      {"# fine\nignore = titles-row, no-such-rule\n",
       at + "2: no rule is named 'no-such-rule'; the rules are: field-count, bare-quote, "
            "quoted-field, unreadable, file-changed, byte-order-mark, no-problems, titles-row, "
            "extra-fields, repeated-question, question-escape, question-control, empty-answer, "
            "blank-answer, answer-leading-blank, answer-trailing-blank, answer-words, "
            "answer-not-utf8, answer-control, memory-exhausted, question-not-utf8, fix-failed, "
            "answer-decomposed"},
      {"ignore = field-count\n",
       at + "1: field-count is an error, which cannot be ignored: the quiz refuses the file "
            "whatever one says"},
      {"per-file-ignore = legacy/[ab.csv: titles-row\n",
       at + "1: the pattern's '[' is never closed by a ']'"},
      // A ']' right after the '[' (or "[!") is one of the set.
      {"per-file-ignore = a[].csv: titles-row\n",
       at + "1: the pattern's '[' is never closed by a ']'"},
      {"per-file-ignore = a[!].csv: titles-row\n",
       at + "1: the pattern's '[' is never closed by a ']'"},
      {"per-file-ignore = ../*.csv: titles-row\n",
       at + "1: a pattern names files beneath the folder: no '..' in it"},
      {"per-file-ignore = /srv/*.csv: titles-row\n",
       at + "1: a pattern names files beneath the folder: no '/' first"},
      {"per-file-ignore = titles-row\n",
       at + "1: per-file-ignore takes PATTERN: RULE[,RULE], such as legacy/*.csv: titles-row"},
      {"fail-on = warnings\n", at + "1: fail-on takes error or warning, not 'warnings'"},
      {"fail-on = error\nfail-on = warning\n", at + "2: fail-on is given twice"},
      {"ignore titles-row\n", at + "1: a line is key = value, or a comment starting with #"},
      {"baseline =\n", at + "1: baseline takes the name of a file"},
      {"per-file-ignore = : titles-row\n", at + "1: a pattern is missing before the ':'"},
      {"select = titles-row\nselect = titles-row\n", at + "2: select is given twice"},
      {std::string(1 << 20, '#') + "\n",
       "quiz-check: read " + dir + "/.quiz-check: larger than such a file can be (1048576 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write(".quiz-check", c.text);
    // From quizzes/week the file is found by climbing to the root. --fix would rewrite files if a
    // run went on past the error, which the look at old.csv below would show.
    for (const char* folder : {".", "quizzes/week"}) {
      Result r = CheckFrom(folder, {"--fix", "."});
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.error + "\n");
      EXPECT_EQ(r.status, 2);
    }
  }
  // A file in a folder that is gone takes the settings of where it would be.
  Result gone = CheckFrom(".", {"gone/x.csv"});
  // The loop left the oversized file in place, hence the last case's message: the search climbs
  // from gone, which does not exist, to the root.
  EXPECT_EQ(gone.err, cases[std::size(cases) - 1].error + "\n");
  // Nothing was mended.
  std::ifstream old(dir + "/quizzes/legacy/old.csv");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}),
            "question,answer\n2+2,4\nSky?,light blue\n");

  // A file of 1 MiB is one still.
  Write(".quiz-check", std::string((1 << 20) - 1, '#') + "\n");
  // 1048575 marks and a newline make 1048576 bytes, the limit itself.
  EXPECT_EQ(CheckFrom(".", {"quizzes"}).err, "");

  // The file has to go first, for no folder can be made over it. A folder of that name is an
  // error, not a reason to search on.
  std::filesystem::remove(dir + "/.quiz-check");
  std::filesystem::create_directory(dir + "/.quiz-check");
  Result r = CheckFrom(".", {"quizzes"});
  EXPECT_EQ(r.err, "quiz-check: read " + dir + "/.quiz-check: not a regular file\n");
  EXPECT_EQ(r.status, 2);
  // The .quiz-check folder is still there, yet the message is about missing alone: --config takes
  // the place of the search.
  r = CheckFrom(".", {"--config", "missing", "quizzes"});
  EXPECT_EQ(r.err, "quiz-check: open missing: no such file or directory\n");
  EXPECT_EQ(r.status, 2);
}

// Patterns as the shell reads them: sets, negated sets, escapes.
TEST_F(Team, APatternMatchesAsTheShellWould) {
  Write("quizzes/week/w[1].csv", "Sky?,light blue\n");
  Write("quizzes/week/w2.csv", "Sky?,light blue\n");
  // A doubled backslash here is a single one in the file. The first pattern is the name w[1].csv
  // itself. w[!]2].csv wants one character other than ']' and '2', so it takes w1.csv and not
  // w2.csv. [!a-z]*.csv fits no file here, and a[]]b.csv means a]b.csv. If a negated set were read
  // as a plain one, w2.csv's warning would vanish.
  Write(".quiz-check",
        "per-file-ignore = quizzes/week/w\\[1\\].csv: answer-words\n"
        "per-file-ignore = w[!]2].csv: answer-words, titles-row, repeated-question\n"
        "per-file-ignore = [!a-z]*.csv: answer-words\n"
        "per-file-ignore = a[]]b.csv: answer-words\n");
  Result r = CheckFrom(".", {"--quiet", "quizzes/week"});
  EXPECT_EQ(Findings(r.out),
            std::vector<std::string>{"w2.csv:1:6: warning: the answer is two words or more, and a "
                                     "typed line of two words ends the quiz: no typed answer can "
                                     "match it [answer-words]"});
}

TEST_F(Team, ShowConfigSaysWhenceAFilesSettingsComeAndWhatTheyAre) {
  Write(".quiz-check",
        "ignore = answer-words\nper-file-ignore = quizzes/legacy/*: titles-row\n"
        "baseline = kept.txt\n");
  Write("kept.txt", "");
  Result r = CheckFrom("quizzes", {"--fail-on", "error", "--show-config", "legacy/old.csv"});
  // ignore joins titles-row from the pattern and answer-words from the file's own ignore, with
  // titles-row first as in the program's list of rules. kept.txt is shown under the
  // configuration's folder, though the run starts in quizzes.
  EXPECT_EQ(r.out,
            "# legacy/old.csv: settings of " + dir +
                "/.quiz-check, per-file-ignore quizzes/legacy/*, the command line's over them\n"
                "ignore = titles-row, answer-words\n"
                "fail-on = error\n"
                "baseline = " +
                dir + "/kept.txt\n");
  EXPECT_EQ(r.status, 0);
  r = CheckFrom("quizzes", {"--no-config", "--show-config", "week/w1.csv"});
  EXPECT_EQ(r.out, "# week/w1.csv: no configuration file (--no-config)\nfail-on = warning\n");
  std::filesystem::remove(dir + "/.quiz-check");
  r = CheckFrom("quizzes", {"--show-config", "week/w1.csv"});
  // The search starts in the checked file's folder, quizzes/week, not in quizzes where the program
  // runs.
  EXPECT_THAT(r.out, testing::StartsWith("# week/w1.csv: no .quiz-check in " + dir +
                                         "/quizzes/week/ or above it\n"));
}

TEST_F(Team, ABaselineKeepsBackWhatItRecordsByContentNotByLine) {
  Result r = CheckFrom(".", {"--write-baseline", "kept.txt", "quizzes"});
  // What a run records it also counts as kept back, so the run that writes the baseline already
  // ends with status 0.
  EXPECT_EQ(r.out,
            "quizzes/legacy/old.csv: 3 problems, 0 errors, 0 warnings, 2 kept back\n"
            "quizzes/week/w1.csv: 4 problems, 0 errors, 0 warnings, 3 kept back\n");
  EXPECT_EQ(r.status, 0);
  std::ifstream written(dir + "/kept.txt");
  std::string text(std::istreambuf_iterator<char>(written), {});
  // Entries go by file, then by rule name, so answer-words precedes titles-row although it is
  // found on a later line. The last column is the question and no line number, which lets an entry
  // outlive inserted lines.
  EXPECT_THAT(text, testing::EndsWith("quizzes/legacy/old.csv\tanswer-words\tSky?\n"
                                      "quizzes/legacy/old.csv\ttitles-row\tquestion\n"
                                      "quizzes/week/w1.csv\tanswer-words\tSky?\n"
                                      "quizzes/week/w1.csv\trepeated-question\t5+5\n"
                                      "quizzes/week/w1.csv\ttitles-row\tquestion\n"));

  // The same files, from another folder: nothing is reported.
  r = CheckFrom("quizzes", {"--baseline", "../kept.txt", "week", "legacy"});
  // The entries say quizzes/week/w1.csv and the run says week/w1.csv: they meet because an entry's
  // path is taken from the baseline's folder.
  EXPECT_EQ(r.out,
            "week/w1.csv: 4 problems, 0 errors, 0 warnings, 3 kept back\n"
            "legacy/old.csv: 3 problems, 0 errors, 0 warnings, 2 kept back\n");
  EXPECT_EQ(r.status, 0);

  // A question inserted above: still kept. A new trap: reported. A kept one
  // mended: its entry is told as stale.
  Write("quizzes/week/w1.csv",
        "question,answer\nNew?,yes\n5+5,10\n5+5,ten\nSky?,blue\nSea?,deep blue\n");
  r = CheckFrom(".", {"--baseline", "kept.txt", "quizzes/week"});
  EXPECT_EQ(r.out,
            "quizzes/week/w1.csv:6:6: warning: the answer is two words or more, and a typed line "
            "of two words ends the quiz: no typed answer can match it [answer-words]\n"
            "quizzes/week/w1.csv: note: the baseline keeps back a finding that is no longer "
            "found, in the problem of the question \"Sky?\" [answer-words]\n"
            "quizzes/week/w1.csv: 6 problems, 0 errors, 1 warning, 2 kept back\n");
  EXPECT_EQ(r.status, 1);

  // The configuration names it, from its own folder.
  Write(".quiz-check", "baseline = kept.txt\n");
  // No kept.txt lies in quizzes/legacy: the name is taken from the folder of .quiz-check.
  r = CheckFrom("quizzes/legacy", {"old.csv"});
  EXPECT_EQ(r.out, "old.csv: 3 problems, 0 errors, 0 warnings, 2 kept back\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(Team, ABaselineKeepsBackWarningsOnlyAndEachEntryOnce) {
  Write("q.csv", "question,answer\n1,2,3\n");
  Write("rep.csv", "1+1,2\n1+1,2\n1+1,2\n");
  Result r = CheckFrom(".", {"--write-baseline", "kept.txt", "q.csv", "rep.csv"});
  // The record of three fields stays counted as an error and sets status 2; only the warning
  // beside it goes into the baseline.
  EXPECT_THAT(r.out, testing::HasSubstr("q.csv: 1 error, 0 warnings, 1 kept back; the quiz "
                                        "refuses the file"));
  EXPECT_EQ(r.status, 2);
  // A summary for a file whose one finding is kept.
  Write("one.csv", "q,two words\n");
  r = CheckFrom(".", {"--write-baseline", "one.txt", "one.csv"});
  EXPECT_EQ(r.out, "one.csv: 1 problem, 0 errors, 0 warnings, 1 kept back\n");
  // Two entries keep back two of the question's repetitions, not a third.
  Write("rep.csv", "1+1,2\n1+1,2\n1+1,2\n1+1,2\n");
  r = CheckFrom(".", {"--baseline", "kept.txt", "rep.csv"});
  EXPECT_EQ(r.out,
            "rep.csv:4:1: warning: the same question is asked on line 1 [repeated-question]\n"
            "rep.csv: 4 problems, 0 errors, 1 warning, 2 kept back\n");
}

TEST_F(Team, ABaselineThatIsNotOneIsToldWithItsLine) {
  const std::string cases[] = {
      "q.csv\ttitles-row\n",        "q.csv\tno-rule\tq\n",           "q.csv\ttitles-row\t\\q\n",
      "\ttitles-row\tq\n",          "q.csv\ttitles-row\tq\\\n",      "q.csv\ttitles-row\t\\x4\n",
      "q.csv\ttitles-row\t\\xg0\n", "q\\u0041.csv\ttitles-row\tq\n", "q.csv\ttitles-row\t\\u00a0\n",
      "q.csv\ttitles-row\t\\u00\n", "q.csv\ttitles-row\t\\u090\n"};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    Write("kept.txt", "# kept\n" + text);
    Result r = CheckFrom(".", {"--baseline", "kept.txt", "quizzes"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "quiz-check: kept.txt:2: an entry is FILE, RULE and QUESTION, separated by "
              "tabs, as --write-baseline writes them\n");
    EXPECT_EQ(r.status, 2);
  }
}

// Whatever can go wrong with a baseline's file is told, status 2.
TEST_F(Team, ABaselineThatCannotBeHadIsTold) {
  Result r = CheckFrom(".", {"--baseline", "missing.txt", "quizzes"});
  EXPECT_EQ(r.err, "quiz-check: open missing.txt: no such file or directory\n");
  EXPECT_EQ(r.status, 2);
  r = CheckFrom(".", {"--write-baseline", "no/such/folder.txt", "quizzes"});
  EXPECT_EQ(r.err, "quiz-check: create no/such/folder.txt: no such file or directory\n");
  EXPECT_EQ(r.status, 2);
}

// Escapes in entries, upper-case or lower; a configuration naming its
// baseline by an absolute path; a kept finding about the whole file gone,
// and the first question's entries kept once the byte-order mark is.
TEST_F(Team, ABaselineReadsWhatItWrites) {
  // \there is a tab and "here". After the byte-order mark come a question with that tab, an answer
  // over two lines, and a question that starts with an escape character and U+0085 (bytes C2 85).
  Write("odd.csv", "\xEF\xBB\xBFtab\there?,\"a\nb\"\n\x1B\xC2\x85?,two words\n");
  Result r = CheckFrom(".", {"--write-baseline", "kept.txt", "odd.csv"});
  EXPECT_EQ(r.out, "odd.csv: 2 problems, 0 errors, 0 warnings, 5 kept back\n");
  std::ifstream written(dir + "/kept.txt");
  std::string text(std::istreambuf_iterator<char>(written), {});
  EXPECT_THAT(text, testing::HasSubstr("odd.csv\tbyte-order-mark\t\n"));
  EXPECT_THAT(text, testing::HasSubstr("odd.csv\tanswer-words\t\\x1b\\u0085?\n"));
  // Hand-written escapes in capitals read as the program's own.
  std::string upper = text;
  // Both spellings are four characters long, so the replacement shifts nothing and the search can
  // step on by one.
  for (std::size_t at = 0; (at = upper.find("\\x1b", at)) != std::string::npos; ++at) {
    upper.replace(at, 4, "\\x1B");
  }
  Write("kept.txt", upper);
  Write(".quiz-check", "baseline = " + dir + "/kept.txt\n");
  r = CheckFrom(".", {"odd.csv"});
  EXPECT_EQ(r.out, "odd.csv: 2 problems, 0 errors, 0 warnings, 5 kept back\n");
  EXPECT_EQ(r.status, 0);
  Write("odd.csv", "tab\there?,\"a\nb\"\n\x1B\xC2\x85?,two words\n");
  r = CheckFrom(".", {"odd.csv"});
  // Without the mark one entry of the five is stale and four still match, so the mark was no part
  // of the first question's text. A note alone leaves the status at 0.
  EXPECT_EQ(r.out,
            "odd.csv: note: the baseline keeps back a finding that is no longer found, about the "
            "file [byte-order-mark]\n"
            "odd.csv: 2 problems, 0 errors, 0 warnings, 4 kept back\n");
  EXPECT_EQ(r.status, 0);
}

// Standard input that cannot be read whole, to count its columns, is
// unreadable.
TEST_F(Team, ColumnsOfStandardInputThatCannotBeReadAreNone) {
  e2e::Invocation how = CheckInvocation({"--no-config", "--column-unit", "byte", "-"}, "");
  // A folder can be opened for reading, but reading from it fails: the error comes from the read
  // and not from the opening.
  int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  how.stdinFd = folder;
  Result r = e2e::Run(how);
  close(folder);
  EXPECT_EQ(r.out,
            "-: error: read /dev/stdin: is a directory [unreadable]\n"
            "-: 1 error, 0 warnings; the quiz refuses the file (0 problems read before the "
            "error)\n");
  EXPECT_EQ(r.status, 2);
}

// Columns as an editor counts them, of standard input too, which is then
// held to be read twice.
TEST_F(Team, ColumnsCountAsTheEditorAsksOfAFileAndOfStandardInput) {
  const std::string file = "\xEF\xBB\xBF\xE6\x97\xA5\t\x1B?,a b\n";
  Write("cjk.csv", file);
  struct Case {
    std::string unit, escape, words;
  };
  // The line is a byte-order mark, U+65E5, a tab, an escape character, '?', ',' and "a b". In
  // characters the mark is column 1, so the escape is 4 and the answer 7. In bytes the mark is not
  // counted: U+65E5 takes 1 to 3, the tab 4, the escape 5, and the answer starts at 8. On screen
  // U+65E5 fills 1 and 2, the tab reaches to 8, and the escape takes 9 and 10, so the answer
  // starts at 13.
  const Case cases[] = {
      {"character", "1:4", "1:7"}, {"byte", "1:5", "1:8"}, {"screen", "1:9", "1:13"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    for (std::string name : {"cjk.csv", "-"}) {
      Result r = Check({"--no-config", "--quiet", "--column-unit", c.unit, name}, file);
      EXPECT_THAT(r.out, testing::HasSubstr(name + ":" + c.escape +
                                            ": warning: the question holds an escape character"));
      EXPECT_THAT(r.out, testing::HasSubstr(name + ":" + c.words + ": warning: the answer is two"));
    }
  }
}

// A file exported with semicolons is written anew by edits that a second
// reading finds: standard input, read once, has its finding without them.
TEST_F(Team, StandardInputReadOnceCarriesNoEditsThatNeedASecondReading) {
  const std::string file = "q;a\n5+5;10\n";
  Write("semi.csv", file);
  Result named = Check({"--no-config", "--format", "json", "semi.csv"});
  EXPECT_THAT(named.out, testing::HasSubstr("\"rule\":\"field-count\",\"text\":\"record on line 1: "
                                            "wrong number of fields\",\"fix\":{\"edits\":[{"));
  Result piped = Check({"--no-config", "--format", "json", "-"}, file);
  // The brace right after the text is what is checked: with a fix, a comma would stand there.
  EXPECT_THAT(piped.out, testing::HasSubstr("\"rule\":\"field-count\",\"text\":\"record on line 1: "
                                            "wrong number of fields\"}"));
}

}  // namespace
