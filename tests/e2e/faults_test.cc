// Faults from outside, end to end: standard input closed or failing, and
// problem files that are FIFOs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "process.h"
#include "support/fatal_report.h"

namespace {

using e2e::Invocation;
using e2e::Result;
using test_support::FatalReport;

class Faults : public e2e::InFolder {};

TEST_F(Faults, StandardInputThatCannotBeReadFailsTheFirstAnswerNotTheStartWait) {
  int folder = open(dir.c_str(), O_RDONLY);
  ASSERT_GE(folder, 0);
  struct Case {
    int stdinFd;
    std::string reason;
  };
  const Case cases[] = {
      {e2e::ClosedStdin, "bad file descriptor"},
      {folder, "is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Invocation how;
    how.cwd = dir;
    how.stdinFd = c.stdinFd;
    Result r = e2e::Run(how);
    EXPECT_EQ(r.out, "Ready to start?5+5: ");
    EXPECT_THAT(r.err, testing::MatchesRegex(
                           FatalReport("Error reading in answer read /dev/stdin: " + c.reason)));
    EXPECT_EQ(r.status, 1);
  }
  close(folder);
}

TEST_F(Faults, StandardInputThatFailsDuringTheQuiz) {
  struct Case {
    std::string bytes;  // read before the failure
    std::string out;
  };
  const Case cases[] = {
      {"", "Ready to start?5+5: "},     // during the start wait: ignored
      {"\n1", "Ready to start?5+5: "},  // inside the first answer
      {"\n10\n", "Ready to start?5+5: 1+1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    Invocation how;
    how.cwd = dir;
    how.input = "\n10\n2\n";
    how.env = {"LD_PRELOAD=" FAIL_READ_LIBRARY,
               "QUIZ_TEST_STDIN_BYTES=" + std::to_string(c.bytes.size()),
               "ASAN_OPTIONS=verify_asan_link_order=0"};
    Result r = e2e::Run(how);
    EXPECT_EQ(r.out, c.out);
    EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport(
                           "Error reading in answer read /dev/stdin: input/output error")));
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(Faults, ReadsAProblemFileFromAFifo) {
  std::string fifo = dir + "/fifo.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // More than a pipe holds, in pieces, so that the reader must wait and grow.
  std::string content;
  for (int i = 0; i < 20000; ++i) content += std::to_string(i) + "+0," + std::to_string(i) + "\n";
  std::thread writer([&] {
    std::ofstream f(fifo, std::ios::binary);
    for (std::size_t at = 0; at < content.size(); at += 1000)
      f << content.substr(at, 1000) << std::flush;
  });
  Invocation how;
  how.cwd = dir;
  how.args = {"-file", "fifo.csv"};
  how.input = "\n0\n1\n";
  Result r = e2e::Run(how);
  writer.join();
  EXPECT_EQ(r.out, "Ready to start?0+0: 1+0: 2+0: ");
  EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport("Error reading in answer EOF")));
  EXPECT_EQ(r.status, 1);
}

}  // namespace
