// quiz-check on every core: the files of a command line are checked at once,
// and reported exactly as one after another on one core would be.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "check_program.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;
using e2e::Result;

// A tree of many small files, most with findings and some with faults, one
// larger than a thread of the pool holds, beside what is no regular file, a
// link and a file named as well as found.
class Cores : public check_e2e::CheckProgram {
 protected:
  void SetUp() override {
    CheckProgram::SetUp();
    for (const char* folder : {"tree/a", "tree/b/deep", "tree/c"})
      fs::create_directories(dir + "/" + folder);
    for (int i = 0; i < 300; ++i) {
      std::string n = std::to_string(i);
      std::string folder = i % 3 == 0 ? "tree/a/" : i % 3 == 1 ? "tree/b/deep/" : "tree/c/";
      std::string content;
      switch (i % 5) {
        case 0: content = "q" + n + ",a\n"; break;                // clean
        case 1: content = "q" + n + ",a\nq" + n + ",b\n"; break;  // a repeat
        case 2:
          content = "question,answer\n q" + n + ", two words\nq" + n + ", ten\n";
          break;                                      // traps, a fix
        case 3: content = "q" + n + ",\"a\n"; break;  // a fault
        case 4: content = "q" + n + ";a\n"; break;    // another separator
      }
      Write(folder + "f" + n + (i % 7 == 0 ? ".CSV" : ".csv"), content);
    }
    std::string large;
    for (int i = 0; large.size() <= (std::size_t{3} << 19); ++i) {
      large += "question number " + std::to_string(i) + ",answer\n";
    }
    large += "question number 7, answer\n";
    Write("tree/b/large.csv", large);
    // Small, but with more findings than a thread of the pool holds.
    std::string repeats;
    for (int i = 0; i < 3000; ++i) repeats += "the same question,a\n";
    Write("tree/a/repeats.csv", repeats);
    ASSERT_EQ(mkfifo((dir + "/tree/c/pipe.csv").c_str(), 0600), 0);
    fs::create_symlink("../a/f0.CSV", dir + "/tree/c/link.csv");
    Write("named.csv", "5+5,10\n5+5,ten\n");
  }

  // quiz-check on the first processor alone.
  Result CheckOnOneCore(const std::vector<std::string>& args, const std::string& input = "") {
    e2e::Invocation one = CheckInvocation(args, input);
    one.args.insert(one.args.begin(), {"-c", "0", one.program});
    one.program = "/usr/bin/taskset";
    return e2e::Run(one);
  }

  // The same run on every core and on one: byte for byte the same.
  void ExpectSameOnOneCore(const std::vector<std::string>& args, const std::string& input = "") {
    Result all = Check(args, input);
    Result alone = CheckOnOneCore(args, input);
    EXPECT_EQ(all.status, alone.status);
    EXPECT_EQ(all.err, alone.err);
    EXPECT_TRUE(all.out == alone.out) << all.out.size() << " bytes against " << alone.out.size();
  }
};

TEST_F(Cores, ManyFilesAreReportedInOrderAsOnOneCore) {
  // Named twice, a folder twice, a file named that the folder holds,
  // standard input among them, a file that is not there.
  const std::vector<std::string> files = {"tree", "named.csv",   "-",     "tree/a/f3.csv",
                                          "tree", "missing.csv", "tree/c"};
  const std::string input = "1+1,2\n1+1,3\n";
  for (const char* format : {"text", "json", "sarif", "github"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> args = {"--format", format};
    args.insert(args.end(), files.begin(), files.end());
    ExpectSameOnOneCore(args, input);
  }
  std::vector<std::string> args = {"--quiet", "--column-unit", "byte", "--fail-on", "error"};
  args.insert(args.end(), files.begin(), files.end());
  ExpectSameOnOneCore(args, input);
}

// A baseline is read, and written, in the order of the files as one core
// would: what it keeps back, what is stale and what it records.
TEST_F(Cores, ABaselineIsKeptAndWrittenAsOnOneCore) {
  ASSERT_EQ(Check({"--write-baseline", "kept.json", "tree"}).status, 2);
  Write("tree/b/deep/f1.csv", "q1,a\n");                           // a kept warning gone: stale
  Write("tree/c/f2.csv", "question,answer\n q2,a b\nx,y\nx,z\n");  // new ones beside those kept
  ExpectSameOnOneCore({"--baseline", "kept.json", "tree"});
  ExpectSameOnOneCore({"--format", "sarif", "--baseline", "kept.json", "tree"});

  ASSERT_EQ(Check({"--write-baseline", "all.json", "tree"}).status, 2);
  ASSERT_EQ(CheckOnOneCore({"--write-baseline", "one.json", "tree"}).status, 2);
  std::ifstream all(dir + "/all.json"), alone(dir + "/one.json");
  std::string a((std::istreambuf_iterator<char>(all)), {}),
      b((std::istreambuf_iterator<char>(alone)), {});
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

// A low limit of open files is not run out of: the threads are as many as
// it leaves room for, and the folders of a wide tree are opened as they are
// walked, not all at once.
TEST_F(Cores, ALowLimitOfOpenFilesIsNotRunOutOf) {
  for (int i = 0; i < 40; ++i) {
    std::string folder = "wide/w" + std::to_string(i);
    fs::create_directories(dir + "/" + folder);
    Write(folder + "/f.csv", "q" + std::to_string(i) + ",a\nq" + std::to_string(i) + ",b\n");
  }
  Result unlimited = Check({"wide", "tree"});
  e2e::Invocation limited =
      CheckInvocation({"-c", "ulimit -n 20 && exec \"$0\" wide tree", e2e::CheckProgram()}, "");
  limited.program = "/bin/sh";
  Result r = e2e::Run(limited);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, unlimited.status);
  EXPECT_TRUE(r.out == unlimited.out) << r.out.substr(0, 400);
  EXPECT_EQ(unlimited.out.find("too many open files"), std::string::npos);
}

}  // namespace
