// Faults from outside, end to end: standard input closed or failing, problem
// files that are FIFOs, and system calls that fail or stumble as real ones
// may (injected by a preloaded library).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "support/fatal_report.h"

namespace {

using e2e::Invocation;
using e2e::Result;
using test_support::FatalReport;

class Faults : public e2e::InFolder {};

// Faults injected by a preloaded library need a program that loads libraries.
#ifdef QUIZ_STATIC
#define SKIP_IF_STATIC() GTEST_SKIP() << "a program linked statically loads no preloaded library"
#else
#define SKIP_IF_STATIC() static_cast<void>(0)
#endif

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
  SKIP_IF_STATIC();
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
    how.env = {"LD_PRELOAD=" INJECT_LIBRARY,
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
  SKIP_IF_STATIC();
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

// The program with the injection library preloaded, asking for faults.
Result RunWithFaults(const std::string& dir, std::vector<std::string> faults,
                     std::vector<std::string> args = {}, std::string input = "\n10\n2\n") {
  Invocation how;
  how.cwd = dir;
  how.args = std::move(args);
  how.input = std::move(input);
  how.env = std::move(faults);
  how.env.push_back("LD_PRELOAD=" INJECT_LIBRARY);
  how.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  return e2e::Run(how);
}

TEST_F(Faults, InterruptedAndShortReadsAndWritesChangeNothing) {
  SKIP_IF_STATIC();
  Result r = RunWithFaults(dir, {"QUIZ_TEST_INTERRUPT=1"});
  EXPECT_EQ(r.out, "Ready to start?5+5: 1+1: You got 2 questions right!\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // The report, too, arrives whole, three bytes at a time.
  r = RunWithFaults(dir, {"QUIZ_TEST_INTERRUPT=1"}, {}, "\n10\n");
  EXPECT_EQ(r.out, "Ready to start?5+5: 1+1: ");
  EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport("Error reading in answer EOF")));
  EXPECT_EQ(r.status, 1);
}

TEST_F(Faults, SystemCallsThatFailEndInTheirReport) {
  SKIP_IF_STATIC();
  struct Case {
    std::string fault;
    std::string error;  // empty: the quiz runs as if nothing had failed
  };
  const Case cases[] = {
      {"open:13", "Could not open file open problems.csv: permission denied"},
      {"open:24", "Could not open file open problems.csv: too many open files"},
      {"open:23", "Could not open file open problems.csv: too many open files in system"},
      {"open:12", "Could not open file open problems.csv: cannot allocate memory"},
      {"open:5", "Could not open file open problems.csv: input/output error"},
      {"open:4", ""},   // interrupted: opened again
      {"fstat:5", ""},  // no size known: read as a pipe would be
      // The block for the file's bytes, then the one for the problems' lengths.
      {"mmap:12", "Error reading CSV: read problems.csv: cannot allocate memory"},
      {"mmap:12:1", "Error reading CSV: read problems.csv: cannot allocate memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Result r = RunWithFaults(dir, {"QUIZ_TEST_FAIL=" + c.fault});
    if (c.error.empty()) {
      EXPECT_EQ(r.out, "Ready to start?5+5: 1+1: You got 2 questions right!\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport(c.error)));
      EXPECT_EQ(r.status, 1);
    }
  }
}

// A problem file opened as descriptor 0, with standard input closed, is moved
// above the standard streams; when that fails, the open fails.
TEST_F(Faults, AFileThatCannotBeMovedAboveTheStandardStreamsIsNotOpened) {
  SKIP_IF_STATIC();
  Invocation how;
  how.cwd = dir;
  how.stdinFd = e2e::ClosedStdin;
  how.env = {"QUIZ_TEST_FAIL=fcntl:24", "LD_PRELOAD=" INJECT_LIBRARY,
             "ASAN_OPTIONS=verify_asan_link_order=0"};
  Result r = e2e::Run(how);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport(
                         "Could not open file open problems.csv: too many open files")));
  EXPECT_EQ(r.status, 1);
}

// Many problems of a byte or two: the lengths outgrow their first block.
TEST_F(Faults, ProblemsThatOutgrowMemoryEndInTheReport) {
  SKIP_IF_STATIC();
  std::string many;
  for (int i = 0; i < 100000; ++i) many += ",\n";
  Write("problems.csv", many);
  // Blocks grow by remapping, or on the plain POSIX path by a new mapping.
  Result r = RunWithFaults(dir, {"QUIZ_TEST_FAIL=mremap:12,mmap:12:2"});
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport(
                         "Error reading CSV: read problems.csv: cannot allocate memory")));
  EXPECT_EQ(r.status, 1);
}

// A FIFO's size is not known: the block grows as the bytes come, until
// memory runs out.
TEST_F(Faults, AProblemFileThatOutgrowsMemoryEndsInTheReport) {
  SKIP_IF_STATIC();
  std::string fifo = dir + "/fifo.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    std::ofstream f(fifo, std::ios::binary);
    f << std::string(200000, 'q') << ",a\n" << std::flush;
  });
  Result r = RunWithFaults(dir, {"QUIZ_TEST_FAIL=mremap:12,mmap:12:1"}, {"-file", "fifo.csv"});
  writer.join();
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, testing::MatchesRegex(
                         FatalReport("Error reading CSV: read fifo.csv: cannot allocate memory")));
  EXPECT_EQ(r.status, 1);
}

// Only a 32-bit machine can be given a file larger than its address space:
// the program must say at once that it cannot hold it, and neither crash nor
// take a size that wrapped around.
TEST_F(Faults, AFileLargerThanTheAddressSpaceCannotBeHeld) {
  if (sizeof(void*) > 4) GTEST_SKIP() << "a 64-bit address space holds any file made here";
  std::filesystem::resize_file(dir + "/problems.csv", std::uintmax_t{5} << 30);  // sparse
  Invocation how;
  how.cwd = dir;
  how.input = "\n";
  how.timeoutMs = 10000;
  Result r = e2e::Run(how);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport(
                         "Error reading CSV: read problems.csv: cannot allocate memory")));
  EXPECT_EQ(r.status, 1);
}

}  // namespace
