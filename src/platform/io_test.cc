#include "platform/io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/streams.h"

namespace {

using test_support::StringReader;

// The system's texts start with a capital, which Reason lowers unless it begins an acronym:
// "Argument list too long" changes, "RFS specific error" does not. 4095 and -3 have no
// description, so they take the "errno N" form.
TEST(Reason, ReadsAsTheSystemDescribesTheError) {
  struct Case {
    int err;
    std::string reason;
  };
  const Case cases[] = {
      {ENOENT, "no such file or directory"},
      {EACCES, "permission denied"},
      {ENOTDIR, "not a directory"},
      {ENAMETOOLONG, "file name too long"},
      {ELOOP, "too many levels of symbolic links"},
      {EMFILE, "too many open files"},
      {ENFILE, "too many open files in system"},
      {EIO, "input/output error"},
      {EPERM, "operation not permitted"},
      {E2BIG, "argument list too long"},  // an A, lowered too
      {EISDIR, "is a directory"},
      {ENOSPC, "no space left on device"},
      {EDOTDOT, "RFS specific error"},  // an acronym keeps its capitals
      {4095, "errno 4095"},
      {-3, "errno -3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Reason(c.err), c.reason);
  }
  EXPECT_EQ(platform::ErrorText("open", "problems.csv", ENOENT),
            "open problems.csv: no such file or directory");
}

class FileSystem : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp puts the generated name over the six X's in place.
    char name[] = "/tmp/platform_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir;
};

TEST_F(FileSystem, OpenReportsWhyAFileCannotBeOpened) {
  // The link's target is relative to its own folder, so it points at itself and following it ends
  // in ELOOP.
  ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
  int fd = open((dir + "/plain").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
  struct Case {
    std::string path, error;
  };
  // The empty path leaves nothing between "open " and the colon. 5000 characters exceed Linux's
  // limits for a name (255) and a path (4096).
  const Case cases[] = {
      {"", "open : no such file or directory"},
      {dir + "/missing", "open " + dir + "/missing: no such file or directory"},
      {dir + "/plain/x", "open " + dir + "/plain/x: not a directory"},
      {dir + "/loop", "open " + dir + "/loop: too many levels of symbolic links"},
      {std::string(5000, 'x'), "open " + std::string(5000, 'x') + ": file name too long"},
  };
  for (const Case& c : cases) {
    platform::OpenResult opened = platform::OpenForReading(c.path);
    EXPECT_EQ(opened.fd.Get(), -1);
    EXPECT_EQ(opened.error, c.error);
  }
  platform::OpenResult opened = platform::OpenForReading(dir + "/plain");
  EXPECT_GE(opened.fd.Get(), 0);
  EXPECT_FALSE(opened.error);
}

// An open file's descriptor is closed with its last owner, once.
TEST_F(FileSystem, ADescriptorIsClosedWithItsOwner) {
  std::string path = dir + "/f";
  close(open(path.c_str(), O_CREAT | O_WRONLY, 0644));
  int fd = -1;
  {
    platform::OpenResult opened = platform::OpenForReading(path);
    ASSERT_FALSE(opened.error);
    platform::Descriptor owner = std::move(opened.fd);
    // Only the number is kept, to ask about it once the owner is gone: fcntl with F_GETFD succeeds
    // on an open descriptor and fails with EBADF on a closed one.
    fd = owner.Get();
    EXPECT_EQ(opened.fd.Get(), -1);
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
  }
  // Nothing may open a file between the end of the block and this check, or the freed number could
  // be in use again.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);

  // Moved onto another owner, which closes its own; onto itself, it stays.
  platform::Descriptor first = platform::OpenForReading(path).fd;
  platform::Descriptor second = platform::OpenForReading(path).fd;
  int firstFd = first.Get();
  first = std::move(second);
  EXPECT_EQ(fcntl(firstFd, F_GETFD), -1);
  // Both sides are the same object, so the assignment must notice that before it closes anything,
  // or it would close the file it is meant to keep.
  platform::Descriptor& same = first;
  first = std::move(same);
  EXPECT_NE(fcntl(first.Get(), F_GETFD), -1);
  // Given up, it is closed by whoever took it.
  int given = first.Release();
  EXPECT_EQ(first.Get(), -1);
  EXPECT_NE(fcntl(given, F_GETFD), -1);
  close(given);
}

// Opening a directory for reading succeeds on Linux, so the failure first shows in read. The
// reader's name differs from the real path to show that the text carries the name it was given.
TEST_F(FileSystem, ADirectoryOpensButFailsOnRead) {
  platform::OpenResult opened = platform::OpenForReading(dir);
  ASSERT_FALSE(opened.error);
  platform::FdReader r(opened.fd.Get(), "given/name");
  char buf[16];
  EXPECT_EQ(r.Read(buf).error, "read given/name: is a directory");
  EXPECT_FALSE(r.SizeHint());
}

TEST_F(FileSystem, SizeHintIsTheSizeOfARegularFile) {
  std::string path = dir + "/f";
  int fd = open(path.c_str(), O_CREAT | O_RDWR, 0644);
  ASSERT_EQ(write(fd, "12345", 5), 5);
  platform::FdReader r(fd, path);
  // The write left the position at the end, yet the hint is still 5: it is the file's whole size,
  // not what remains to be read.
  EXPECT_EQ(r.SizeHint(), 5u);
  close(fd);
}

// A large file is read so, in two halves at once, from two threads.
TEST_F(FileSystem, ReadAtReadsFromTheStreamsPositionWithoutMovingIt) {
  std::string path = dir + "/f";
  int fd = open(path.c_str(), O_CREAT | O_RDWR, 0644);
  ASSERT_EQ(write(fd, "0123456789", 10), 10);
  ASSERT_EQ(lseek(fd, 2, SEEK_SET), 2);
  platform::FdReader r(fd, path);
  char buf[4];
  // Offsets count from the position, here 2: offset 3 starts at byte 5 and gives "5678", and
  // offset 8 lands on byte 10, the end.
  std::optional<platform::ReadResult> got = r.ReadAt(buf, 3);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->count, 4u);
  EXPECT_EQ(std::string(buf, 4), "5678");
  got = r.ReadAt(buf, 8);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->count, 0u);  // past the end
  EXPECT_FALSE(got->error);
  ASSERT_EQ(r.Read(buf).count, 4u);  // the position is where it was
  EXPECT_EQ(std::string(buf, 4), "2345");
  close(fd);

  // A pipe cannot be read at an offset, and a directory fails.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  platform::FdReader piped(ends[0], "pipe");
  // No result at all means that the stream cannot be read at an offset; the directory below gives
  // a result that holds an error.
  EXPECT_FALSE(piped.ReadAt(buf, 0));
  close(ends[0]);
  close(ends[1]);
  platform::OpenResult folder = platform::OpenForReading(dir);
  ASSERT_FALSE(folder.error);
  platform::FdReader d(folder.fd.Get(), "given/name");
  got = d.ReadAt(buf, 0);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->error, "read given/name: is a directory");
}

// A file looked at once opened is read as that look said: its size, and
// reads at offsets from where this reader's own reads have brought it; a
// pipe so looked at has neither size nor offsets, and is read as a stream.
TEST_F(FileSystem, AFileLookedAtWhenOpenedIsReadAsTheLookSaid) {
  std::string path = dir + "/f";
  int fd = open(path.c_str(), O_CREAT | O_RDWR, 0644);
  ASSERT_EQ(write(fd, "0123456789", 10), 10);
  struct stat st {};
  ASSERT_EQ(fstat(fd, &st), 0);
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  platform::FdReader r(fd, path, st);
  EXPECT_EQ(r.SizeHint(), 10u);
  EXPECT_TRUE(r.ReadsAtOffsets());
  char buf[3];
  ASSERT_EQ(r.Read(buf).count, 3u);
  std::optional<platform::ReadResult> got = r.ReadAt(buf, 2);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(buf, got->count), "567");
  close(fd);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fstat(ends[0], &st), 0);
  platform::FdReader piped(ends[0], "pipe", st);
  EXPECT_FALSE(piped.SizeHint());
  EXPECT_FALSE(piped.ReadsAtOffsets());
  EXPECT_FALSE(piped.ReadAt(buf, 0));
  ASSERT_EQ(write(ends[1], "ab", 2), 2);
  EXPECT_EQ(piped.Read(buf).count, 2u);
  close(ends[0]);
  close(ends[1]);
}

TEST(FdWriter, ReportsAFailedWrite) {
  // Every write to /dev/full fails with ENOSPC.
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  platform::FdWriter w(fd, "/dev/stdout");
  EXPECT_EQ(w.Write("5+5: "), "write /dev/stdout: no space left on device");
  EXPECT_FALSE(w.Write(""));  // nothing to write, nothing to fail
  close(fd);
}

TEST(FdWriter, WritesEverythingThroughAPipeThatTakesPartsAtATime) {
  int fds[2];
  // O_NONBLOCK applies to both ends: a full pipe refuses the writer and an empty one the reader,
  // each with EAGAIN.
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  // A text larger than the pipe: the writer must wait and go on, not fail with EAGAIN.
  const std::string text(1 << 20, 'x');
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    // Counts bytes instead of waiting for the end of input, which cannot come while the write end
    // is open, and that closes after the join.
    while (got.size() < text.size()) {
      ssize_t n = read(fds[0], buf, sizeof buf);
      // An empty pipe gives -1 here, and the loop simply tries again.
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
  });
  platform::FdWriter w(fds[1], "pipe");
  EXPECT_FALSE(w.Write(text));
  reader.join();
  EXPECT_EQ(got, text);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
