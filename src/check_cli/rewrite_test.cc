/*
 * Runs cli::DiffFile on a real file in a scratch folder and checks the diff, the status and the
 * messages it leaves. The fixture writes the file and has the list find it before a test body
 * starts, so a test can change the file afterwards and see what becomes of an entry that no longer
 * matches the disk.
 */
#include "check_cli/rewrite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/scratch_folder.h"
#include "support/streams.h"

namespace {

namespace fs = std::filesystem;

class Rewrite : public test_support::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    fs::create_directories(dir / "q");
    // The stream is a temporary, closed at the end of this statement, so the bytes are written
    // before the list looks.
    std::ofstream(dir / "q" / "a.csv", std::ios::binary) << "q, a\n";
    list.Add((dir / "q").string());
    ASSERT_EQ(list.Files().size(), 1U);
  }
  cli::FileList list;
};

// Written out whole; a writer that fails stops it, and says so.
TEST_F(Rewrite, ShowsTheFixesOfAFileAndStopsWhereTheyCannotBeWritten) {
  test_support::StringWriter out, err;
  cli::Diffed diffed = cli::DiffFile(list.Files()[0], "a.csv", {}, out, err, false);
  EXPECT_EQ(diffed.status, 1);
  EXPECT_FALSE(diffed.outputFailed);
  EXPECT_EQ(out.Text(), "--- a.csv\n+++ a.csv\n@@ -1 +1 @@\n-q, a\n+q,a\n");
  EXPECT_EQ(err.Text(), "");

  test_support::StringWriter full("write /dev/stdout: no space left on device");
  test_support::StringWriter said;
  // The same fix as above, so there is a diff to write and the failure shows.
  diffed = cli::DiffFile(list.Files()[0], "a.csv", {}, full, said, false);
  EXPECT_EQ(diffed.status, 2);
  EXPECT_TRUE(diffed.outputFailed);
  EXPECT_EQ(said.Text(), "quiz-check: write /dev/stdout: no space left on device\n");
}

// A file the walk found, swapped for a FIFO since: noted, and not read.
TEST_F(Rewrite, ShowsNothingOfAFileThatIsNoLongerRegular) {
  fs::remove(dir / "q" / "a.csv");
  // Opening a FIFO to read normally blocks until a writer comes, so a plain open would hang the
  // test.
  ASSERT_EQ(mkfifo((dir / "q" / "a.csv").c_str(), 0600), 0);
  test_support::StringWriter out, err;
  cli::Diffed diffed = cli::DiffFile(list.Files()[0], "a.csv", {}, out, err, false);
  EXPECT_EQ(diffed.status, 0);
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(err.Text(), "quiz-check: a.csv: not read: it is a FIFO, not a regular file\n");
  // And the fix leaves it alone too.
  cli::OpenedFile opened = cli::FileList::Open(list.Files()[0], true);
  EXPECT_EQ(opened.skipped, "not read: it is a FIFO, not a regular file");
}

}  // namespace
