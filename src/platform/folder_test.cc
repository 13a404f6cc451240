/*
 * Checks the folder functions against a real directory tree. Each fixture test starts from
 * a/b/f.csv and a link to a, with the root held open in folder, and adds whatever further entries
 * it needs. Lookups start from that descriptor, and their failures are compared by full text,
 * which carries the shown name passed in rather than the path tried. KindOf needs no files and is
 * tested on bare mode values.
 */
#include "platform/folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class Folder : public test_support::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    fs::create_directories(dir / "a" / "b");
    std::ofstream(dir / "a" / "b" / "f.csv") << "q,a\n";
    // The target is relative, so it resolves against the folder holding the link: dir/link leads
    // to dir/a.
    fs::create_directory_symlink("a", dir / "link");
    folder = platform::OpenFolder(dir.string());
    // A fatal failure in SetUp keeps the test body from running with no open folder.
    ASSERT_FALSE(folder.error);
  }
  platform::OpenResult folder;
};

// Down through real folders only, whatever the path's spelling; never up,
// and never through a link.
TEST_F(Folder, OpensAFolderBeneathOnlyThroughRealFolders) {
  // Empty names and "." are skipped, so "a//b/" takes the steps a and b, while "" takes none and
  // yields a new descriptor of folder itself.
  for (std::string_view path : {"", "a", "a/b", "a//b/", "./a/./b"}) {
    platform::OpenResult beneath = platform::OpenBeneath(folder.fd.Get(), path, "x");
    EXPECT_FALSE(beneath.error) << path << ": " << beneath.error.value_or("");
  }
  struct {
    std::string_view path, error;
  } const refused[] = {
      {"..", "open x: too many levels of symbolic links"},
      {"a/../..", "open x: too many levels of symbolic links"},
      {"link/b", "open x: not a directory"},  // as Linux says of a link it may not follow
      {"a/b/f.csv", "open x: not a directory"},
      {"gone", "open x: no such file or directory"},
  };
  // For "a/../.." the step into a succeeds and the first ".." is refused, although that one alone
  // would only lead back to folder.
  for (const auto& r : refused) {
    EXPECT_EQ(platform::OpenBeneath(folder.fd.Get(), r.path, "x").error, r.error) << r.path;
  }

  platform::OpenResult b = platform::OpenBeneath(folder.fd.Get(), "a/b", "x");
  EXPECT_FALSE(platform::OpenEntry(b.fd.Get(), "f.csv", "f").error);
  fs::create_symlink("f.csv", dir / "a" / "b" / "g.csv");
  // The link's target is a readable file in the same folder, yet O_NOFOLLOW refuses it; without
  // O_DIRECTORY the code is ELOOP, not ENOTDIR.
  EXPECT_EQ(platform::OpenEntry(b.fd.Get(), "g.csv", "g").error,
            "open g: too many levels of symbolic links");
  EXPECT_EQ(platform::OpenFolder((dir / "a" / "b" / "f.csv").string()).code, ENOTDIR);
}

// A FIFO is opened without waiting for a writer: this test would hang
// otherwise.
TEST_F(Folder, OpensAFifoWithoutWaiting) {
  ASSERT_EQ(mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
  platform::OpenResult fifo = platform::OpenEntry(folder.fd.Get(), "fifo.csv", "fifo.csv");
  EXPECT_FALSE(fifo.error);
}

// Each entry with its kind, as it is, links not followed.
TEST_F(Folder, ListsEachEntryWithItsKind) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = (dir / "socket").string();
  // Strictly less leaves room for the terminating null that the copy below includes.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Closing the socket leaves the entry bind made in the folder, so it is still there to list.
  close(s);
  platform::Entries listed = platform::ListFolder(folder.fd.Get(), "dir");
  EXPECT_FALSE(listed.error);
  std::vector<std::pair<std::string, platform::Entry::Kind>> got;
  for (const platform::Entry& e : listed.entries) got.emplace_back(e.name, e.kind);
  // Folder order is unspecified, so sort by name before comparing.
  std::sort(got.begin(), got.end());
  using Kind = platform::Entry::Kind;
  EXPECT_EQ(got, (std::vector<std::pair<std::string, Kind>>{{"a", Kind::Folder},
                                                            {"fifo", Kind::Other},
                                                            {"link", Kind::Link},
                                                            {"socket", Kind::Other}}));
  EXPECT_EQ(platform::ListFolder(-1, "dir").error, "read dir: bad file descriptor");
}

TEST(KindOf, NamesEveryKindOfFile) {
  struct {
    mode_t mode;
    std::string_view kind;
  } const kinds[] = {
      {S_IFREG, "a regular file"},     {S_IFDIR, "a folder"},
      {S_IFLNK, "a symbolic link"},    {S_IFIFO, "a FIFO"},
      {S_IFCHR, "a character device"}, {S_IFBLK, "a block device"},
      {S_IFSOCK, "a socket"},          {0, "a file of an unknown kind"},
  };
  // The permission bits must not affect the answer: 0 becomes 0644, still without a type.
  for (const auto& k : kinds) EXPECT_EQ(platform::KindOf(k.mode | 0644), k.kind);
}

}  // namespace
