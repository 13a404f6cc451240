// quiz-check where someone else names the files or writes into the folder
// checked: links swapped while it runs, names made to read as something
// else, FIFOs and devices among the problem files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "check_program.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;
using check_e2e::CheckProgram;
using e2e::Result;

class Hostile : public CheckProgram {
 protected:
  std::string Read(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs quiz-check with the paths a and b exchanged right before the call
  // of call that follows skip others.
  std::size_t Count(const std::string& folder) const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir + "/" + folder), fs::directory_iterator()));
  }
  Result CheckSwapping(std::vector<std::string> args, const std::string& call, int skip,
                       const std::string& a, const std::string& b) {
    e2e::Invocation how = CheckInvocation(std::move(args), "");
    how.env = {"QUIZ_TEST_SWAP=" + call + ":" + std::to_string(skip) + ":" + a + ":" + b,
               "LD_PRELOAD=" INJECT_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0"};
    return e2e::Run(how);
  }
};

// A table outside the folder reads as a problem file that --fix would mend
// (tabs between its fields): the folder's owner swaps a link, or a folder
// for a link, at every step of the walk, the check and the fix. Nothing
// outside the folder is ever written, or read.
TEST_F(Hostile, ALinkSwappedInWhileTheFolderIsFixedLeadsNowhereOutsideIt) {
  SKIP_IF_STATIC();
  const std::string victim = "secret\tanswer\n";
  struct Swap {
    std::string what, a, b;
  };
  const Swap swaps[] = {
      {"the file for a link out", "quizzes/inner/evil", "quizzes/inner/real.csv"},
      {"its folder for a link out", "quizzes/evil-folder", "quizzes/inner"},
      {"the link to it for a link out", "quizzes/inner/evil", "quizzes/b.csv"},
  };
  const std::string calls[] = {"openat", "fstat", "fstatat", "faccessat", "pread64", "renameat"};
  for (const Swap& swap : swaps) {
    for (const std::string& call : calls) {
      for (int skip = 0; skip < 12; ++skip) {
        SCOPED_TRACE(swap.what + ", before " + call + " " + std::to_string(skip));
        fs::remove_all(dir + "/quizzes");
        fs::remove_all(dir + "/outside");
        fs::create_directories(dir + "/quizzes/inner");
        fs::create_directories(dir + "/outside");
        Write("outside/victim.tsv", victim);
        Write("quizzes/inner/real.csv", "q\ta\n");
        fs::create_symlink("inner/real.csv", dir + "/quizzes/b.csv");
        fs::create_symlink("../../outside/victim.tsv", dir + "/quizzes/inner/evil");
        fs::create_directory_symlink("../outside", dir + "/quizzes/evil-folder");
        struct stat before {};
        ASSERT_EQ(stat((dir + "/outside/victim.tsv").c_str(), &before), 0);
        for (const char* mode : {"--fix", "--diff"}) {
          Result r = CheckSwapping({mode, "quizzes"}, call, skip, swap.a, swap.b);
          EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
          EXPECT_LT(r.status, 3);
        }
        struct stat after {};
        ASSERT_EQ(stat((dir + "/outside/victim.tsv").c_str(), &after), 0);
        EXPECT_EQ(Read("outside/victim.tsv"), victim);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(Count("outside"), 1U);
      }
    }
  }
}

// A name of the folder made to carry a hunk for another file: the diff's
// header quotes it, and both patch and git apply mend that file alone, with
// the bytes --fix writes; names with blanks, quotes, backslashes and bytes
// that are not UTF-8 too.
TEST_F(Hostile, ADiffAppliesToTheFileItNamesAndNoOther) {
  Write("Makefile", "all:\n");
  const std::string names[] = {
      "x\n--- Makefile\n+++ Makefile\n@@ -1 +1 @@\n-all:\n+all: owned\n.csv",
      " lead.csv",
      "tab\there.csv",
      "say \"hi\" \\ there.csv",
      "caf\xE9.csv",
      "\x1B[2Jclear.csv",
  };
  for (const char* tool : {"/usr/bin/patch", "/usr/bin/git"}) {
    // The diff of the folder, applied by the tool; its run.
    auto diffApplied = [&] {
      Result diff = Check({"--diff", "quizzes"});
      EXPECT_EQ(diff.status, 1) << diff.err;
      Write("fixes.diff", diff.out);
      e2e::Invocation apply;
      apply.program = tool;
      apply.args = std::string(tool).ends_with("git")
                       ? std::vector<std::string>{"apply", "-p0", "fixes.diff"}
                       : std::vector<std::string>{"-p0", "-s", "-i", "fixes.diff"};
      apply.cwd = dir;
      Result applied = e2e::Run(apply);
      EXPECT_EQ(applied.status, 0) << applied.out << applied.err << diff.out;
      return diff;
    };
    for (const std::string& name : names) {
      SCOPED_TRACE(std::string(tool) + " " + testing::PrintToString(name));
      fs::remove_all(dir + "/quizzes");
      fs::create_directories(dir + "/quizzes");
      Write("quizzes/" + name, "q;a\nr;b\n");
      diffApplied();
      EXPECT_EQ(Read("Makefile"), "all:\n");
      EXPECT_EQ(Read("quizzes/" + name), "q,a\nr,b\n");
      EXPECT_EQ(Count("quizzes"), 1U);
    }
    // Through a link in the folder: the diff names the file it leads to,
    // which the tool mends, and the link stays.
    fs::remove_all(dir + "/quizzes");
    fs::create_directories(dir + "/quizzes/inner");
    Write("quizzes/inner/real.csv", "q;a\nr;b\n");
    fs::create_symlink("inner/real.csv", dir + "/quizzes/b.csv");
    EXPECT_TRUE(diffApplied().out.starts_with("--- quizzes/inner/real.csv\n"));
    EXPECT_EQ(Read("quizzes/inner/real.csv"), "q,a\nr,b\n");
    EXPECT_TRUE(fs::is_symlink(dir + "/quizzes/b.csv"));
  }
}

// Met in a folder, what is no regular file is not read: a FIFO would wait
// for ever, a device give bytes without end. It is noted, and the other
// files are checked; named, a FIFO is read as the stream it is.
TEST_F(Hostile, AFifoOrADeviceInAFolderIsNotedAndNotRead) {
  fs::create_directories(dir + "/quizzes");
  Write("quizzes/a.csv", "q,\n");
  ASSERT_EQ(mkfifo((dir + "/quizzes/fifo.csv").c_str(), 0600), 0);
  bool device = mknod((dir + "/quizzes/zero.csv").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
  Write("quizzes/UPPER.CSV", "q,a\nq,b\n");
  std::string notes =
      "quizzes/fifo.csv: note: not read: it is a FIFO, not a regular file [unreadable]\n";
  std::string zero = device ? "quizzes/zero.csv: note: not read: it is a character device, not a "
                              "regular file [unreadable]\n"
                            : "";
  Result r = Check({"quizzes"});
  EXPECT_EQ(r.out,
            "quizzes/UPPER.CSV:2:1: warning: the same question is asked on line 1 "
            "[repeated-question]\nquizzes/UPPER.CSV: 2 problems, 0 errors, 1 warning\n"
            "quizzes/a.csv:1:3: warning: the answer is empty: no typed answer can match it "
            "[empty-answer]\nquizzes/a.csv: 1 problem, 0 errors, 1 warning\n" +
                notes + zero);
  EXPECT_EQ(r.status, 1);

  Result fixed = Check({"--fix", "--quiet", "quizzes"});
  EXPECT_EQ(fixed.status, 1);
  EXPECT_NE(fixed.out.find(notes), std::string::npos) << fixed.out;
  Result diff = Check({"--diff", "quizzes"});
  EXPECT_EQ(diff.out, "");
  EXPECT_EQ(diff.err, "quiz-check: quizzes/fifo.csv: not read: it is a FIFO, not a regular file\n" +
                          std::string(device ? "quiz-check: quizzes/zero.csv: not read: it is a "
                                               "character device, not a regular file\n"
                                             : ""));
  EXPECT_EQ(diff.status, 0);

  // A note fails nothing: a folder of a clean file and a FIFO passes.
  fs::create_directories(dir + "/calm");
  Write("calm/a.csv", "q,a\n");
  ASSERT_EQ(mkfifo((dir + "/calm/fifo.csv").c_str(), 0600), 0);
  EXPECT_EQ(Check({"calm"}).status, 0);
}

// A folder with no problem file in it is a warning, as an empty file is: a
// job pointed at the wrong folder does not pass unseen. Ignoring the rule
// lets it pass.
TEST_F(Hostile, AFolderOfNoProblemFilesIsAWarning) {
  fs::create_directories(dir + "/empty/deeper");
  Write("empty/notes.txt", "q,a\n");
  Result r = Check({"empty"});
  EXPECT_EQ(r.out,
            "empty: warning: the folder holds no problem file (*.csv) to check [no-problems]\n"
            "empty: 0 problems, 0 errors, 1 warning\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Check({"--ignore", "no-problems", "empty"}).status, 0);
  Result diff = Check({"--diff", "empty"});
  EXPECT_EQ(diff.err, "quiz-check: empty: the folder holds no problem file (*.csv) to check\n");
  EXPECT_EQ(diff.status, 0);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers' own memory is out of reach of a limit on the address
// space: these run in the plain builds.

// A record's memory is its bytes, not its fields: ten million fields take
// a few MiB. And where memory runs out (a question longer than the memory
// the check may have), the check ends with that failure, status 2, in each
// mode and through a pipe: never an abort.
TEST_F(Hostile, MemoryIsBoundedByBytesAndItsEndIsReported) {
  Write("wide.csv", "q,a" + std::string(10000000, ',') + "\n");
  Result wide = Check({"--quiet", "wide.csv"});
  EXPECT_EQ(wide.status, 1) << wide.out;
  EXPECT_LT(wide.peakKiB, 64 * 1024);

#if defined(QUIZ_EMULATED)
  GTEST_SKIP() << "under emulation the limit is the emulator's, which it cannot start within";
#endif
  Write("long.csv", std::string(std::size_t{200} << 20, 'q') + ",a\nq,b\n");
  auto limited = [&](const std::string& command) {
    e2e::Invocation how;
    how.program = "/bin/sh";
    how.args = {"-c", "ulimit -v 250000 && " + command};
    how.cwd = dir;
    how.timeoutMs = 60000;
    return e2e::Run(how);
  };
  const std::string program = e2e::CheckProgram();
  const std::string unreadable =
      "long.csv: error: read long.csv: cannot allocate memory [unreadable]\n";
  Result checked = limited("exec " + program + " --quiet long.csv");
  EXPECT_EQ(checked.out, unreadable);
  EXPECT_EQ(checked.status, 2);
  Result piped = limited("cat long.csv | " + program + " --quiet --stdin-filename long.csv -");
  EXPECT_EQ(piped.out, "long.csv: error: read /dev/stdin: cannot allocate memory [unreadable]\n");
  EXPECT_EQ(piped.status, 2);
  Result fixed = limited("exec " + program + " --quiet --fix long.csv");
  EXPECT_EQ(fixed.out,
            "long.csv: error: the fixes are not written, and the file is left as it was: read "
            "long.csv: cannot allocate memory [fix-failed]\n" +
                unreadable);
  EXPECT_EQ(fixed.status, 2);
  Result diff = limited("exec " + program + " --diff long.csv");
  EXPECT_EQ(diff.err, "quiz-check: read long.csv: cannot allocate memory\n");
  EXPECT_EQ(diff.status, 2);
  EXPECT_EQ(Count("."), 3U);  // problems.csv, wide.csv and long.csv alone
}
#endif

}  // namespace
