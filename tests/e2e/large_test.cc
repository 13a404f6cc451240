// Large runs, end to end: a gigabyte problem file and a quiz of a million
// questions. Slow under the sanitizers, so kept apart (label "large").

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "../../bench/generate.h"
#include "process.h"
#include "support/fatal_report.h"

namespace {

using e2e::Invocation;
using e2e::Result;
using test_support::FatalReport;

class Large : public e2e::InFolder {};

// A large file loads whole, in memory close to its own size.
TEST_F(Large, LoadsAGigabyteProblemFile) {
  std::string path = dir + "/large.csv";
  std::uint64_t records = 0;
  {
    std::ofstream f(path, std::ios::binary);
    records =
        bench::Generate(bench::Kind::Mixed, std::uint64_t{1} << 30, [&](std::string_view chunk) {
          f.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        });
  }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  Invocation how;
  how.cwd = dir;
  how.args = {"-file", "large.csv"};
  how.stdinFd = open("/dev/null", O_RDONLY);
  how.timeoutMs = 300000;
  Result r = e2e::Run(how);
  close(how.stdinFd);
  unlink(path.c_str());
  EXPECT_THAT(r.out, testing::StartsWith("Ready to start?Take "));
  EXPECT_THAT(r.err, testing::MatchesRegex(FatalReport("Error reading in answer EOF")));
  // The file, a few bytes a problem for their lengths, and the program itself.
  long budgetKiB =
      static_cast<long>((static_cast<std::uint64_t>(st.st_size) + 4 * records) / 1024) + 16 * 1024;
  EXPECT_LE(r.peakKiB, budgetKiB) << records << " problems";
}

TEST_F(Large, AMillionQuestionsAnsweredThroughAPipe) {
  std::string file, answers = "\n";
  for (int i = 0; i < 1000000; ++i) {
    file += std::to_string(i) + ",a" + std::to_string(i % 7) + "\n";
    answers += "a" + std::to_string(i % 3) + "\n";  // right when i % 7 == i % 3
  }
  std::ofstream(dir + "/million.csv") << file;
  Invocation how;
  how.cwd = dir;
  how.args = {"-file", "million.csv"};
  how.input = answers;
  how.timeoutMs = 300000;
  Result r = e2e::Run(how);
  int right = 0;
  for (int i = 0; i < 1000000; ++i) right += i % 7 == i % 3;
  EXPECT_THAT(
      r.out, testing::EndsWith("999999: You got " + std::to_string(right) + " questions right!\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
