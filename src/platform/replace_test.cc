#include "platform/replace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class ReplaceFile : public test_support::ScratchFolder {
 protected:
  std::string Write(const std::string& name, const std::string& text, mode_t mode = 0644) {
    std::string path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The file name of the folder opened now, and its state.
  struct Opened {
    platform::Descriptor folder, file;
    platform::FileState state;
  };
  Opened OpenNow(const std::string& name) const {
    Opened opened;
    opened.folder = platform::OpenForReading(dir).fd;
    opened.file = platform::OpenForReading(dir / name).fd;
    struct stat st {};
    EXPECT_EQ(fstat(opened.file.Get(), &st), 0);
    opened.state = platform::StateOf(st);
    return opened;
  }
  // Replaces name, opened as opened says, with what write writes.
  platform::Replaced Replace(
      const std::string& name, const Opened& opened,
      const std::function<std::optional<std::string>(platform::Writer&)>& write) const {
    return platform::ReplaceFile(opened.folder.Get(), name, opened.file.Get(),
                                 (dir / name).string(), opened.state, write);
  }
  platform::Replaced Replace(const std::string& name, const std::string& text) const {
    return Replace(name, OpenNow(name), Writing(text));
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::function<std::optional<std::string>(platform::Writer&)> Writing(std::string text) {
    return [text](platform::Writer& w) { return w.Write(text); };
  }
};

TEST_F(ReplaceFile, ReplacesTheFileKeepingItsPermissionsAndLeavesNothingBeside) {
  std::string path = Write("f.csv", "old\n", 0640);
  platform::Replaced replaced = Replace("f.csv", "new\n");
  EXPECT_EQ(replaced.failure, std::nullopt);
  EXPECT_EQ(replaced.notes, std::vector<std::string>{});
  EXPECT_EQ(Read(path), "new\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  EXPECT_EQ(Names(), std::vector<std::string>{"f.csv"});
}

// The mode is set after the last write and the owner's change, either of
// which clears the set-user-ID and set-group-ID bits; the owner, the group
// and the extended attributes (an access control list is one) are kept.
TEST_F(ReplaceFile, KeepsTheOwnerTheGroupTheAttributesAndTheSpecialBits) {
  std::string path = Write("f.csv", "old\n", 06750);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
  }
  ASSERT_EQ(chmod(path.c_str(), 06750), 0);
  // Two attributes, one of them empty.
  bool attributes = platform::KeepsAttributes() &&
                    setxattr(path.c_str(), "user.origin", "teachers", 8, 0) == 0 &&
                    setxattr(path.c_str(), "user.empty", "", 0, 0) == 0;
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  platform::Replaced replaced = Replace("f.csv", "new\n");
  EXPECT_EQ(replaced.failure, std::nullopt);
  EXPECT_EQ(replaced.notes, std::vector<std::string>{});  // all was kept
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 06750U);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  if (attributes) {
    char value[16] = {};
    EXPECT_EQ(getxattr(path.c_str(), "user.origin", value, sizeof value), 8);
    EXPECT_EQ(std::string(value), "teachers");
    EXPECT_EQ(getxattr(path.c_str(), "user.empty", value, sizeof value), 0);
  }
}

// Only the entry is replaced: a link there is not followed, and a hard
// link's other names keep the old text.
TEST_F(ReplaceFile, ReplacesTheEntryAndNothingItLeadsTo) {
  std::string victim = Write("victim.txt", "a\tb\n");
  fs::create_symlink("victim.txt", dir / "link.csv");
  Opened opened = OpenNow("link.csv");
  // The state read through the link is the victim's: it is not the entry.
  EXPECT_EQ(Replace("link.csv", opened, Writing("a,b\n")).failure,
            (dir / "link.csv").string() + " changed since it was read");
  EXPECT_EQ(Read(victim), "a\tb\n");
  EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));

  fs::create_hard_link(victim, dir / "hard.csv");
  EXPECT_EQ(Replace("hard.csv", "a,b\n").failure, std::nullopt);
  EXPECT_EQ(Read(victim), "a\tb\n");
  EXPECT_EQ(Read(dir / "hard.csv"), "a,b\n");
}

TEST_F(ReplaceFile, LeavesTheFileAsItWasWhenAStepFails) {
  std::string path = Write("f.csv", "old\n");
  Opened opened = OpenNow("f.csv");

  // The writing fails.
  EXPECT_EQ(Replace("f.csv", opened,
                    [](platform::Writer& w) -> std::optional<std::string> {
                      (void)w.Write("half");
                      return "write x: no space left on device";
                    })
                .failure,
            "write x: no space left on device");
  EXPECT_EQ(Read(path), "old\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"f.csv"});

  // The file changes while the new one is written.
  EXPECT_EQ(Replace("f.csv", opened,
                    [&](platform::Writer& w) {
                      std::ofstream(path, std::ios::app) << "more\n";
                      return w.Write("new\n");
                    })
                .failure,
            path + " changed since it was read");
  EXPECT_EQ(Read(path), "old\nmore\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"f.csv"});
}

// Whatever of the file changed since it was read, it is not replaced.
TEST_F(ReplaceFile, FindsAnyChangeSinceTheFileWasRead) {
  std::string path = dir / "f.csv";
  auto setTime = [&](const std::string& at, timespec modified) {
    timespec times[2] = {{0, UTIME_OMIT}, modified};
    ASSERT_EQ(utimensat(AT_FDCWD, at.c_str(), times, 0), 0);
  };
  struct Case {
    std::string what;
    std::function<void(const platform::FileState&)> change;
  };
  const Case cases[] = {
      {"longer", [&](const platform::FileState&) { std::ofstream(path, std::ios::app) << "x"; }},
      {"modified a second later",
       [&](const platform::FileState& was) {
         setTime(path, {was.modified.tv_sec + 1, was.modified.tv_nsec});
       }},
      {"modified a nanosecond later",
       [&](const platform::FileState& was) {
         setTime(path, {was.modified.tv_sec, (was.modified.tv_nsec + 1) % 1000000000});
       }},
      {"written again, its time put back",
       [&](const platform::FileState& was) {
         std::ofstream(path, std::ios::binary) << "OLD\n";
         setTime(path, was.modified);
       }},
      {"another file in its place",
       [&](const platform::FileState& was) {
         std::string other = Write("other.csv", "old\n");
         setTime(other, was.modified);
         fs::rename(other, path);
       }},
      {"a link in its place",
       [&](const platform::FileState&) {
         Write("other.csv", "old\n");
         fs::remove(path);
         fs::create_symlink("other.csv", path);
       }},
      {"gone", [&](const platform::FileState&) { fs::remove(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : Names()) fs::remove(dir / name);
    Write("f.csv", "old\n");
    Opened opened = OpenNow("f.csv");
    c.change(opened.state);
    std::string before = fs::exists(path) ? Read(path) : "";
    EXPECT_EQ(Replace("f.csv", opened, Writing("new\n")).failure,
              path + " changed since it was read");
    EXPECT_EQ(fs::exists(path) ? Read(path) : "", before);
    EXPECT_LE(Names().size(), 2U);
  }
}

// The new file's name cannot be guessed, so no one can take it first, and
// is cut to fit beside a name as long as the folder allows.
TEST_F(ReplaceFile, NamesTheNewFileSoThatNoOneCanTakeItFirst) {
  Write("f.csv", "old\n");
  for (unsigned long n = 0; n <= 100; ++n) {
    Write(".f.csv." + std::to_string(static_cast<unsigned long>(getpid()) + n) + ".tmp", "");
  }
  EXPECT_EQ(Replace("f.csv", "new\n").failure, std::nullopt);
  EXPECT_EQ(Read(dir / "f.csv"), "new\n");
  EXPECT_EQ(Names().size(), 102U);

  const std::string longest = std::string(251, 'q') + ".csv";
  Write(longest, "old\n");
  EXPECT_EQ(Replace(longest, "new\n").failure, std::nullopt);
  EXPECT_EQ(Read(dir / longest), "new\n");
  EXPECT_EQ(Names().size(), 103U);
}

// A file no one may write to is not rewritten, whoever asks.
TEST_F(ReplaceFile, RefusesAReadOnlyFile) {
  std::string path = Write("f.csv", "old\n", 0444);
  EXPECT_EQ(Replace("f.csv", "new\n").failure,
            path + " is read-only: its permissions do not let it be written");
  EXPECT_EQ(Read(path), "old\n");

  // Nor one that only others may write to.
  if (geteuid() != 0) return;
  std::string theirs = Write("g.csv", "old\n", 0644);
  ASSERT_EQ(chown(theirs.c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  Opened opened = OpenNow("g.csv");
  ASSERT_EQ(seteuid(4321), 0);
  std::optional<std::string> failure = Replace("g.csv", opened, Writing("new\n")).failure;
  ASSERT_EQ(seteuid(0), 0);
  EXPECT_EQ(failure, theirs + " is read-only: its permissions do not let it be written");
  EXPECT_EQ(Read(theirs), "old\n");
}

// A folder that lets files be made but not renamed or removed (chattr +a,
// +i) is told before anything is made in it: no new file would ever leave.
TEST_F(ReplaceFile, RefusesAFolderWhoseFilesCannotBeReplaced) {
  if (!platform::KnowsFolderFlags()) GTEST_SKIP() << "no folder flags on this system";
  std::string path = Write("f.csv", "old\n");
  for (const char* flag : {"a", "i"}) {
    if (std::system(
            ("chattr +" + std::string(flag) + " " + dir.string() + " 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "no chattr, or no right to use it here";
    }
    std::optional<std::string> failure = Replace("f.csv", "new\n").failure;
    EXPECT_EQ(std::system(("chattr -" + std::string(flag) + " " + dir.string()).c_str()), 0);
    EXPECT_EQ(failure, "rename " + path + ": its folder is " +
                           (*flag == 'a' ? "append-only" : "immutable") +
                           ", and no file in it can be replaced");
    EXPECT_EQ(Names(), std::vector<std::string>{"f.csv"});
    EXPECT_EQ(Read(path), "old\n");
  }
}

// What the folder would give a new file (a default access control list) is
// taken away again where the old file had none.
TEST_F(ReplaceFile, GivesTheNewFileNoAttributeTheOldOneHadNot) {
  if (!platform::KeepsAttributes()) GTEST_SKIP() << "no extended attributes on this system";
  std::string path = Write("f.csv", "old\n", 0640);
  if (std::system(("setfacl -d -m u:4321:rwx " + dir.string() + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no setfacl, or no access control lists here";
  }
  EXPECT_EQ(Replace("f.csv", "new\n").failure, std::nullopt);
  EXPECT_LT(getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0), 0);
  EXPECT_EQ(errno, ENODATA);

  // One with a list of its own keeps its own, not the folder's.
  std::string listed = Write("g.csv", "old\n", 0640);
  ASSERT_EQ(std::system(("setfacl -m u:1234:r " + listed).c_str()), 0);
  std::string before(256, '\0');
  ssize_t size = getxattr(listed.c_str(), "system.posix_acl_access", before.data(), before.size());
  ASSERT_GT(size, 0);
  before.resize(static_cast<std::size_t>(size));
  EXPECT_EQ(Replace("g.csv", "new\n").failure, std::nullopt);
  std::string after(256, '\0');
  size = getxattr(listed.c_str(), "system.posix_acl_access", after.data(), after.size());
  ASSERT_GT(size, 0);
  after.resize(static_cast<std::size_t>(size));
  EXPECT_EQ(after, before);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
}

// A user who may write to the file but not give it away keeps its group,
// and is told of the owner.
TEST_F(ReplaceFile, KeepsTheGroupWhereTheOwnerCannotBeKept) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  std::string path = Write("f.csv", "old\n", 0664);
  ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  Opened opened = OpenNow("f.csv");
  ASSERT_EQ(setegid(5678), 0);
  ASSERT_EQ(seteuid(4321), 0);
  platform::Replaced replaced = Replace("f.csv", opened, Writing("new\n"));
  ASSERT_EQ(seteuid(0), 0);
  ASSERT_EQ(setegid(0), 0);
  EXPECT_EQ(replaced.failure, std::nullopt);
  EXPECT_EQ(replaced.notes,
            std::vector<std::string>{
                "its owner (user 1234) could not be kept: operation not permitted: the file is "
                "now yours"});
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321U);
  EXPECT_EQ(st.st_gid, 5678U);
  EXPECT_EQ(st.st_mode & 07777, 0664U);
  EXPECT_EQ(Read(path), "new\n");

  // Not even the group, for a user outside it.
  std::string other = Write("g.csv", "old\n", 0666);
  ASSERT_EQ(chown(other.c_str(), 1234, 5678), 0);
  Opened again = OpenNow("g.csv");
  ASSERT_EQ(setegid(9999), 0);
  ASSERT_EQ(seteuid(4321), 0);
  replaced = Replace("g.csv", again, Writing("new\n"));
  ASSERT_EQ(seteuid(0), 0);
  ASSERT_EQ(setegid(0), 0);
  EXPECT_EQ(replaced.failure, std::nullopt);
  EXPECT_EQ(replaced.notes,
            (std::vector<std::string>{
                "its group (5678) could not be kept: operation not permitted",
                "its owner (user 1234) could not be kept: operation not permitted: the file is "
                "now yours"}));
}

TEST_F(ReplaceFile, SaysWhenTheFolderCannotBeWrittenTo) {
  std::string path = Write("f.csv", "old\n", 0666);
  Opened opened = OpenNow("f.csv");
  chmod(dir.c_str(), 0555);
  // Root writes in any folder: as root, the test acts as another user.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(seteuid(4321), 0);
  }
  std::optional<std::string> failure = Replace("f.csv", opened, Writing("new\n")).failure;
  if (root) {
    ASSERT_EQ(seteuid(0), 0);
  }
  chmod(dir.c_str(), 0755);
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->starts_with("create " + dir.string() + "/.f.csv.")) << *failure;
  EXPECT_TRUE(failure->ends_with(".tmp: permission denied")) << *failure;
  EXPECT_EQ(Read(path), "old\n");
}

}  // namespace
