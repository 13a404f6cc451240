// quiz-check from end to end: the built program, its output, errors and exit
// status, on files written for each case.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check_program.h"
#include "process.h"
#include "support/fatal_report.h"

namespace {

using check_e2e::CheckProgram;
using e2e::Invocation;
using e2e::Result;

const std::string Usage = "usage: quiz-check [OPTION]... [--] FILE...\n";

// Each file alone: the exact lines and the status.
TEST_F(CheckProgram, PrintsEachFindingAndASummaryWithTheStatusOfTheWorst) {
  struct Case {
    std::string file, out;
    int status;
  };
  const Case cases[] = {
      {"5+5,10\n1+1,2\n", "", 0},
      {"5+5, 10\n1+1,2\n",
       "f.csv:1:5: warning: the answer starts with a blank, which typed answers lose: no typed "
       "answer can match it [answer-leading-blank]\nf.csv: 2 problems, 0 errors, 1 warning\n",
       1},
      {"\xEF\xBB\xBF"
       "Capital of Iceland?,Reykjavík\nCapital of Iceland?,Reykjavik\n",
       "f.csv:1:1: warning: the file starts with a byte-order mark, which the quiz takes as part "
       "of the first question [byte-order-mark]\nf.csv: 2 problems, 0 errors, 1 warning\n",
       1},
      {"q,a\nr,b\nWhat is \"x\",5\n",
       "f.csv:3:9: error: parse error on line 3, column 8: bare \" in non-quoted-field "
       "[bare-quote]\nf.csv: 1 error, 0 warnings; the quiz refuses the file (2 problems read "
       "before the error)\n",
       2},
      {"",
       "f.csv:1:1: warning: the file holds no problems: the quiz would ask nothing "
       "[no-problems]\nf.csv: 0 problems, 0 errors, 1 warning\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    Write("f.csv", c.file);
    Result r = Check({"f.csv"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
}

// The checker's error is the quiz's own report of the same file.
TEST_F(CheckProgram, ItsErrorsAreTheQuizsOwn) {
  const std::string files[] = {
      "q,a\nr,b,c\n",
      "q,a\n\"abc\"x,1\n",
      "q,a\nx,\"y\nz,",
      "one field\n",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(testing::PrintToString(file));
    Write("f.csv", file);
    Result checked = Check({"--quiet", "f.csv"});
    Result quiz = Quiz({"-file", "f.csv"});
    ASSERT_EQ(checked.status, 2);
    // The error's line, less its rule.
    std::size_t from = checked.out.find(": error: ") + 9;
    std::string text = checked.out.substr(from, checked.out.find(" [", from) - from);
    // After the date and time of the quiz's report.
    EXPECT_THAT(quiz.err, testing::MatchesRegex(test_support::FatalReport(".*")));
    EXPECT_EQ(quiz.err.substr(20), "Error reading CSV: " + text + "\n");
  }
}

TEST_F(CheckProgram, ChecksEveryFileAndEndsWithTheWorstStatus) {
  Write("clean.csv", "q,a\n");
  Write("warn.csv", "q,\n");
  Write("wide.csv", "q,a,b\n");
  Result r = Check({"clean.csv", "warn.csv", "missing.csv", "wide.csv"});
  EXPECT_EQ(r.out,
            "warn.csv:1:3: warning: the answer is empty: no typed answer can match it "
            "[empty-answer]\nwarn.csv: 1 problem, 0 errors, 1 warning\nmissing.csv: error: open "
            "missing.csv: no such file or directory [unreadable]\nmissing.csv: 1 error, 0 "
            "warnings; the quiz refuses the file (0 problems read before the error)\n"
            "wide.csv:1:5: warning: the records have 3 fields: the quiz ignores every field after "
            "the second [extra-fields]\nwide.csv: 1 problem, 0 errors, 1 warning\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Check({"--quiet", "clean.csv", "warn.csv"}).out,
            "warn.csv:1:3: warning: the answer is empty: no typed answer can match it "
            "[empty-answer]\n");
  EXPECT_EQ(Check({"warn.csv", "clean.csv", "--quiet"}).status, 1);
}

// A folder stands for every problem file beneath it, sorted by path,
// through no symbolic link out of it; a file named twice, under any name,
// is checked once.
TEST_F(CheckProgram, ChecksEveryProblemFileOfAFolderOnce) {
  std::filesystem::create_directories(dir + "/quizzes/b");
  std::filesystem::create_directories(dir + "/outside");
  Write("quizzes/b/one.csv", "q,\n");
  Write("quizzes/a.csv", "q,a\nq,b\n");
  Write("quizzes/notes.txt", "q,\n");
  Write("outside/far.csv", "q,\n");
  std::filesystem::create_directory_symlink("../outside", dir + "/quizzes/c");
  std::filesystem::create_symlink("../outside/far.csv", dir + "/quizzes/d.csv");
  std::filesystem::create_symlink("a.csv", dir + "/quizzes/e.csv");
  std::filesystem::create_symlink("gone.csv", dir + "/quizzes/f.csv");  // leads nowhere
  std::filesystem::create_directory_symlink("b", dir + "/quizzes/g");   // a folder already walked
  Result r = Check({"--quiet", "quizzes/b/one.csv", "quizzes", "./quizzes/a.csv"});
  EXPECT_EQ(r.out,
            "quizzes/b/one.csv:1:3: warning: the answer is empty: no typed answer can match it "
            "[empty-answer]\nquizzes/a.csv:2:1: warning: the same question is asked on line 1 "
            "[repeated-question]\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Check({"--quiet", "quizzes/", "quizzes"}).out,
            "quizzes/a.csv:2:1: warning: the same question is asked on line 1 "
            "[repeated-question]\nquizzes/b/one.csv:1:3: warning: the answer is empty: no typed "
            "answer can match it [empty-answer]\n");
}

// A folder is walked from its own descriptor, however deep: here deeper
// than any path can name. One that cannot be opened is reported, not passed
// over.
TEST_F(CheckProgram, WalksAFolderOfAnyDepthAndReportsOneThatCannotBeOpened) {
  const std::string name(200, 'd');
  int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string path = "deep";
  ASSERT_EQ(mkdirat(folder, "deep", 0755), 0);
  int next = openat(folder, "deep", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(folder);
  folder = next;
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(mkdirat(folder, name.c_str(), 0755), 0);
    next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    folder = next;
    path += "/" + name;
  }
  int file = openat(folder, "q.csv", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(write(file, "q,\n", 3), 3);
  close(file);
  close(folder);
  Result r = Check({"--quiet", "deep"});
  EXPECT_EQ(r.out, path +
                       "/q.csv:1:3: warning: the answer is empty: no typed answer can match it "
                       "[empty-answer]\n");
  EXPECT_EQ(r.status, 1);
  e2e::Invocation remove;
  remove.program = "/bin/rm";
  remove.args = {"-rf", "deep"};
  remove.cwd = dir;
  EXPECT_EQ(e2e::Run(remove).status, 0);

#if !defined(QUIZ_STATIC)
  // Opened: the folder, a copy of it to read, then its folder "sub".
  std::filesystem::create_directories(dir + "/quizzes/sub");
  Write("quizzes/sub/a.csv", "q,a\n");
  Write("quizzes/b.csv", "q,a\n");
  Result refused = CheckWithFault({"quizzes"}, "openat:13:2");
  EXPECT_EQ(refused.out,
            "quizzes/sub: error: open quizzes/sub: permission denied [unreadable]\n"
            "quizzes/sub: 1 error, 0 warnings; the quiz refuses the file (0 problems read before "
            "the error)\n");
  EXPECT_EQ(refused.status, 2);
#endif
}

TEST_F(CheckProgram, ReadsStandardInputForADashAndFilesNamedLikeOptionsAfterTwoDashes) {
  Write("-q.csv", "q,a\nq,b\n");
  Result r = Check({"--", "-q.csv", "-"}, "x,\n");
  EXPECT_EQ(r.out,
            "-q.csv:2:1: warning: the same question is asked on line 1 [repeated-question]\n"
            "-q.csv: 2 problems, 0 errors, 1 warning\n-:1:3: warning: the answer is empty: no "
            "typed answer can match it [empty-answer]\n-: 1 problem, 0 errors, 1 warning\n");
  EXPECT_EQ(r.status, 1);

  // Standard input, even beside a folder named "-".
  std::filesystem::create_directory(dir + "/-");
  Write("-/inside.csv", "q,\n");
  EXPECT_EQ(Check({"--quiet", "-"}, "x,a\n").out, "");
}

TEST_F(CheckProgram, AnswersHelpAndVersionAndRejectAWrongCommandLine) {
  Result help = Check({"problems.csv", "--help"});
  EXPECT_TRUE(help.out.starts_with(Usage)) << help.out;
  EXPECT_NE(help.out.find("--quiet"), std::string::npos);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.status, 0);
  Result shortHelp = Check({"-h", "problems.csv"});
  EXPECT_EQ(shortHelp.out, help.out);
  EXPECT_EQ(shortHelp.err, "");
  EXPECT_EQ(shortHelp.status, 0);

  Result version = Check({"--version"});
  EXPECT_TRUE(version.out.starts_with("quiz-check ")) << version.out;
  EXPECT_EQ(version.status, 0);

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{}, "quiz-check: no file to check\n" + Usage},
      {{"--quiet"}, "quiz-check: no file to check\n" + Usage},
      {{"-file", "problems.csv"}, "quiz-check: unknown option -file\n" + Usage},
      {{"problems.csv", "--Quiet"}, "quiz-check: unknown option --Quiet\n" + Usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Result r = Check(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 2);
  }
}

// Rules off and on, the status a job fails on, and standard input named: the
// summary and the status count only what is reported.
TEST_F(CheckProgram, ReportsOnlyTheRulesAskedForAndFailsOnTheLevelAsked) {
  Write("f.csv", "q, a\nq,b c\nr,\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const std::string repeat =
      "f.csv:2:1: warning: the same question is asked on line 1 [repeated-question]\n";
  const std::string words =
      "f.csv:2:3: warning: the answer is two words or more, and a typed line of two words ends "
      "the quiz: no typed answer can match it [answer-words]\n";
  const Case cases[] = {
      {{"--select", "repeated-question", "f.csv"},
       repeat + "f.csv: 3 problems, 0 errors, 1 warning\n",
       1},
      {{"--select=answer-words,repeated-question", "--ignore", "answer-words", "--quiet", "f.csv"},
       repeat,
       1},
      {{"--select=answer-words", "--select=repeated-question", "--quiet", "f.csv"},
       repeat + words,
       1},
      {{"--ignore=answer-leading-blank,empty-answer", "--ignore", "repeated-question", "--quiet",
        "f.csv"},
       words,
       1},
      {{"--ignore=answer-leading-blank,empty-answer,repeated-question,answer-words", "f.csv"},
       "",
       0},
      {{"--fail-on", "error", "--select", "repeated-question", "--quiet", "f.csv"}, repeat, 0},
      {{"--fail-on=warning", "--select", "repeated-question", "--quiet", "f.csv"}, repeat, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Result r = Check(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
  // An error is told whatever is selected, and fails whatever the level.
  Write("bad.csv", "q,a\nq,\"b\"x\n");
  Result bad = Check({"--select", "empty-answer", "--fail-on", "error", "--quiet", "bad.csv"});
  EXPECT_EQ(bad.out,
            "bad.csv:2:5: error: parse error on line 2, column 4: extraneous or missing \" in "
            "quoted-field [quoted-field]\n");
  EXPECT_EQ(bad.status, 2);

  Result named = Check({"--stdin-filename", "quiz/f.csv", "--quiet", "-"}, "q,a\nq,b\n");
  EXPECT_EQ(named.out,
            "quiz/f.csv:2:1: warning: the same question is asked on line 1 [repeated-question]\n");
  // Only standard input is renamed.
  EXPECT_EQ(Check({"--stdin-filename=g.csv", "--select", "answer-words", "--quiet", "f.csv"}).out,
            words);
}

// The formats listed, one name a line, each of which --format takes, and
// the help and a wrong name's error naming the same.
TEST_F(CheckProgram, ListsItsFormatsAsItsHelpAndErrorsNameThem) {
  Result list = Check({"--list-formats"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "text\njson\nsarif\ngithub\n");
  Write("f.csv", "q,a\n");
  std::istringstream names(list.out);
  for (std::string name; std::getline(names, name);) {
    EXPECT_EQ(Check({"--format", name, "f.csv"}).status, 0) << name;
  }
  EXPECT_THAT(
      Check({"--help"}).out,
      testing::HasSubstr("  --format FORMAT        text, json (JSON Lines), sarif or github\n"));
  EXPECT_THAT(Check({"--format=xml", "f.csv"}).err,
              testing::HasSubstr("--format takes text, json, sarif or github, not 'xml'"));
}

// The rules listed, each explained, and the names a command line may use.
TEST_F(CheckProgram, ListsAndExplainsItsRulesAndRejectsAnUnknownOne) {
  Result list = Check({"--list-rules"});
  EXPECT_EQ(list.status, 0);
  EXPECT_THAT(list.out, testing::HasSubstr("repeated-question       warning  -       "));
  EXPECT_THAT(list.out, testing::HasSubstr("answer-decomposed       warning  fix     "));
  EXPECT_THAT(list.out, testing::HasSubstr("bare-quote              error    -       "));
  // Pages one after another, a blank line between them.
  Result two = Check({"--explain=byte-order-mark,no-problems"});
  EXPECT_EQ(two.status, 0);
  EXPECT_THAT(two.out, testing::HasSubstr(".\n\nno-problems: "));
  Result explained = Check({"--explain", "titles-row"});
  EXPECT_EQ(explained.status, 0);
  EXPECT_TRUE(explained.out.starts_with(
      "titles-row: the first record reads as the titles of columns\nseverity: warning; fix: "
      "none\n\n"))
      << explained.out;

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--ignore", "no-such-rule", "f.csv"},
       "quiz-check: no rule is named 'no-such-rule'; the rules are: "},
      {{"--select=titles-row,", "f.csv"}, "quiz-check: no rule is named ''; the rules are: "},
      // The command line takes names as given: blanks around one are the
      // configuration file's leniency, not its.
      {{"--ignore", "answer-words, empty-answer", "f.csv"},
       "quiz-check: no rule is named ' empty-answer'; the rules are: "},
      {{"--select", "answer-words ", "f.csv"},
       "quiz-check: no rule is named 'answer-words '; the rules are: "},
      {{"--explain", "Titles-Row"}, "quiz-check: no rule is named 'Titles-Row'; the rules are: "},
      {{"--ignore", "bare-quote", "f.csv"},
       "quiz-check: bare-quote is an error, which cannot be ignored: the quiz refuses the file "
       "whatever one says\n" +
           Usage},
      {{"--fail-on", "note", "f.csv"},
       "quiz-check: --fail-on takes error or warning, not 'note'\n" + Usage},
      {{"--format", "xml", "f.csv"},
       "quiz-check: --format takes text, json, sarif or github, not 'xml'\n" + Usage},
      {{"f.csv", "--stdin-filename"},
       "quiz-check: option --stdin-filename needs a value\n" + Usage},
      {{"--column-unit", "bytes", "f.csv"},
       "quiz-check: --column-unit takes character, byte or screen, not 'bytes'\n" + Usage},
      {{"--column-unit", "byte", "--format", "sarif", "f.csv"},
       "quiz-check: --column-unit counts the columns of text and github output: sarif counts "
       "characters\n" +
           Usage},
      {{"--config", "a", "--no-config", "f.csv"},
       "quiz-check: --config and --no-config say opposite things: give one\n" + Usage},
      {{"--write-baseline", "b", "--fix", "f.csv"},
       "quiz-check: --write-baseline records findings, and mends nothing: give it without "
       "--fix\n" +
           Usage},
      {{"--diff", "--write-baseline", "b", "f.csv"},
       "quiz-check: --write-baseline records findings, and mends nothing: give it without "
       "--diff\n" +
           Usage},
      {{"--lsp", "f.csv"},
       "quiz-check: --lsp checks the documents an editor sends it: give it no file\n" + Usage},
      {{"--fix", "--lsp"},
       "quiz-check: --lsp offers each fix to the editor: give it without --fix\n" + Usage},
      {{"--show-config", "f.csv", "--lsp"},
       "quiz-check: --lsp and --show-config ask for two things: give one\n" + Usage},
      {{"--lsp", "--write-baseline", "b"},
       "quiz-check: --lsp shows findings, and records none: give it without --write-baseline\n" +
           Usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Result r = Check(c.args);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    if (c.err.find("no rule") != std::string::npos) {
      EXPECT_THAT(r.err, testing::HasSubstr("field-count, bare-quote, "));
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
  }
}

// The words of a text, roff's escapes read, one space between them.
std::string Words(std::string text) {
  using Escape = std::pair<std::string_view, std::string_view>;
  const Escape escapes[] = {
      {"\\-", "-"},           {"\\&", ""},   {"\\(lq", "\""}, {"\\(rq", "\""}, {"\\(dq", "\""},
      {"\\['e]", "\xC3\xA9"}, {"\\e", "\\"}, {"\\fI", ""},    {"\\fP", ""},    {"\\fR", ""},
  };
  for (const auto& [escape, written] : escapes) {
    for (std::size_t at; (at = text.find(escape)) != std::string::npos;) {
      text.replace(at, escape.size(), written);
    }
  }
  std::istringstream in(text);
  std::string words, word;
  while (in >> word) words += (words.empty() ? "" : " ") + word;
  return words;
}

// The manual page's rules are the program's: the same names, in the same
// order, with the same severities, summaries and pages.
TEST_F(CheckProgram, ItsManualListsTheRulesItHas) {
  std::ifstream page(QUIZ_CHECK_MANUAL);
  ASSERT_TRUE(page) << QUIZ_CHECK_MANUAL;
  // Each rule's entry: ".BR name \" (severity)\"", then its text up to the
  // next entry, without the requests that lay it out.
  std::vector<std::pair<std::string, std::string>> documented;
  std::string line;
  bool inRules = false;
  while (std::getline(page, line)) {
    if (line.starts_with(".SH ")) inRules = line == ".SH RULES";
    if (!inRules) continue;
    if (line.starts_with(".BR ")) {
      documented.emplace_back(Words(line.substr(4)), "");
    } else if (!documented.empty() && !line.starts_with(".")) {
      documented.back().second += line + "\n";
    }
  }
  std::vector<std::pair<std::string, std::string>> listed;
  std::istringstream rules(Check({"--list-rules"}).out);
  while (std::getline(rules, line)) {
    std::istringstream words(line);
    std::string name, severity;
    words >> name >> severity;
    // Its page as --explain prints it: "name: summary", the severity's
    // line, a blank line, then the page; the manual gives the summary as a
    // sentence.
    std::string explained = Check({"--explain", name}).out;
    std::string summary = explained.substr(name.size() + 2, explained.find('\n') - name.size() - 2);
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    std::string text = explained.substr(explained.find("\n\n") + 2);
    listed.emplace_back(name + " \" (" + severity + ")\"", Words(summary + ". " + text));
  }
  for (auto& [entry, text] : documented) text = Words(text);
  EXPECT_EQ(documented, listed);
  EXPECT_GE(listed.size(), 20U);
}

// A large file is read at offsets, its questions read back from it to be
// compared, a pipe in order, its questions kept: the same lines either way,
// for a file of sound records with traps and questions asked again all over
// it, and for one with a fault near its end.
TEST_F(CheckProgram, ChecksALargeFileAsItChecksAPipe) {
  std::string sound;
  for (int i = 0; sound.size() < (std::size_t{6} << 20); ++i) {
    sound += "\"Question " + std::to_string(i % 50000) + ", \"\"quoted\"\"\nand on\"," +
             (i % 997 == 0 ? " late" : "in time") + "\n";
    if (i % 1231 == 0) sound += "Ring\x07 " + std::to_string(i) + ",\n";
  }
  for (const std::string& file : {sound, sound + "q,\"open\n"}) {
    Write("big.csv", file);
    Result piped = Check({"-"}, file);
    ASSERT_GT(piped.out.size(), 1000u);
    std::string renamed;
    for (std::size_t at = 0, next; at < piped.out.size(); at = next + 1) {
      next = piped.out.find('\n', at);
      ASSERT_TRUE(piped.out.compare(at, 2, "-:") == 0);
      renamed += "big.csv" + piped.out.substr(at + 1, next - at);
    }
    Result byName = Check({"big.csv"});
    EXPECT_TRUE(byName.out == renamed);  // megabytes: no dump of either
    EXPECT_EQ(byName.status, piped.status);
  }
}

// A file named that cannot be looked at once opened is looked at again as
// it is read: the same report, the edits that need a second reading too.
TEST_F(CheckProgram, AFileThatCannotBeLookedAtWhenOpenedIsCheckedAllTheSame) {
#ifdef QUIZ_STATIC
  GTEST_SKIP() << "a program linked statically loads no preloaded library";
#endif
  Write("f.csv", "q,a\nq,b\n x,y\n");
  Write("semi.csv", "q;a\n5+5;10\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"f.csv"}, {"--format", "json", "semi.csv"}}) {
    SCOPED_TRACE(args.back());
    Result plain = Check(args);
    Result blind = CheckWithFault(args, "fstat:5");
    EXPECT_EQ(blind.out, plain.out);
    EXPECT_EQ(blind.status, plain.status);
  }
}

// With no memory left for the table of questions, the check goes on, and
// says from where a question asked again is no longer found.
TEST_F(CheckProgram, SaysWhereItStopsComparingQuestionsWhenMemoryRunsOut) {
#ifdef QUIZ_STATIC
  GTEST_SKIP() << "a program linked statically loads no preloaded library";
#endif
  std::string file;
  for (int i = 1; i <= 1000; ++i) file += "q" + std::to_string(i) + ",a\n";
  Write("f.csv", file + "q1,a\n");
  // The table's first growth fails, 1024 homes holding 867 questions:
  // where it remaps its pages, and where (on the plain POSIX path, and
  // under ThreadSanitizer) it maps a new block, after the file's block and
  // the table's first. Questions this short stay in their slots: no block
  // of texts is kept.
  Result r = CheckWithFault({"f.csv"}, "mremap:12,mmap:12:2");
  EXPECT_EQ(r.out,
            "f.csv:868:1: warning: no memory is left to remember the questions: from here on, a "
            "question asked again is not found [memory-exhausted]\n"
            "f.csv: 1001 problems, 0 errors, 1 warning\n");
  EXPECT_EQ(r.status, 1);
}

// No memory for a block of the file: the file cannot be read, and says so.
TEST_F(CheckProgram, ReportsAFileThatCannotBeHeldInMemory) {
#ifdef QUIZ_STATIC
  GTEST_SKIP() << "a program linked statically loads no preloaded library";
#endif
  Write("f.csv", "q,a\n");
  Result r = CheckWithFault({"f.csv"}, "mmap:12");
  EXPECT_EQ(r.out,
            "f.csv: error: read f.csv: cannot allocate memory [unreadable]\n"
            "f.csv: 1 error, 0 warnings; the quiz refuses the file (0 problems read before the "
            "error)\n");
  EXPECT_EQ(r.status, 2);
}

TEST_F(CheckProgram, ReportsOutputThatCannotBeWritten) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--list-rules"}, std::vector<std::string>{"--list-formats"},
        std::vector<std::string>{"--explain", "titles-row"}}) {
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    Invocation listing = CheckInvocation(args, "");
    listing.stdoutFd = full;
    Result r = e2e::Run(listing);
    close(full);
    EXPECT_EQ(r.err, "quiz-check: write /dev/stdout: no space left on device\n");
    EXPECT_EQ(r.status, 2);
  }

  Write("warn.csv", "q,\n");
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  Invocation how = CheckInvocation({"warn.csv"}, "");
  how.stdoutFd = full;
  Result r = e2e::Run(how);
  close(full);
  EXPECT_EQ(r.err, "quiz-check: write /dev/stdout: no space left on device\n");
  EXPECT_EQ(r.status, 2);
}

}  // namespace
