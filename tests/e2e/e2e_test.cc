// The quiz from end to end: the built program, its output, errors and exit status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "process.h"
#include "support/fatal_report.h"

namespace {

using e2e::Invocation;
using e2e::Result;
using test_support::FatalReport;

// Runs the built quiz as a separate process in the test's folder and compares its output, errors
// and exit status with exact expectations. SetUp supplies a problems.csv of three problems, which
// a test may leave unused or delete. Tests that need only arguments and input call Run; those that
// need their own descriptors, an input that stays open or an empty argument list fill an
// Invocation and call e2e::Run. The terminal tests hold a dialogue instead: they wait for a
// prompt, type the keys, and let Finish collect the result.
class QuizProgram : public e2e::InFolder {
 protected:
  void SetUp() override {
    InFolder::SetUp();
    // The third question is quoted because it holds a comma: unquoted, the record would have three
    // fields. The prompt shows it without the quotes.
    Write("problems.csv", "5+5,10\n1+1,2\n\"Capital of Italy, in English?\",Rome\n");
  }

  Result Run(std::vector<std::string> args, std::string input) {
    Invocation how;
    how.args = std::move(args);
    how.input = std::move(input);
    how.cwd = dir;
    return e2e::Run(how);
  }
};

TEST_F(QuizProgram, AsksEveryQuestionAndCountsExactAnswers) {
  // The first line feed ends the start wait. Then 10 is right, 3 is wrong but still one word
  // despite the blanks and carriage return around it, and Rome counts although no line feed
  // follows it: two right.
  Result r = Run({}, "\n10\n 3 \r\nRome");
  EXPECT_EQ(r.out,
            "Ready to start?5+5: 1+1: Capital of Italy, in English?: You got 2 questions right!\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(QuizProgram, LeavesInputAfterTheLastAnswerUnread) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  const std::string input = "\n10\n2\nRome\nnot for the quiz\n";
  ASSERT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // With the write end closed, the read below meets the end of input instead of blocking should
  // the quiz have taken everything.
  close(in[1]);
  Invocation how;
  how.cwd = dir;
  how.stdinFd = in[0];
  Result r = e2e::Run(how);
  EXPECT_EQ(r.out,
            "Ready to start?5+5: 1+1: Capital of Italy, in English?: You got 3 questions right!\n");
  char rest[64];
  ssize_t n = read(in[0], rest, sizeof rest);
  // A failed read returns -1, which the cast would turn into a huge length, so it is raised to 0
  // first.
  EXPECT_EQ(std::string(rest, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
            "not for the quiz\n");
  close(in[0]);
}

TEST_F(QuizProgram, ReportsAnAnswerLineThatHoldsNotOneWord) {
  struct Case {
    std::string input, out, error;
  };
  // In the last case the end of input passes the start wait and is reported only once the first
  // answer is due.
  const Case cases[] = {
      {"\n\n", "Ready to start?5+5: ", "unexpected newline"},
      {"\n10\n1 1\n", "Ready to start?5+5: 1+1: ", "expected newline"},
      {"\n10\n", "Ready to start?5+5: 1+1: ", "EOF"},
      {"", "Ready to start?5+5: ", "EOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Result r = Run({}, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport("Error reading in answer " + c.error)));
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(QuizProgram, AStrayWordEndsTheStartWaitAndFeedsTheFirstAnswer) {
  Write("yes.csv", "Say es,es\n");
  // The start wait takes the y and no more, so es is left on the line and matches the expected
  // answer.
  Result r = Run({"-file", "yes.csv"}, "yes\n");
  EXPECT_EQ(r.out, "Ready to start?Say es: You got 1 questions right!\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(QuizProgram, AnEmptyProblemFileGivesACountOfZero) {
  Write("empty.csv", "\r\n\n");
  Result r = Run({"-file", "empty.csv"}, "\n");
  EXPECT_EQ(r.out, "Ready to start?You got 0 questions right!\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(QuizProgram, ReportsAProblemFileThatCannotBeUsedBeforeAnyPrompt) {
  mkdir((dir + "/folder").c_str(), 0755);
  Write("bad.csv", "q,a\n\n\nq2,a2,x\n");
  // The reported column counts from 0: eight characters, the last a blank, stand before the quote.
  Write("quote.csv", "q,a\nWhat is \"x\",5\n");
  Write("single.csv", "only a question\n");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"-file", "missing.csv"}, "Could not open file open missing.csv: no such file or directory"},
      {{"-file="}, "Could not open file open : no such file or directory"},
      {{"-file", "problems.csv/x"}, "Could not open file open problems.csv/x: not a directory"},
      {{"-file", "folder"}, "Error reading CSV: read folder: is a directory"},
      {{"-file", "bad.csv"}, "Error reading CSV: record on line 4: wrong number of fields"},
      {{"-file", "quote.csv"},
       "Error reading CSV: parse error on line 2, column 8: bare \" in non-quoted-field"},
      {{"-file", "single.csv"}, "Error reading CSV: record on line 1: wrong number of fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Result r = Run(c.args, "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport(c.error)));
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(QuizProgram, ReportsAMissingDefaultFile) {
  unlink((dir + "/problems.csv").c_str());
  Result r = Run({}, "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport(
                         "Could not open file open problems.csv: no such file or directory")));
  EXPECT_EQ(r.status, 1);
}

TEST_F(QuizProgram, ReportsAQuestionThatCannotBeWritten) {
  // Every write to this device fails for lack of space. The quiz's output goes there, so only the
  // report and the status can be checked.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  Invocation how;
  how.cwd = dir;
  how.input = "\n10\n";
  how.stdoutFd = full;
  Result r = e2e::Run(how);
  close(full);
  EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport(
                         "Could not ask the question write /dev/stdout: no space left on device")));
  EXPECT_EQ(r.status, 1);
}

TEST_F(QuizProgram, EndsByTheSignalWhenNobodyReadsItsOutput) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // The read end must be gone before the quiz starts, so that its first write to the pipe raises
  // SIGPIPE.
  close(out[0]);
  Invocation how;
  how.cwd = dir;
  how.input = "\n10\n2\nRome\n";
  how.stdoutFd = out[1];
  Result r = e2e::Run(how);
  close(out[1]);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 128 + SIGPIPE);
}

// Before the first question, every time: scripts get one answer.
TEST_F(QuizProgram, ATimeLimitOfZeroEndsTheQuizBeforeTheFirstQuestion) {
  struct Case {
    const char* limit;
    const char* input;
    bool closeInput;
  };
  const Case cases[] = {
      {"0", "\n", false},  // an answer is never awaited
      {"-5", "\n", false},
      {"-9223372036854775808", "\n", false},
      {"0", "", true},  // the end of input would end the quiz with an error
  };
  // A race between the limit and the first question would show only in some runs, hence the
  // rounds; the assertions stop at the first failure.
  for (int round = 0; round < 20; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.limit << " " << testing::PrintToString(c.input));
      Invocation how;
      how.cwd = dir;
      how.args = {"-timer", c.limit};
      how.input = c.input;
      how.closeInput = c.closeInput;
      Result r = e2e::Run(how);
      ASSERT_EQ(r.out, "Ready to start?\nYou got 0 questions right!\n");
      ASSERT_EQ(r.err, "");
      ASSERT_EQ(r.status, 0);
    }
  }
}

TEST_F(QuizProgram, TheTimeLimitEndsTheQuizWhileAnAnswerIsAwaited) {
  Invocation how;
  how.cwd = dir;
  how.args = {"-timer", "1"};
  how.input = "\n10\n";
  // At a closed input the second answer would fail with EOF and status 1. Kept open, it leaves the
  // limit as the only way to end.
  how.closeInput = false;
  Result r = e2e::Run(how);
  EXPECT_EQ(r.out, "Ready to start?5+5: 1+1: \nYou got 1 questions right!\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(QuizProgram, AHugeTimeLimitNeverExpires) {
  // Times a thousand million, the first value still fits a signed 64-bit integer and the second
  // does not; the third is the largest such integer.
  for (const char* limit : {"9223372036", "9223372037", "9223372036854775807"}) {
    SCOPED_TRACE(limit);
    Result r = Run({"-timer", limit}, "\n10\n2\nParis\n");
    EXPECT_EQ(
        r.out,
        "Ready to start?5+5: 1+1: Capital of Italy, in English?: You got 2 questions right!\n");
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(QuizProgram, RunsWithoutAnArgumentZero) {
  Invocation how;
  how.cwd = dir;
  how.argv = std::vector<std::string>{};
  how.input = "\n10\n2\nRome\n";
  Result r = e2e::Run(how);
  EXPECT_EQ(r.out,
            "Ready to start?5+5: 1+1: Capital of Italy, in English?: You got 3 questions right!\n");
  EXPECT_EQ(r.status, 0);
}

// In a real terminal the user sees the typed keys echoed, each line feed as
// carriage return and line feed.
TEST_F(QuizProgram, RunsInATerminal) {
  e2e::Terminal t({}, dir);
  // Each prompt is awaited before the next keys are typed, since keys sent early could be echoed
  // ahead of it.
  ASSERT_TRUE(t.WaitFor("Ready to start?"));
  t.Type("\n");
  ASSERT_TRUE(t.WaitFor("5+5: "));
  t.Type("10\n");
  ASSERT_TRUE(t.WaitFor("1+1: "));
  t.Type("  3 \n");
  ASSERT_TRUE(t.WaitFor("Capital of Italy, in English?: "));
  t.Type("Rome\n");
  Result r = t.Finish();
  EXPECT_EQ(r.out,
            "Ready to start?\r\n5+5: 10\r\n1+1:   3 \r\nCapital of Italy, in English?: Rome\r\n"
            "You got 2 questions right!\r\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(QuizProgram, InATerminalTheLimitStartsAfterTheStartWaitAndEndsTheQuiz) {
  e2e::Terminal t({"-timer", "1"}, dir);
  ASSERT_TRUE(t.WaitFor("Ready to start?"));
  EXPECT_TRUE(t.QuietFor(1500)) << "no time limit runs during the start wait";
  t.Type("\n");
  ASSERT_TRUE(t.WaitFor("5+5: "));
  t.Type("10\n");
  ASSERT_TRUE(t.WaitFor("1+1: "));
  t.Type("2");  // typed, but Enter never comes
  Result r = t.Finish();
  // The terminal holds back a line until Enter, so the 2, though right, never reaches the quiz and
  // is not counted.
  EXPECT_EQ(r.out, "Ready to start?\r\n5+5: 10\r\n1+1: 2\r\nYou got 1 questions right!\r\n");
  EXPECT_EQ(r.status, 0);
}

// The rest of a line of two words belongs to the answer: once the quiz has
// ended, the shell must not find it waiting and run it as a command.
TEST_F(QuizProgram, LeavesNothingTypedForTheShell) {
  // The script waits up to a second for a leftover line and prints it in brackets, so empty
  // brackets mean that nothing was left.
  e2e::Terminal t({}, dir, "read -r -t 1 left; echo \"[left: $left]\"");
  ASSERT_TRUE(t.WaitFor("Ready to start?"));
  t.Type("\n");
  ASSERT_TRUE(t.WaitFor("5+5: "));
  t.Type("ten rm -rf x\n");
  Result r = t.Finish();
  EXPECT_THAT(r.out, testing::MatchesRegex(
                         "Ready to start\\?\r\n5\\+5: ten rm -rf x\r\n[0-9/]{10} [0-9:]{8} Error "
                         "reading in answer expected newline\r\n\\[left: \\]\r\n"));
}

}  // namespace
