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

class Faults : public e2e::InFolder {
 protected:
  // The quiz in the test's folder, with a line for the start and both answers.
  Invocation Quiz(std::vector<std::string> args = {}) const {
    Invocation how;
    how.cwd = dir;
    how.args = std::move(args);
    how.input = "\n10\n2\n";
    return how;
  }

  // Makes a FIFO in the folder and writes content into it from another
  // thread, piece bytes at a time; join the thread once the quiz has run.
  std::thread FeedFifo(const std::string& name, std::string content, std::size_t piece) const {
    std::string path = dir + "/" + name;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return std::thread([path, content = std::move(content), piece] {
      std::ofstream f(path, std::ios::binary);
      for (std::size_t at = 0; at < content.size(); at += piece) {
        f << content.substr(at, piece) << std::flush;
      }
    });
  }
};

// Runs the program with the injection library preloaded, asking for faults.
Result RunWithFaults(Invocation how, const std::vector<std::string>& faults) {
  how.env.insert(how.env.end(), faults.begin(), faults.end());
  how.env.push_back("LD_PRELOAD=" INJECT_LIBRARY);
  how.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  return e2e::Run(how);
}

// The run printed out, then ended with the fatal report whose text is report.
void ExpectReport(const Result& r, const std::string& out, const std::string& report) {
  EXPECT_EQ(r.out, out);
  EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport(report)));
  EXPECT_EQ(r.status, 1);
}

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
    Invocation how = Quiz();
    how.stdinFd = c.stdinFd;
    ExpectReport(e2e::Run(how),
                 "Ready to start?5+5: ", "Error reading in answer read /dev/stdin: " + c.reason);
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
    Result r = RunWithFaults(Quiz(), {"QUIZ_TEST_STDIN_BYTES=" + std::to_string(c.bytes.size())});
    ExpectReport(r, c.out, "Error reading in answer read /dev/stdin: input/output error");
  }
}

TEST_F(Faults, ReadsAProblemFileFromAFifo) {
  // More than a pipe holds, in pieces, so that the reader must wait and grow.
  std::string content;
  for (int i = 0; i < 20000; ++i) content += std::to_string(i) + "+0," + std::to_string(i) + "\n";
  std::thread writer = FeedFifo("fifo.csv", content, 1000);
  Invocation how = Quiz({"-file", "fifo.csv"});
  how.input = "\n0\n1\n";
  Result r = e2e::Run(how);
  writer.join();
  ExpectReport(r, "Ready to start?0+0: 1+0: 2+0: ", "Error reading in answer EOF");
}

TEST_F(Faults, InterruptedAndShortReadsAndWritesChangeNothing) {
  SKIP_IF_STATIC();
  Result r = RunWithFaults(Quiz(), {"QUIZ_TEST_INTERRUPT=1"});
  EXPECT_EQ(r.out, "Ready to start?5+5: 1+1: You got 2 questions right!\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // The report, too, arrives whole, three bytes at a time.
  Invocation cut = Quiz();
  cut.input = "\n10\n";
  ExpectReport(RunWithFaults(cut, {"QUIZ_TEST_INTERRUPT=1"}),
               "Ready to start?5+5: 1+1: ", "Error reading in answer EOF");
}

TEST_F(Faults, SystemCallsThatFailEndInTheirReport) {
  SKIP_IF_STATIC();
  struct Case {
    std::string fault;
    std::string error;  // empty: the quiz runs as if nothing had failed
  };
  const Case cases[] = {
      {"openat:13", "Could not open file open problems.csv: permission denied"},
      {"openat:24", "Could not open file open problems.csv: too many open files"},
      {"openat:23", "Could not open file open problems.csv: too many open files in system"},
      {"openat:12", "Could not open file open problems.csv: cannot allocate memory"},
      {"openat:5", "Could not open file open problems.csv: input/output error"},
      {"openat:4", ""},  // interrupted: opened again
      {"fstat:5", ""},   // no size known: read as a pipe would be
      // The block for the problems' texts, then the one for their lengths.
      {"mmap:12", "Error reading CSV: read problems.csv: cannot allocate memory"},
      {"mmap:12:1", "Error reading CSV: read problems.csv: cannot allocate memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Result r = RunWithFaults(Quiz(), {"QUIZ_TEST_FAIL=" + c.fault});
    if (c.error.empty()) {
      EXPECT_EQ(r.out, "Ready to start?5+5: 1+1: You got 2 questions right!\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    } else {
      ExpectReport(r, "", c.error);
    }
  }
}

// The place in the file that a read at an offset starts from cannot be had:
// at each such call in turn, the quiz asks every question, or ends in the
// report of the failed read; never fewer questions, nor a fault the file
// does not hold.
TEST_F(Faults, APositionThatCannotBeHadIsAFailedRead) {
  SKIP_IF_STATIC();
  std::string plain, quoted, answers = "\n";
  for (int i = 0; i < 200000; ++i) {
    plain += "q" + std::to_string(i) + ",a\n";
    quoted += "\"q" + std::to_string(i) + "\",a\n";
    answers += "a\n";
  }
  for (const std::string* file : {&plain, &quoted}) {
    Write("problems.csv", *file);
    for (int skip = 0; skip < 8; ++skip) {
      SCOPED_TRACE(std::to_string(skip) + " on " + file->substr(0, 4));
      Invocation how = Quiz({"-timer", "600"});
      how.input = answers;
      Result r = RunWithFaults(how, {"QUIZ_TEST_FAIL=lseek:5:" + std::to_string(skip)});
      if (r.status == 0) {
        EXPECT_TRUE(r.out.ends_with("You got 200000 questions right!\n")) << r.out.substr(0, 80);
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport(
                               "Error reading CSV: read problems.csv: input/output error")));
        EXPECT_EQ(r.status, 1);
      }
    }
  }
}

// A problem file opened as descriptor 0, with standard input closed, is moved
// above the standard streams; when that fails, the open fails.
TEST_F(Faults, AFileThatCannotBeMovedAboveTheStandardStreamsIsNotOpened) {
  SKIP_IF_STATIC();
  Invocation how = Quiz();
  how.stdinFd = e2e::ClosedStdin;
  ExpectReport(RunWithFaults(how, {"QUIZ_TEST_FAIL=fcntl:24"}), "",
               "Could not open file open problems.csv: too many open files");
}

// Many problems of long questions: their lengths, in a list of their own,
// outgrow its first block.
TEST_F(Faults, ProblemsThatOutgrowMemoryEndInTheReport) {
  SKIP_IF_STATIC();
  std::string many;
  const std::string question(300, 'q');
  for (int i = 0; i < 10000; ++i) many += question + ",a\n";
  Write("problems.csv", many);
  // Blocks grow by remapping, or on the plain POSIX path by a new mapping
  // (after the texts' and the one the file is read into).
  ExpectReport(RunWithFaults(Quiz(), {"QUIZ_TEST_FAIL=mremap:12,mmap:12:3"}), "",
               "Error reading CSV: read problems.csv: cannot allocate memory");
}

// A FIFO's size is not known: memory for its problems is taken as the bytes
// come, until there is none: at a long first question, and at one after ten
// short problems, where the block they were packed into grows.
TEST_F(Faults, AProblemFileThatOutgrowsMemoryEndsInTheReport) {
  SKIP_IF_STATIC();
  const std::string longProblem = std::string(200000, 'q') + ",a\n";
  std::string tenFirst;
  for (int i = 0; i < 10; ++i) tenFirst += "q,a\n";
  struct Case {
    std::string file;
    std::string fault;
  };
  // The block read into succeeds; then the problems' block where it is first
  // taken, or where it grows after the ten: by remapping, or on the plain
  // POSIX path by a new mapping.
  const Case cases[] = {
      {longProblem, "mremap:12,mmap:12:1"},
      {tenFirst + longProblem, "mremap:12,mmap:12:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::thread writer = FeedFifo("fifo.csv", c.file, c.file.size());
    Result r = RunWithFaults(Quiz({"-file", "fifo.csv"}), {"QUIZ_TEST_FAIL=" + c.fault});
    writer.join();
    ExpectReport(r, "", "Error reading CSV: read fifo.csv: cannot allocate memory");
    std::filesystem::remove(dir + "/fifo.csv");
  }
}

// A file large enough to be read in two parts at once is read in order
// when anything of the two-part read fails: no thread to be had, no read at
// an offset, no memory for the block, for a part's long lengths or for
// joining the parts' long lengths.
TEST_F(Faults, ALargeFileIsReadInOrderWhenTheTwoPartReadCannotBeHad) {
  SKIP_IF_STATIC();
  // Records of 4 bytes; of long quoted questions, packed with their lengths
  // in a list of their own by each part; and of short ones up to 4 MiB and
  // long quoted ones after, whose lengths only the second part keeps so,
  // and the parts once joined.
  const std::string question = "\"" + std::string(300, 'q') + "\"";
  std::string tiny, longs, shortThenLong;
  while (tiny.size() < (std::size_t{6} << 20)) tiny += "q,a\n";
  while (longs.size() < (std::size_t{6} << 20)) longs += question + ",a\n";
  while (shortThenLong.size() < (std::size_t{4} << 20)) shortThenLong += "q,a\n";
  while (shortThenLong.size() < (std::size_t{6} << 20)) shortThenLong += question + ",a\n";
  struct Case {
    const std::string& file;
    std::string fault;
  };
  const Case cases[] = {
      {tiny, "pthread_create:11,pthread_create:11:1"},  // neither the reads nor the parts get one
      {tiny, "pread64:5"},
      {tiny, "mmap:12"},             // the block of the file
      {longs, "mmap:12:1"},          // a part's long lengths
      {longs, "mremap:12"},          // a part's long lengths, growing
      {shortThenLong, "mmap:12:2"},  // the long lengths of the parts, joined
  };
  Invocation how = Quiz({"-timer", "0"});
  how.input = "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault + " on records of " + std::to_string(c.file.find('\n') + 1) + " bytes");
    Write("problems.csv", c.file);
    Result r = RunWithFaults(how, {"QUIZ_TEST_FAIL=" + c.fault});
    EXPECT_EQ(r.out, "Ready to start?\nYou got 0 questions right!\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// Only a 32-bit machine can be given a file larger than its address space:
// the program must say at once that it cannot hold it, and neither crash nor
// take a size that wrapped around.
TEST_F(Faults, AFileLargerThanTheAddressSpaceCannotBeHeld) {
  if (sizeof(void*) > 4) GTEST_SKIP() << "a 64-bit address space holds any file made here";
  std::filesystem::resize_file(dir + "/problems.csv", std::uintmax_t{5} << 30);  // sparse
  Invocation how = Quiz();
  how.input = "\n";
  how.timeoutMs = 10000;
  ExpectReport(e2e::Run(how), "", "Error reading CSV: read problems.csv: cannot allocate memory");
}

}  // namespace
