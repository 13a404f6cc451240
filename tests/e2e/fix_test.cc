// quiz-check --fix and --diff from end to end: what they write, what they
// leave, and a fix that fails at each step.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check_program.h"
#include "process.h"

namespace {

using check_e2e::CheckProgram;
using e2e::Result;

// Runs quiz-check with --fix or --diff on sample files and compares its report, its exit status
// and the bytes left on disk. SetUp writes two files that can be mended, one with nothing to mend
// and one the quiz refuses; the constants hold their text before and after. Check runs the program
// undisturbed, while CheckWithFault makes a chosen system call fail. Afterwards Read shows whether
// a file changed, and Names whether anything was left beside it. A fix changes the samples, so a
// test that needs the unmended text again must write it anew.
class FixProgram : public CheckProgram {
 protected:
  void SetUp() override {
    CheckProgram::SetUp();
    Write("bom.csv", Bom);
    Write("semi.csv", Semi);
    Write("clean.csv", Clean);
    Write("refused.csv", Refused);
    // A mode with no access for group or others lets a test see that the mended file keeps it.
    chmod((dir + "/bom.csv").c_str(), 0600);
  }

  // Binary mode keeps carriage returns and the byte-order mark as they are. A file that cannot be
  // opened reads as empty text.
  std::string Read(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Sorted, because a directory is listed in no set order. Names that start with a dot are
  // included, so a temporary file left behind by a fix would show up.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Three things to mend: the byte-order mark, the blank before 10 and the blank after 56. The
  // quotes and the one carriage return must survive.
  const std::string Bom = "\xEF\xBB\xBF\"5+5\", 10\n7*8,\"56 \"\r\n1+1,2\n";
  const std::string BomFixed = "\"5+5\",10\n7*8,\"56\"\r\n1+1,2\n";
  const std::string Semi = "Question;Answer\n\"Capital of Peru?\"; Lima\n\"Say \"\"a;b\"\"\";ab\n";
  // Quotes go where the field no longer needs them, as around the capital's question, and stay
  // where doubled quotes stand inside. The semicolon within that field is text, not a separator,
  // and is kept.
  const std::string SemiFixed = "Question,Answer\nCapital of Peru?,Lima\n\"Say \"\"a;b\"\"\",ab\n";
  const std::string Clean = "2+2,4\n";
  // The blank before a could be mended, but the bare quote on the second line makes the quiz
  // refuse the file, so --fix leaves both.
  const std::string Refused = "q, a\nr \"x\",b\n";
  // The folder's own sample file beside them.
  const std::vector<std::string> AllNames = {"bom.csv", "clean.csv", "problems.csv", "refused.csv",
                                             "semi.csv"};
};

const std::string Titles =
    "semi.csv:1:1: warning: the first record reads as the titles of columns, not as a problem: "
    "the quiz asks it as its first question [titles-row]\n";
// The position counts columns from 1 and the quoted message from 0, so the same quote is at 3 in
// one and at 2 in the other.
const std::string RefusedReport =
    "refused.csv:2:3: error: parse error on line 2, column 2: bare \" in non-quoted-field "
    "[bare-quote]\nrefused.csv: 1 error, 1 warning; the quiz refuses the file (1 problem read "
    "before the error)\n";

TEST_F(FixProgram, FixesInPlaceAndReportsOnlyWhatIsLeft) {
  Result r = Check({"--fix", "bom.csv", "semi.csv", "clean.csv", "refused.csv"});
  EXPECT_EQ(r.out, Titles + "semi.csv: 3 problems, 0 errors, 1 warning\n" +
                       "refused.csv:1:3: warning: the answer starts with a blank, which typed "
                       "answers lose: no typed answer can match it [answer-leading-blank]\n" +
                       RefusedReport);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Read("bom.csv"), BomFixed);
  EXPECT_EQ(Read("semi.csv"), SemiFixed);
  EXPECT_EQ(Read("clean.csv"), Clean);
  EXPECT_EQ(Read("refused.csv"), Refused);  // the quiz refuses it: nothing is mended
  struct stat st {};
  ASSERT_EQ(stat((dir + "/bom.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600U);
  EXPECT_EQ(Names(), AllNames);

  // The quiz asks the mended file's questions, and takes its answers.
  e2e::Invocation quiz;
  quiz.args = {"-file", "semi.csv"};
  quiz.cwd = dir;
  quiz.input = "\nAnswer\nLima\nab\n";
  EXPECT_EQ(e2e::Run(quiz).out,
            "Ready to start?Question: Capital of Peru?: Say \"a;b\": You got 3 questions right!\n");

  // A file that cannot be opened is reported as the check reports it.
  Result missing = Check({"--fix", "missing.csv"});
  EXPECT_EQ(missing.out,
            "missing.csv: error: open missing.csv: no such file or directory [unreadable]\n"
            "missing.csv: 1 error, 0 warnings; the quiz refuses the file (0 problems read before "
            "the error)\n");
  EXPECT_EQ(missing.status, 2);

  // A warning ignored is not mended either.
  Write("ignored.csv", "\xEF\xBB\xBFq, a\n");
  EXPECT_EQ(Check({"--fix", "--ignore", "byte-order-mark", "ignored.csv"}).out, "");
  EXPECT_EQ(Read("ignored.csv"), "\xEF\xBB\xBFq,a\n");
  EXPECT_EQ(Check({"--diff", "--select", "answer-words", "ignored.csv"}).out, "");
  std::filesystem::remove(dir + "/ignored.csv");

  // Mended, a file needs no more: --fix with nothing to do changes nothing,
  // not even the file's inode.
  ASSERT_EQ(stat((dir + "/bom.csv").c_str(), &st), 0);
  ino_t mended = st.st_ino;
  EXPECT_EQ(Check({"--fix", "bom.csv"}).status, 0);
  ASSERT_EQ(stat((dir + "/bom.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, mended);
  EXPECT_EQ(Check({"--diff", "bom.csv", "semi.csv"}).out, "");
}

TEST_F(FixProgram, ShowsWhatItWouldFixAsADiffThatApplies) {
  Result r = Check({"--diff", "bom.csv", "semi.csv", "clean.csv", "refused.csv"});
  EXPECT_EQ(r.out,
            "--- bom.csv\n+++ bom.csv\n@@ -1,3 +1,3 @@\n-\xEF\xBB\xBF\"5+5\", 10\n"
            "-7*8,\"56 \"\r\n+\"5+5\",10\n+7*8,\"56\"\r\n 1+1,2\n"
            "--- semi.csv\n+++ semi.csv\n@@ -1,3 +1,3 @@\n-Question;Answer\n"
            "-\"Capital of Peru?\"; Lima\n-\"Say \"\"a;b\"\"\";ab\n+Question,Answer\n"
            "+Capital of Peru?,Lima\n+\"Say \"\"a;b\"\"\",ab\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read("bom.csv"), Bom);
  EXPECT_EQ(Read("semi.csv"), Semi);
  EXPECT_EQ(Names(), AllNames);

  // Applied, the diff writes what --fix does.
  Write("fixes.diff", r.out);
  e2e::Invocation apply;
  apply.program = "/usr/bin/git";
  apply.args = {"apply", "-p0", "fixes.diff"};
  apply.cwd = dir;
  Result applied = e2e::Run(apply);
  EXPECT_EQ(applied.err, "");
  EXPECT_EQ(Read("bom.csv"), BomFixed);
  EXPECT_EQ(Read("semi.csv"), SemiFixed);

  // A folder named as "." gives names that both tools take as they stand.
  for (const char* tool : {"/usr/bin/git", "/usr/bin/patch"}) {
    Write("bom.csv", Bom);
    Write("semi.csv", Semi);
    Result dot = Check({"--diff", "."});
    EXPECT_THAT(dot.out, testing::HasSubstr("--- bom.csv\n+++ bom.csv\n")) << tool;
    EXPECT_THAT(dot.out, testing::HasSubstr("--- semi.csv\n+++ semi.csv\n")) << tool;
    Write("fixes.diff", dot.out);
    apply.program = tool;
    apply.args = std::string(tool).ends_with("git")
                     ? std::vector<std::string>{"apply", "-p0", "fixes.diff"}
                     : std::vector<std::string>{"-p0", "-s", "-i", "fixes.diff"};
    Result dotApplied = e2e::Run(apply);
    EXPECT_EQ(dotApplied.status, 0) << tool << dotApplied.out << dotApplied.err;
    EXPECT_EQ(Read("bom.csv"), BomFixed) << tool;
    EXPECT_EQ(Read("semi.csv"), SemiFixed) << tool;
  }
  std::filesystem::remove(dir + "/fixes.diff");

  // Standard input, under the name given; nothing to mend, nothing shown.
  EXPECT_EQ(Check({"--diff", "--stdin-filename", "f.csv", "-"}, "q, a\n").out,
            "--- f.csv\n+++ f.csv\n@@ -1 +1 @@\n-q, a\n+q,a\n");
  Result clean = Check({"--diff", "-"}, Clean);
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.status, 0);

  Write("bom.csv", Bom);
  Result missing = Check({"--diff", "missing.csv", "bom.csv"});
  EXPECT_EQ(missing.err, "quiz-check: open missing.csv: no such file or directory\n");
  EXPECT_TRUE(missing.out.starts_with("--- bom.csv\n"));
  EXPECT_EQ(missing.status, 2);
}

TEST_F(FixProgram, RefusesWhatItCannotRewriteBeforeChangingAnything) {
  mkfifo((dir + "/fifo.csv").c_str(), 0600);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // A file that could be mended comes first in each case: finding it unchanged proves that the
  // whole list is checked before any rewriting.
  const Case cases[] = {
      {{"--fix", "bom.csv", "-"},
       "quiz-check: --fix cannot rewrite standard input: --diff shows what it would change\n"},
      {{"--fix", "bom.csv", "fifo.csv"},
       "quiz-check: --fix rewrites regular files only, and fifo.csv is not one\n"},
      {{"--fix", "bom.csv", "/dev/null"},
       "quiz-check: --fix rewrites regular files only, and /dev/null is not one\n"},
  };
  for (const Case& c : cases) {
    Result r = Check(c.args);
    EXPECT_EQ(r.err, c.err + "usage: quiz-check [OPTION]... [--] FILE...\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Read("bom.csv"), Bom);
  }
}

// The mended file is the old one's in all but its text: its access control
// list, its owner and group, its set-group-ID bit. A user who may write to
// the file but not give it away keeps its group, and is told that the owner
// could not be kept.
TEST_F(FixProgram, KeepsTheAccessControlListTheOwnerAndTheGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
#if defined(QUIZ_PORTABLE)
  GTEST_SKIP() << "the plain POSIX path keeps no access control list";
#endif
  auto run = [&](const std::string& program, std::vector<std::string> args) {
    e2e::Invocation how;
    how.program = program;
    how.args = std::move(args);
    how.cwd = dir;
    return e2e::Run(how);
  };
  const std::string path = dir + "/semi.csv";
  ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod(path.c_str(), 02664), 0);
  Result set = run("/usr/bin/setfacl", {"-m", "u:4321:rw,g:8765:r", "semi.csv"});
  ASSERT_EQ(set.status, 0) << set.err;
  const std::string acl = run("/usr/bin/getfacl", {"-cn", "semi.csv"}).out;
  ASSERT_NE(acl.find("user:4321:rw-"), std::string::npos) << acl;
  Result r = Check({"--fix", "--quiet", "semi.csv"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Read("semi.csv"), SemiFixed);
  EXPECT_EQ(run("/usr/bin/getfacl", {"-cn", "semi.csv"}).out, acl);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234U);
  EXPECT_EQ(st.st_gid, 5678U);
  EXPECT_EQ(st.st_mode & 07777, 02664U);

  // A member of the group, in a folder the group may write to.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  Write("semi.csv", Semi);
  ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod(path.c_str(), 0664), 0);
  Result member = run("/usr/bin/setpriv", {"--reuid=4321", "--regid=5678", "--clear-groups",
                                           e2e::CheckProgram(), "--fix", "--quiet", "semi.csv"});
  EXPECT_EQ(member.out,
            "semi.csv: note: the fixes are written, but its owner (user 1234) could not be kept: "
            "operation not permitted: the file is now yours [fix-failed]\n"
            "semi.csv:1:1: warning: the first record reads as the titles of columns, not as a "
            "problem: the quiz asks it as its first question [titles-row]\n");
  EXPECT_EQ(Read("semi.csv"), SemiFixed);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321U);
  EXPECT_EQ(st.st_gid, 5678U);
  EXPECT_EQ(st.st_mode & 07777, 0664U);
}

// A file no one may write to is refused, as other tools that rewrite files
// do, whoever asks.
TEST_F(FixProgram, RefusesAReadOnlyFile) {
  ASSERT_EQ(chmod((dir + "/semi.csv").c_str(), 0444), 0);
  Result r = Check({"--fix", "--quiet", "semi.csv"});
  EXPECT_TRUE(
      r.out.starts_with("semi.csv: error: the fixes are not written, and the file is left "
                        "as it was: semi.csv is read-only: its permissions do not let it "
                        "be written [fix-failed]\n"))
      << r.out;
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Read("semi.csv"), Semi);
}

// Each system call of a fix fails in turn, at each of its calls: the file is
// mended whole or left byte for byte as it was, nothing is left beside it,
// and a failure is told with its step's text; a file left as it was fails
// the check.
TEST_F(FixProgram, ASystemCallThatFailsLeavesTheFileMendedWholeOrAsItWas) {
  SKIP_IF_STATIC();
  // An extended attribute, so that copying it is among the steps.
  auto fresh = [&] {
    Write("bom.csv", Bom);
    (void)setxattr((dir + "/bom.csv").c_str(), "user.origin", "x", 1, 0);
  };
  fresh();
  const Result clean = Check({"--fix", "bom.csv"});
  ASSERT_EQ(Read("bom.csv"), BomFixed);
  const std::string calls[] = {"openat",    "fstat",     "fstatat",      "faccessat", "read",
                               "pread64",   "lseek",     "write",        "fchown",    "flistxattr",
                               "fgetxattr", "fsetxattr", "fremovexattr", "fchmod",    "fsync",
                               "close",     "renameat"};
  for (const std::string& call : calls) {
    for (int skip = 0;; ++skip) {
      SCOPED_TRACE(call + " after " + std::to_string(skip));
      fresh();
      Result r = CheckWithFault({"--fix", "bom.csv"}, call + ":5:" + std::to_string(skip));
      std::string now = Read("bom.csv");
      EXPECT_EQ(Names(), AllNames);
      if (now == BomFixed && r.out == clean.out && r.err == clean.err) break;  // not reached
      EXPECT_NE((r.out + r.err).find("input/output error"), std::string::npos) << r.out << r.err;
      if (now != BomFixed) {
        EXPECT_EQ(now, Bom);
        EXPECT_EQ(r.status, 2);
      }
      ASSERT_LT(skip, 40);
    }
  }

  // What cannot be removed after a failure is said.
  fresh();
  Result left = CheckWithFault({"--fix", "./bom.csv"}, "fsync:5,unlinkat:5");
  EXPECT_EQ(Read("bom.csv"), Bom);
  EXPECT_NE(left.out.find(": fsync ./.bom.csv."), std::string::npos) << left.out;
  EXPECT_NE(left.out.find("; the new file is left beside it: unlink ./.bom.csv."),
            std::string::npos)
      << left.out;
  EXPECT_EQ(left.status, 2);
}

// A read that fails anywhere in a fix leaves the file mended whole or as it
// was, and says which.
TEST_F(FixProgram, AReadThatFailsLeavesTheFileWholeOrAsItWas) {
  SKIP_IF_STATIC();
  bool failedInTheWriting = false;
  for (int goodReads = 0; goodReads < 10; ++goodReads) {
    SCOPED_TRACE(goodReads);
    Write("bom.csv", Bom);
    Result r = CheckWithFault({"--fix", "bom.csv"}, "pread64:5:" + std::to_string(goodReads));
    std::string now = Read("bom.csv");
    if (now == BomFixed) continue;
    EXPECT_EQ(now, Bom);
    EXPECT_NE(r.out.find("read bom.csv: input/output error"), std::string::npos) << r.out;
    failedInTheWriting = failedInTheWriting || r.out.find("[fix-failed]") != std::string::npos;
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Names(), AllNames);
  }
  EXPECT_TRUE(failedInTheWriting);
}

// A named stream that cannot be read at offsets, such as a pipe, is read whole
// first.
TEST_F(FixProgram, ShowsTheFixesOfAPipeNamedAsAFile) {
  Result r = Check({"--diff", "/dev/stdin"}, "q, a\n");
  EXPECT_EQ(r.out, "--- /dev/stdin\n+++ /dev/stdin\n@@ -1 +1 @@\n-q, a\n+q,a\n");
  EXPECT_EQ(r.status, 1);
}

// On a terminal, a file's escape sequences are shown, not obeyed; through a
// pipe, the diff is the file's bytes, as patch needs them.
TEST_F(FixProgram, ShowsTheControlCharactersOfADiffOnATerminal) {
  Write("esc.csv", "\x1B[2Jq\t\x07\xC2\x9B\xC2\x80\xC2\x9F\xC2\xA0\x7F\xC2Z, a\n");
  e2e::Terminal t({"--diff", "esc.csv"}, dir, "", e2e::CheckProgram());
  Result r = t.Finish();
  EXPECT_TRUE(r.out.starts_with("--- esc.csv\r\n+++ esc.csv\r\n")) << r.out;
  EXPECT_NE(r.out.find("-\\x1b[2Jq\t\\x07\\u009b\\u0080\\u009f\xC2\xA0\\x7f\xC2Z, a"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
  EXPECT_NE(Check({"--diff", "esc.csv"})
                .out.find("-\x1B[2Jq\t\x07\xC2\x9B\xC2\x80\xC2\x9F\xC2\xA0\x7F\xC2Z, a\n"),
            std::string::npos);
}

// A file named by a link to it (/dev/stdin, here) is mended, and what is
// checked after is what the fix wrote, not the file as it was opened.
TEST_F(FixProgram, ChecksWhatItWroteWhenTheFileWasNamedThroughALink) {
  e2e::Invocation how = CheckInvocation({}, "");
  how.program = "/bin/sh";
  how.args = {"-c", "exec \"$0\" --fix /dev/stdin < bom.csv", e2e::CheckProgram()};
  Result r = e2e::Run(how);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Read("bom.csv"), BomFixed);
}

// A diff that cannot be written ends the run at once: nothing after it could
// be written either.
TEST_F(FixProgram, StopsWhereTheDiffCannotBeWritten) {
  e2e::Invocation how = CheckInvocation({}, "");
  how.program = "/bin/sh";
  how.args = {"-c",      "exec \"$0\" \"$@\" > /dev/full", e2e::CheckProgram(), "--diff", "bom.csv",
              "semi.csv"};
  Result r = e2e::Run(how);
  EXPECT_EQ(r.err, "quiz-check: write /dev/stdout: no space left on device\n");
  EXPECT_EQ(r.status, 2);
}

TEST_F(FixProgram, ShowsNoFixesOfAStreamThatCannotBeRead) {
  SKIP_IF_STATIC();

  e2e::Invocation cut = CheckInvocation({"--diff", "-"}, "q, a\nr,b\n");
  cut.env = {"QUIZ_TEST_STDIN_BYTES=4", "LD_PRELOAD=" INJECT_LIBRARY,
             "ASAN_OPTIONS=verify_asan_link_order=0"};
  Result failed = e2e::Run(cut);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "quiz-check: read /dev/stdin: input/output error\n");
  EXPECT_EQ(failed.status, 2);

  // A file read at offsets fails there, at each of its reads in turn: in the
  // look for mends, or while the diff is written, which stops there.
  const Result whole = Check({"--diff", "bom.csv"});
  for (int skip = 0;; ++skip) {
    SCOPED_TRACE(skip);
    Result file = CheckWithFault({"--diff", "bom.csv"}, "pread64:5:" + std::to_string(skip));
    if (file.out == whole.out && file.status == 1) break;
    EXPECT_TRUE(whole.out.starts_with(file.out)) << file.out;
    EXPECT_EQ(file.err, "quiz-check: read bom.csv: input/output error\n");
    EXPECT_EQ(file.status, 2);
    ASSERT_LT(skip, 20);
  }
}

}  // namespace
