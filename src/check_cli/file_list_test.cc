#include "check_cli/file_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, the working folder while it runs.
class FileList : public test_support::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    was = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(was);
    ScratchFolder::TearDown();
  }
  static void Write(const std::string& name, const std::string& text = "q,a\n") {
    std::ofstream(name, std::ios::binary) << text;
  }
  // Each listed file as "shown" or "shown (what)", what being its path
  // beneath its folder, or why it is not read.
  static std::vector<std::string> Listed(const cli::FileList& list) {
    std::vector<std::string> shown;
    for (const cli::ListedFile& f : list.Files()) {
      std::string s = f.shown;
      if (f.root) s += " (" + f.inside + ")";
      if (f.skipped) s += " (skipped: " + *f.skipped + ")";
      if (f.noProblemFiles) s += " (none)";
      if (f.error) s += " (error: " + *f.error + ")";
      shown.push_back(s);
    }
    return shown;
  }

  fs::path was;
};

// Beneath a folder: its *.csv in any case, sorted by path, through links to
// files that stay inside it (named as those files), never through a link to
// a folder; each file once, however it is named.
TEST_F(FileList, ListsTheProblemFilesBeneathAFolderOnce) {
  fs::create_directories("q/sub");
  fs::create_directories("outside");
  Write("q/b.csv");
  Write("q/sub/A.CSV");
  Write("q/notes.txt");
  Write("q/.csv");
  Write("q/mycsv");
  Write("q/real.txt");
  Write("outside/far.csv");
  fs::create_symlink("b.csv", "q/link.csv");
  fs::create_symlink("real.txt", "q/alias.csv");
  fs::create_symlink("../outside/far.csv", "q/out.csv");
  fs::create_symlink("gone.csv", "q/dangling.csv");
  fs::create_directory_symlink("sub", "q/dir.csv");
  ASSERT_EQ(mkfifo("q/fifo.csv", 0600), 0);
  cli::FileList list;
  list.Add("q/b.csv");
  list.Add("q/");
  list.Add("q");
  list.Add("-");
  list.Add("missing.csv");
  list.Add("missing.csv");
  EXPECT_EQ(
      Listed(list),
      (std::vector<std::string>{
          "q/b.csv", "q/fifo.csv (fifo.csv) (skipped: not read: it is a FIFO, not a regular file)",
          "q/real.txt (real.txt)",  // through q/alias.csv, named as the file itself
          "q/sub/A.CSV (sub/A.CSV)", "-", "missing.csv"}));
}

TEST_F(FileList, ListsAFolderOfNoProblemFileAndOneThatCannotBeRead) {
  fs::create_directories("empty/deeper");
  fs::create_directories("locked/inner");
  Write("locked/inner/a.csv");
  cli::FileList list;
  list.Add("empty");
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod("locked/inner", 0), 0);
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(seteuid(4321), 0);  // root reads any folder
  }
  list.Add("locked");
  list.Add("./locked/inner");  // a folder named that cannot be opened
  if (root) {
    ASSERT_EQ(seteuid(0), 0);
  }
  ASSERT_EQ(chmod("locked/inner", 0755), 0);
  EXPECT_EQ(Listed(list),
            (std::vector<std::string>{
                "empty (none)", "locked/inner (error: open locked/inner: permission denied)",
                "./locked/inner (error: open ./locked/inner: permission denied)"}));
}

// A file found beneath a folder is opened from the folder, a link there
// never followed; one named to be rewritten is opened through its folder,
// after the links of its name, and must be a regular file.
TEST_F(FileList, OpensAFileThroughItsFolder) {
  fs::create_directories("q/sub");
  Write("q/sub/a.csv");
  Write("q/b.csv", "b,c\n");
  fs::create_symlink("q/b.csv", "named.csv");
  cli::FileList list;
  list.Add("q");
  list.Add("named.csv");
  list.Add("missing.csv");
  // Named, it is followed to its target, which the folder's walk listed.
  ASSERT_EQ(list.Files().size(), 3U);
  EXPECT_EQ(list.Files()[0].shown, "q/b.csv");
  const cli::ListedFile& a = list.Files()[1];
  cli::OpenedFile opened = cli::FileList::Open(a, true);
  ASSERT_FALSE(opened.error) << *opened.error;
  EXPECT_EQ(opened.name, "a.csv");
  EXPECT_TRUE(S_ISREG(opened.state.st_mode));
  cli::OpenedFile byName = cli::FileList::Open(list.Files()[2], true);
  EXPECT_EQ(byName.error, "open missing.csv: no such file or directory");

  // Swapped for a link once listed: not opened.
  fs::remove("q/sub/a.csv");
  fs::create_symlink("../b.csv", "q/sub/a.csv");
  EXPECT_EQ(cli::FileList::Open(a, false).error,
            "open q/sub/a.csv: too many levels of symbolic links");
  EXPECT_EQ(cli::FileList::Reopen(a, opened).error,
            "open q/sub/a.csv: too many levels of symbolic links");
  // Swapped for a FIFO: not read, as a FIFO met in the walk is not.
  fs::remove("q/sub/a.csv");
  ASSERT_EQ(mkfifo("q/sub/a.csv", 0600), 0);
  EXPECT_EQ(cli::FileList::Open(a, false).skipped, "not read: it is a FIFO, not a regular file");
  fs::remove("q/sub/a.csv");
  fs::create_symlink("../b.csv", "q/sub/a.csv");
  // Its folder swapped for a link: not opened either.
  fs::rename("q/sub", "q/real");
  fs::create_directory_symlink("real", "q/sub");
  EXPECT_EQ(cli::FileList::Open(a, false).error, "open q/sub/a.csv: not a directory");
}

// The files of one folder, listed together, are opened from the folder
// reached for the first: the one the walk listed, whatever its name leads
// to later; a file of another folder is reached from the named one again.
TEST_F(FileList, OpensTheFilesOfAFolderFromItOnce) {
  fs::create_directories("q/sub");
  Write("q/sub/a.csv", "a,1\n");
  Write("q/sub/b.csv", "b,2\n");
  Write("q/c.csv", "c,3\n");
  cli::FileList list;
  list.Add("q");
  ASSERT_EQ(list.Files().size(), 3U);
  cli::FileList::HeldFolder held;
  ASSERT_FALSE(cli::FileList::Open(list.Files()[0], false, held).error);
  cli::OpenedFile a = cli::FileList::Open(list.Files()[1], false, held);
  ASSERT_FALSE(a.error) << *a.error;
  // Its folder swapped for another, with a b.csv of its own.
  fs::rename("q/sub", "q/real");
  fs::create_directory("q/sub");
  Write("q/sub/b.csv", "swapped,4\n");
  cli::OpenedFile b = cli::FileList::Open(list.Files()[2], false, held);
  ASSERT_FALSE(b.error) << *b.error;
  EXPECT_EQ(b.folder, a.folder);
  char read[16] = {};
  EXPECT_EQ(pread(b.fd.Get(), read, sizeof read, 0), 4);
  EXPECT_STREQ(read, "b,2\n");
  // Reached again, from the named folder: the new one.
  ASSERT_FALSE(cli::FileList::Open(list.Files()[0], false, held).error);
  cli::OpenedFile swapped = cli::FileList::Open(list.Files()[2], false, held);
  ASSERT_FALSE(swapped.error) << *swapped.error;
  EXPECT_EQ(pread(swapped.fd.Get(), read, sizeof read, 0), 10);
  EXPECT_STREQ(read, "swapped,4\n");
}

TEST_F(FileList, OpensANamedFileToBeRewrittenOnlyWhereItIsRegular) {
  ASSERT_EQ(mkfifo("fifo.csv", 0600), 0);
  fs::create_symlink("real.csv", "link.csv");
  Write("real.csv");
  cli::FileList list;
  list.Add("fifo.csv");
  list.Add("link.csv");
  // Closed again at once: a reader left open would take the writer below.
  EXPECT_EQ(cli::FileList::Open(list.Files()[0], true).error,
            "--fix rewrites regular files only, and fifo.csv is a FIFO");
  cli::OpenedFile link = cli::FileList::Open(list.Files()[1], true);
  ASSERT_FALSE(link.error) << *link.error;
  EXPECT_EQ(link.name, "real.csv");
  // Opened as named for a check, a FIFO is the stream it is.
  std::thread feed([] { std::ofstream("fifo.csv") << "q,a\n"; });
  cli::OpenedFile read = cli::FileList::Open(list.Files()[0], false);
  feed.join();
  EXPECT_FALSE(read.error);
  struct stat st {};
  ASSERT_EQ(fstat(read.fd.Get(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
