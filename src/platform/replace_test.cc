/*
 * Exercises the replacement of files on real ones, in a temporary folder. A typical test writes a
 * file, takes its state, disturbs the file or its folder, and then passes that earlier state to
 * the replacement. The state has to be taken before the disturbance, or there would be no
 * difference to find. What counts afterwards is the returned text, the file's content and, in
 * several tests, the names left in the folder.
 */
#include "platform/replace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed after it.
class ReplaceFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six X's in place, so the name must be a writable array.
    char name[] = "/tmp/replace_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Write(const std::string& name, const std::string& text, mode_t mode = 0644) {
    std::string path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    // Set outright: the umask cuts down the mode of a created file, and an existing one keeps its
    // own.
    chmod(path.c_str(), mode);
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The state of the file at path, as it is read now.
  static platform::FileState StateNow(const std::string& path) {
    platform::OpenResult opened = platform::OpenForReading(path);
    platform::StateResult state = platform::StateOf(opened.fd.Get(), path);
    EXPECT_FALSE(state.error);
    return state.state;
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
    // text is captured by copy, since the function outlives this call.
    return [text](platform::Writer& w) { return w.Write(text); };
  }

  fs::path dir;
};

TEST_F(ReplaceFile, ReplacesTheFileKeepingItsPermissionsAndLeavesNothingBeside) {
  std::string path = Write("f.csv", "old\n", 0640);
  platform::FileState state = StateNow(path);
  EXPECT_EQ(platform::ReplaceFile(path, state, Writing("new\n")), std::nullopt);
  EXPECT_EQ(Read(path), "new\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  EXPECT_EQ(Names(), std::vector<std::string>{"f.csv"});
}

TEST_F(ReplaceFile, ReplacesTheTargetOfALinkAndKeepsTheLink) {
  std::string path = Write("f.csv", "old\n");
  // A relative target is resolved from the link's own folder, not the working directory.
  fs::create_symlink("f.csv", dir / "link.csv");
  EXPECT_EQ(platform::ReplaceFile(dir / "link.csv", StateNow(path), Writing("new\n")),
            std::nullopt);
  EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
  EXPECT_EQ(Read(path), "new\n");
}

TEST_F(ReplaceFile, LeavesTheFileAsItWasWhenAStepFails) {
  std::string path = Write("f.csv", "old\n");
  platform::FileState state = StateNow(path);

  // The writing fails.
  EXPECT_EQ(platform::ReplaceFile(path, state,
                                  [](platform::Writer& w) -> std::optional<std::string> {
                                    (void)w.Write("half");
                                    return "write x: no space left on device";
                                  }),
            "write x: no space left on device");
  EXPECT_EQ(Read(path), "old\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"f.csv"});

  // The file changes while the new one is written.
  EXPECT_EQ(platform::ReplaceFile(path, state,
                                  [&](platform::Writer& w) {
                                    // Runs after the state was taken but before the rename: the
                                    // file grows from 4 bytes to 9, which only a check made after
                                    // the writing can find.
                                    std::ofstream(path, std::ios::app) << "more\n";
                                    return w.Write("new\n");
                                  }),
            path + " changed since it was read");
  EXPECT_EQ(Read(path), "old\nmore\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"f.csv"});

  // The file is gone.
  std::string gone = dir / "gone.csv";
  EXPECT_EQ(platform::ReplaceFile(gone, state, Writing("new\n")),
            "open " + gone + ": no such file or directory");
  EXPECT_EQ(Names(), std::vector<std::string>{"f.csv"});
}

// Whatever of the file changed since it was read, it is not replaced.
TEST_F(ReplaceFile, FindsAnyChangeSinceTheFileWasRead) {
  std::string path = dir / "f.csv";
  auto setTime = [&](const std::string& at, timespec modified) {
    // The first entry is the access time, left alone; the second is the modification time.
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
         // Nanoseconds must stay below 1000000000: 999999999 wraps to 0 in the same second,
         // earlier but still different.
         setTime(path, {was.modified.tv_sec, (was.modified.tv_nsec + 1) % 1000000000});
       }},
      {"written again, its time put back",
       [&](const platform::FileState& was) {
         // Same inode, same 4 bytes of length and, after the next line, the same modification
         // time: what gives it away is the change time, which utimensat itself moves to the
         // present.
         std::ofstream(path, std::ios::binary) << "OLD\n";
         setTime(path, was.modified);
       }},
      {"another file in its place",
       [&](const platform::FileState& was) {
         std::string other = Write("other.csv", "old\n");
         setTime(other, was.modified);
         // Text, size and modification time match the old file's; the inode now at path does not.
         fs::rename(other, path);
       }},
      {"gone", [&](const platform::FileState&) { fs::remove(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("f.csv", "old\n");
    platform::FileState state = StateNow(path);
    c.change(state);
    std::string before = fs::exists(path) ? Read(path) : "";
    EXPECT_EQ(platform::ReplaceFile(path, state, Writing("new\n")),
              c.what == "gone" ? "open " + path + ": no such file or directory"
                               : path + " changed since it was read");
    EXPECT_EQ(fs::exists(path) ? Read(path) : "", before);
    // One name, the file itself, or none where the case removed it; a second would be a leftover
    // new file.
    EXPECT_LE(Names().size(), 1U);
  }
}

// The new file takes the first name free after the process's own.
TEST_F(ReplaceFile, NamesTheNewFileAfterTheProcessUnlessTaken) {
  std::string path = Write("f.csv", "old\n");
  auto taken = [&](unsigned long n) {
    // With process ID 4000, taken(0) and taken(1) occupy .f.csv.4000.tmp and .f.csv.4001.tmp, so
    // the new file is .f.csv.4002.tmp.
    Write(".f.csv." + std::to_string(static_cast<unsigned long>(getpid()) + n) + ".tmp", "");
  };
  taken(0);
  taken(1);
  EXPECT_EQ(platform::ReplaceFile(path, StateNow(path), Writing("new\n")), std::nullopt);
  EXPECT_EQ(Read(path), "new\n");
  // f.csv and the two planted files: the new one's temporary name went with the rename.
  EXPECT_EQ(Names().size(), 3U);

  // With 0 and 1 still there, all 101 names from the process ID to 100 past it are taken, and the
  // error names the last one tried.
  for (unsigned long n = 2; n <= 100; ++n) taken(n);
  std::string last =
      dir / (".f.csv." + std::to_string(static_cast<unsigned long>(getpid()) + 100) + ".tmp");
  EXPECT_EQ(platform::ReplaceFile(path, StateNow(path), Writing("newer\n")),
            "create " + last + ": file exists");
  EXPECT_EQ(Read(path), "new\n");
}

TEST_F(ReplaceFile, SaysWhenTheStateOfAFileCannotBeHad) {
  EXPECT_EQ(platform::StateOf(-1, "f.csv").error, "stat f.csv: bad file descriptor");
}

TEST_F(ReplaceFile, SaysWhenTheFolderCannotBeWrittenTo) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes in any folder";
  std::string path = Write("f.csv", "old\n");
  platform::FileState state = StateNow(path);
  chmod(dir.c_str(), 0555);
  std::optional<std::string> failure = platform::ReplaceFile(path, state, Writing("new\n"));
  // Put back before any assertion: a failed ASSERT leaves the test, and TearDown could not remove
  // the file from a folder without write permission.
  chmod(dir.c_str(), 0755);
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->starts_with("create " + dir.string() + "/.f.csv.")) << *failure;
  EXPECT_TRUE(failure->ends_with(".tmp: permission denied")) << *failure;
  EXPECT_EQ(Read(path), "old\n");
}

}  // namespace
