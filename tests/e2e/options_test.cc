// The command line from end to end: the usage text, messages and exit status 2.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "process.h"
#include "support/fatal_report.h"

namespace {

using e2e::Invocation;
using e2e::Result;

// The text depends on argument 0 alone, so program is whatever the run was given there, be it the
// built path or a made-up name.
std::string Usage(const std::string& program) {
  return "Usage of " + program +
         ":\n"
         "  -file string\n"
         "    \tQuestions file (default \"problems.csv\")\n"
         "  -timer int\n"
         "    \tAmount of seconds the quiz will allow (default 30)\n";
}

// Runs in a folder without problem files: a command line that reaches the
// main sequence fails to open one, with status 1 instead of 2.
Result RunIn(std::vector<std::string> args) {
  Invocation how;
  how.args = std::move(args);
  how.cwd = "/";
  return e2e::Run(how);
}

TEST(Options, HelpPrintsTheUsageTextWithTheProgramAsInvoked) {
  for (const char* help : {"-help", "-h", "--help", "-h=1"}) {
    SCOPED_TRACE(help);
    Result r = RunIn({help});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Usage(e2e::Program()));
    EXPECT_EQ(r.status, 2);
  }
  Invocation how;
  // argv replaces the whole list, argument 0 included, while Run still executes Program(): the
  // usage text must show the name passed, not the path of the executable.
  how.argv = std::vector<std::string>{"any name at all", "-timer", "10", "-help"};
  how.cwd = "/";
  Result r = e2e::Run(how);
  EXPECT_EQ(r.err, Usage("any name at all"));
  EXPECT_EQ(r.status, 2);
}

TEST(Options, FailuresPrintTheirLineThenTheUsageText) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, so its digits are
  // good but its range is not. The bytes 01 and FF must come out as the escapes \x01 and \xff,
  // with the backslash itself printed.
  const Case cases[] = {
      {{"-timer", "abc"},
       "invalid value \"abc\" for flag -timer: flags.ParseInt: parsing \"abc\": invalid syntax"},
      {{"-timer", "9223372036854775808"},
       "invalid value \"9223372036854775808\" for flag -timer: flags.ParseInt: parsing "
       "\"9223372036854775808\": value out of range"},
      {{"-timer"}, "flag needs an argument: -timer"},
      {{"-Timer", "5"}, "flag provided but not defined: -Timer"},
      {{"---file", "x"}, "bad flag syntax: ---file"},
      {{"-file", "q.csv", "-timer=\x01\xFF"},
       "invalid value \"\\x01\\xff\" for flag -timer: flags.ParseInt: parsing \"\\x01\\xff\": "
       "invalid syntax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Result r = RunIn(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + "\n" + Usage(e2e::Program()));
    EXPECT_EQ(r.status, 2);
  }
}

TEST(Options, AGoodCommandLineReachesTheProblemFile) {
  // 0x1E is 30 in hexadecimal and must be accepted. Flags end at the first plain argument,
  // "ignored", so -bad after it raises no complaint: the run gets as far as opening the file and
  // ends with status 1, not 2.
  Result r = RunIn({"-file", "/nonexistent/q.csv", "-timer", "0x1E", "ignored", "-bad"});
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err,
              testing::MatchesRegex(test_support::FatalReport(
                  "Could not open file open /nonexistent/q.csv: no such file or directory")));
  EXPECT_EQ(r.status, 1);
}

}  // namespace
