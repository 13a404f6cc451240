#pragma once

// Streams over file descriptors, with the operating system's error texts.
//
// Every failure is returned as the text the user will see:
// "<operation> <name>: <reason>", e.g. "open problems.csv: no such file or directory".

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// The outcome of one read request.
struct ReadResult {
  std::size_t count = 0;             // bytes delivered; 0 and no error: end of input
  std::optional<std::string> error;  // the failure's text; count is then 0
};

// A source of bytes. Read blocks until it can deliver at least one byte, meets
// the end of input, or fails.
class Reader {
 public:
  virtual ~Reader() = default;
  [[nodiscard]] virtual ReadResult Read(std::span<char> buf) = 0;
  // The number of bytes the stream holds, when that is known before reading
  // (a regular file); nullopt for pipes, terminals and the like.
  [[nodiscard]] virtual std::optional<std::uint64_t> SizeHint() { return std::nullopt; }
  // Reads from offset bytes past the stream's position without moving it,
  // where the stream allows that (a regular file); nullopt where it does not
  // (a pipe). Finding the position may fail as a read does.
  // Calls from several threads at once are safe.
  [[nodiscard]] virtual std::optional<ReadResult> ReadAt(std::span<char> buf,
                                                         std::uint64_t offset) {
    (void)buf;  // a stream read in order has nothing to read at an offset
    (void)offset;
    return std::nullopt;
  }
  // Whether the stream is a regular file, or a text like one, which ReadAt
  // reads at offsets, and which ends where it ends: not a pipe, a terminal
  // or a device.
  [[nodiscard]] virtual bool ReadsAtOffsets() { return false; }
  // The name that the stream's error texts carry ("/dev/stdin", a path).
  [[nodiscard]] virtual std::string_view Name() const = 0;
};

// A sink of bytes. Write hands the whole text over before it returns, in one
// request to the system, repeated only for a part that was not accepted; it
// returns the failure's text, or nullopt when every byte was written.
class Writer {
 public:
  virtual ~Writer() = default;
  [[nodiscard]] virtual std::optional<std::string> Write(std::string_view text) = 0;
};

// The system's description of an error code, starting in lower case
// ("no such file or directory"), or "errno N" for a code without one.
[[nodiscard]] std::string Reason(int err);

// "<operation> <name>: <reason>".
[[nodiscard]] std::string ErrorText(std::string_view operation, std::string_view name, int err);

// Reads a file descriptor; the descriptor stays open.
class FdReader final : public Reader {
 public:
  FdReader(int fd, std::string name) : fd(fd), name(std::move(name)) {}
  // A file just opened, whose state fstat gave as opened: what it is and its
  // size are known without asking again, and its offset is its start and
  // moves only with this reader's reads (nothing else reads the open file),
  // so reads at offsets need no seek.
  FdReader(int fd, std::string name, const struct stat& opened)
      : fd(fd), name(std::move(name)), known(Known{S_ISREG(opened.st_mode), opened.st_size}) {}
  [[nodiscard]] ReadResult Read(std::span<char> buf) override;
  [[nodiscard]] std::optional<std::uint64_t> SizeHint() override;
  [[nodiscard]] std::optional<ReadResult> ReadAt(std::span<char> buf,
                                                 std::uint64_t offset) override;
  [[nodiscard]] bool ReadsAtOffsets() override;
  [[nodiscard]] std::string_view Name() const override { return name; }

 private:
  // A read at offset bytes past from.
  [[nodiscard]] ReadResult ReadFrom(std::span<char> buf, off_t from, std::uint64_t offset) const;

  int fd;
  std::string name;
  struct Known {
    bool regular;
    off_t size;
  };
  std::optional<Known> known;
  off_t position = 0;  // where known: the offset, moved by each read
};

// Writes to a file descriptor; the descriptor stays open.
class FdWriter final : public Writer {
 public:
  FdWriter(int fd, std::string name) : fd(fd), name(std::move(name)) {}
  [[nodiscard]] std::optional<std::string> Write(std::string_view text) override;

 private:
  int fd;
  std::string name;
};

// A file descriptor and its ownership: closed when its owner goes. Movable,
// not copyable; -1 owns nothing.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd = std::exchange(other.fd, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  [[nodiscard]] int Get() const { return fd; }
  // Gives the descriptor up, for its new owner to close: -1 owns nothing.
  [[nodiscard]] int Release() { return std::exchange(fd, -1); }

 private:
  // Once, whatever close says: the descriptor is gone either way.
  void Close();
  int fd = -1;
};

// An open file, or the text of the failure to open it.
struct OpenResult {
  Descriptor fd;
  std::optional<std::string> error;  // "open <path>: <reason>"
  int code = 0;                      // the error's number
};

// Opens name in folder (AT_FDCWD: the working folder) with flags and
// O_CLOEXEC, and mode for a file it makes, never as a standard stream; an
// open interrupted by a signal is tried again. The failure's text is
// "<operation> <shown>: <reason>".
[[nodiscard]] OpenResult OpenAt(int folder, const std::string& name, int flags, mode_t mode,
                                std::string_view operation, std::string_view shown);
// Opens path, unchanged, for reading; an open interrupted by a signal is tried again.
[[nodiscard]] OpenResult OpenForReading(const std::string& path);

// Reads the whole of into from offset bytes past the stream's position, at
// an offset (Reader::ReadAt); false when the stream cannot be read so, a read
// fails, or the stream ends first.
[[nodiscard]] bool ReadAtExactly(Reader& r, std::span<char> into, std::uint64_t offset);

// The whole of a small regular file at path: at most largest bytes, or a
// failure's text in error (a FIFO or a device is neither waited for nor
// read without end).
[[nodiscard]] std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t largest,
                                                       std::string& error);

// The text of running out of memory while reading r:
// "read <name>: cannot allocate memory".
[[nodiscard]] std::string OutOfMemory(const Reader& r);

// The standard streams, named "/dev/stdin", "/dev/stdout" and "/dev/stderr".
// Safe to use from any thread: each print is one whole write.
Reader& Stdin();
Writer& Stdout();
Writer& Stderr();

}  // namespace platform
