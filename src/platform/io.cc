#include "platform/io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// Whether err says that a descriptor someone else made non-blocking is not
// ready: then wait until it is, rather than report a failure the user did not
// cause.
bool NotReady(int err) {
  return err == EAGAIN || err == EWOULDBLOCK;  // GCOVR_EXCL_BR_LINE: one code on Linux
}

void AwaitReady(int fd, short events) {
  pollfd p{fd, events, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::string Reason(int err) {
#if QUIZ_HAVE_STRERRORDESC_NP
  // strerrordesc_np, unlike strerror, ignores the locale and gives nullptr
  // for an unknown code instead of making up a text.
  const char* description = strerrordesc_np(err);
#else
  // The program never sets a locale, so strerror speaks the C locale's
  // English; its made-up text for an unknown code is not passed on.
  const char* description = std::strerror(err);
  if (description != nullptr && std::string_view(description).starts_with("Unknown error")) {
    description = nullptr;
  }
#endif
  if (description == nullptr || *description == '\0') {
    return "errno " + std::to_string(err);
  }
  std::string reason(description);
  // "No such file" reads "no such file", while "RPC struct is bad" keeps its acronym.
  if (IsAsciiUpper(reason[0]) && (reason.size() == 1 || !IsAsciiUpper(reason[1]))) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return reason;
}

std::string ErrorText(std::string_view operation, std::string_view name, int err) {
  std::string text;
  text.append(operation).append(" ").append(name).append(": ").append(Reason(err));
  return text;
}

ReadResult FdReader::Read(std::span<char> buf) {
  for (;;) {
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n >= 0) {
      position += n;
      return {static_cast<std::size_t>(n), std::nullopt};
    }
    if (errno == EINTR) continue;
    if (NotReady(errno)) {
      AwaitReady(fd, POLLIN);
      continue;
    }
    return {0, ErrorText("read", name, errno)};
  }
}

std::optional<std::uint64_t> FdReader::SizeHint() {
  if (known) {
    if (!known->regular || known->size < 0) return std::nullopt;
    return static_cast<std::uint64_t>(known->size);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<ReadResult> FdReader::ReadAt(std::span<char> buf, std::uint64_t offset) {
  if (known) {
    if (!known->regular) return std::nullopt;
    return ReadFrom(buf, position, offset);
  }
  off_t at = lseek(fd, 0, SEEK_CUR);
  // A pipe or a terminal has no offsets; any other failure is a failed read.
  if (at < 0 && errno == ESPIPE) return std::nullopt;
  if (at < 0) return ReadResult{0, ErrorText("read", name, errno)};
  return ReadFrom(buf, at, offset);
}

ReadResult FdReader::ReadFrom(std::span<char> buf, off_t from, std::uint64_t offset) const {
  if (offset > static_cast<std::uint64_t>(INT64_MAX - from)) {
    return ReadResult{0, ErrorText("read", name, EOVERFLOW)};
  }
  for (;;) {
    ssize_t n = pread(fd, buf.data(), buf.size(), from + static_cast<off_t>(offset));
    if (n >= 0) return ReadResult{static_cast<std::size_t>(n), std::nullopt};
    if (errno != EINTR) return ReadResult{0, ErrorText("read", name, errno)};
  }
}

bool FdReader::ReadsAtOffsets() {
  if (known) return known->regular;
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> FdWriter::Write(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n >= 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (NotReady(errno)) {
      AwaitReady(fd, POLLOUT);
      continue;
    }
    return ErrorText("write", name, errno);
  }
  return std::nullopt;
}

void Descriptor::Close() {
  if (fd >= 0) (void)close(fd);  // a descriptor read from only: nothing can be lost
  fd = -1;
}

OpenResult OpenAt(int folder, const std::string& name, int flags, mode_t mode,
                  std::string_view operation, std::string_view shown) {
  for (;;) {
    Descriptor opened(openat(folder, name.c_str(), flags | O_CLOEXEC, mode));
    if (opened.Get() < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      return {Descriptor(), ErrorText(operation, shown, err), err};
    }
    // A process started with a standard stream closed would otherwise find
    // the file in its place: answers read from the problem file, or reports
    // written into it. Above the three, a closed stream stays closed.
    if (opened.Get() <= STDERR_FILENO) {
      Descriptor above(fcntl(opened.Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
      if (above.Get() < 0) {
        int err = errno;
        return {Descriptor(), ErrorText(operation, shown, err), err};
      }
      return {std::move(above), std::nullopt};
    }
    return {std::move(opened), std::nullopt};
  }
}

OpenResult OpenForReading(const std::string& path) {
  return OpenAt(AT_FDCWD, path, O_RDONLY, 0, "open", path);
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t largest,
                                         std::string& error) {
  OpenResult opened = OpenAt(AT_FDCWD, path, O_RDONLY | O_NONBLOCK, 0, "open", path);
  if (opened.error) {
    error = *opened.error;
    return std::nullopt;
  }
  struct stat st {};
  if (fstat(opened.fd.Get(), &st) != 0) {
    error = ErrorText("stat", path, errno);  // GCOVR_EXCL_LINE: fstat fails on no open file
    return std::nullopt;                     // GCOVR_EXCL_LINE
  }
  if (!S_ISREG(st.st_mode)) {
    error = "read " + path + ": not a regular file";
    return std::nullopt;
  }
  std::string text;
  FdReader reader(opened.fd.Get(), path);
  char buf[65536];
  for (;;) {
    ReadResult read = reader.Read(buf);
    if (read.error) {
      error = *read.error;
      return std::nullopt;
    }
    if (read.count == 0) return text;
    if (text.size() + read.count > largest) {
      error = "read " + path + ": larger than such a file can be (" + std::to_string(largest) +
              " bytes)";
      return std::nullopt;
    }
    text.append(buf, read.count);
  }
}

namespace {

// Made before main runs: a use needs no check that they exist.
FdReader standardInput(STDIN_FILENO, "/dev/stdin");
FdWriter standardOutput(STDOUT_FILENO, "/dev/stdout");
FdWriter standardError(STDERR_FILENO, "/dev/stderr");

}  // namespace

Reader& Stdin() { return standardInput; }
Writer& Stdout() { return standardOutput; }
Writer& Stderr() { return standardError; }

bool ReadAtExactly(Reader& r, std::span<char> into, std::uint64_t offset) {
  while (!into.empty()) {
    std::optional<ReadResult> got = r.ReadAt(into, offset);
    if (!got || got->error || got->count == 0) return false;
    into = into.subspan(got->count);
    offset += got->count;
  }
  return true;
}

std::string OutOfMemory(const Reader& r) { return ErrorText("read", r.Name(), ENOMEM); }

}  // namespace platform
