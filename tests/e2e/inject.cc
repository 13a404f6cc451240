// Loaded into the program under test (LD_PRELOAD) to make its system calls
// misbehave as real ones may, each fault asked for by a variable of the
// environment:
//   QUIZ_TEST_STDIN_BYTES=N  once N bytes have been read from descriptor 0,
//                            every further read of it fails with EIO;
//   QUIZ_TEST_INTERRUPT=1    every read and write is first interrupted (EINTR),
//                            then finds its descriptor not ready (EAGAIN),
//                            and a write takes at most 3 bytes at a time; the
//                            wait for the descriptor is interrupted once;
//   QUIZ_TEST_FAIL=CALL:ERRNO[:SKIP][,...]
//                            CALL (open, openat, fcntl, fstat, fstatat,
//                            faccessat, mmap, mremap, read, pread64, lseek,
//                            pthread_create, write, fchmod, fchown, fsync,
//                            close, rename, renameat, unlinkat, flistxattr,
//                            fgetxattr, fsetxattr or fremovexattr) fails
//                            with the error number ERRNO, after SKIP calls
//                            that succeed (default 0); later calls succeed.
//                            A close that fails has closed its descriptor,
//                            as on Linux. A read of descriptor 0 counts only
//                            where QUIZ_TEST_STDIN_BYTES is not given;
//   QUIZ_TEST_SWAP=CALL:SKIP:A:B
//                            right before the call of CALL (openat, fstat,
//                            fstatat, faccessat, renameat or pread64) that
//                            follows SKIP others, the paths A and B are
//                            exchanged, atomically: what someone else who
//                            can write to a folder may do at any moment.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

long long Number(const char* name) {
  const char* text = std::getenv(name);
  return text == nullptr ? -1 : std::atoll(text);
}

bool Interrupting() {
  static const bool on = Number("QUIZ_TEST_INTERRUPT") == 1;
  return on;
}

// Whether this call of call must fail; if so, errno is set to the error
// asked for. QUIZ_TEST_FAIL may ask for several faults, separated by commas,
// each counting its own calls.
bool Fails(const char* call) {
  const char* fault = std::getenv("QUIZ_TEST_FAIL");
  static long calls[16] = {};
  std::size_t n = std::strlen(call);
  for (int i = 0; fault != nullptr && *fault != '\0' && i < 16; ++i) {
    const char* comma = std::strchr(fault, ',');
    if (std::strncmp(fault, call, n) == 0 && fault[n] == ':') {
      char* rest = nullptr;
      long code = std::strtol(fault + n + 1, &rest, 10);
      long skip = *rest == ':' ? std::strtol(rest + 1, nullptr, 10) : 0;
      if (calls[i]++ == skip) {
        errno = static_cast<int>(code);
        return true;
      }
    }
    fault = comma == nullptr ? nullptr : comma + 1;
  }
  return false;
}

// Exchanges the paths of QUIZ_TEST_SWAP before the call it names.
void SwapBefore(const char* call) {
  static long calls = 0;
  const char* swap = std::getenv("QUIZ_TEST_SWAP");
  std::size_t n = std::strlen(call);
  if (swap == nullptr || std::strncmp(swap, call, n) != 0 || swap[n] != ':') return;
  char* rest = nullptr;
  long skip = std::strtol(swap + n + 1, &rest, 10);
  if (calls++ != skip || *rest != ':') return;
  const char* a = rest + 1;
  const char* colon = std::strchr(a, ':');
  if (colon == nullptr) return;
  char first[4096] = {};
  std::memcpy(first, a,
              static_cast<std::size_t>(colon - a) < sizeof first - 1
                  ? static_cast<std::size_t>(colon - a)
                  : sizeof first - 1);
  (void)renameat2(AT_FDCWD, first, AT_FDCWD, colon + 1, RENAME_EXCHANGE);
}

// The faults of one read or write, in turn: interrupted, not ready, done.
bool Stumbles(int& step) {
  if (!Interrupting()) return false;
  step = (step + 1) % 3;
  if (step == 1) errno = EINTR;
  if (step == 2) errno = EAGAIN;
  return step != 0;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buf, size_t n) {
  static const auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
  static const long long limit = Number("QUIZ_TEST_STDIN_BYTES");
  static long long taken = 0;
  static int step = 0;
  if (Stumbles(step)) return -1;
  if ((fd != 0 || limit < 0) && Fails("read")) return -1;
  if (fd != 0 || limit < 0) return real(fd, buf, n);
  if (taken >= limit) {
    errno = EIO;
    return -1;
  }
  ssize_t got = real(
      fd, buf, n < static_cast<size_t>(limit - taken) ? n : static_cast<size_t>(limit - taken));
  if (got > 0) taken += got;
  return got;
}

ssize_t write(int fd, const void* buf, size_t n) {
  static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  static int step = 0;
  if (Stumbles(step) || Fails("write")) return -1;
  return real(fd, buf, Interrupting() && n > 3 ? 3 : n);
}

int fchmod(int fd, mode_t mode) {
  static const auto real = Real<int (*)(int, mode_t)>("fchmod");
  if (Fails("fchmod")) return -1;
  return real(fd, mode);
}

int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  if (Fails("fsync")) return -1;
  return real(fd);
}

int rename(const char* from, const char* to) {
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  if (Fails("rename")) return -1;
  return real(from, to);
}

int open(const char* path, int flags, ...) {
  static const auto real = Real<int (*)(const char*, int, ...)>("open");
  if (Fails("open")) return -1;
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
  va_end(args);
  return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
  SwapBefore("openat");
  if (Fails("openat")) return -1;
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
  va_end(args);
  return real(folder, path, flags, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  static const auto real = Real<int (*)(int, uid_t, gid_t)>("fchown");
  if (Fails("fchown")) return -1;
  return real(fd, owner, group);
}

int close(int fd) {
  static const auto real = Real<int (*)(int)>("close");
  if (Fails("close")) {
    int err = errno;
    real(fd);
    errno = err;
    return -1;
  }
  return real(fd);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
  SwapBefore("renameat");
  if (Fails("renameat")) return -1;
  return real(fromFolder, from, toFolder, to);
}

int unlinkat(int folder, const char* path, int flags) {
  static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
  if (Fails("unlinkat")) return -1;
  return real(folder, path, flags);
}

int fstatat(int folder, const char* path, struct stat* st, int flags) {
  static const auto real = Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
  SwapBefore("fstatat");
  if (Fails("fstatat")) return -1;
  return real(folder, path, st, flags);
}

int faccessat(int folder, const char* path, int mode, int flags) {
  static const auto real = Real<int (*)(int, const char*, int, int)>("faccessat");
  SwapBefore("faccessat");
  if (Fails("faccessat")) return -1;
  return real(folder, path, mode, flags);
}

off_t lseek(int fd, off_t offset, int whence) {
  static const auto real = Real<off_t (*)(int, off_t, int)>("lseek");
  if (Fails("lseek")) return -1;
  return real(fd, offset, whence);
}

ssize_t flistxattr(int fd, char* list, size_t size) {
  static const auto real = Real<ssize_t (*)(int, char*, size_t)>("flistxattr");
  if (Fails("flistxattr")) return -1;
  return real(fd, list, size);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
  static const auto real = Real<ssize_t (*)(int, const char*, void*, size_t)>("fgetxattr");
  if (Fails("fgetxattr")) return -1;
  return real(fd, name, value, size);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  static const auto real = Real<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
  if (Fails("fsetxattr")) return -1;
  return real(fd, name, value, size, flags);
}

int fremovexattr(int fd, const char* name) {
  static const auto real = Real<int (*)(int, const char*)>("fremovexattr");
  if (Fails("fremovexattr")) return -1;
  return real(fd, name);
}

int poll(pollfd* fds, nfds_t n, int timeout) {
  static const auto real = Real<int (*)(pollfd*, nfds_t, int)>("poll");
  static bool interrupted = false;
  if (Interrupting() && !interrupted) {
    interrupted = true;
    errno = EINTR;
    return -1;
  }
  return real(fds, n, timeout);
}

int fcntl(int fd, int command, ...) {
  static const auto real = Real<int (*)(int, int, ...)>("fcntl");
  if (Fails("fcntl")) return -1;
  va_list args;
  va_start(args, command);
  long arg = va_arg(args, long);
  va_end(args);
  return real(fd, command, arg);
}

int fstat(int fd, struct stat* st) {
  static const auto real = Real<int (*)(int, struct stat*)>("fstat");
  SwapBefore("fstat");
  if (Fails("fstat")) return -1;
  return real(fd, st);
}

void* mmap(void* at, size_t n, int prot, int flags, int fd, off_t offset) {
  static const auto real = Real<void* (*)(void*, size_t, int, int, int, off_t)>("mmap");
  if (Fails("mmap")) return MAP_FAILED;
  return real(at, n, prot, flags, fd, offset);
}

void* mremap(void* old, size_t oldSize, size_t newSize, int flags, ...) {
  static const auto real = Real<void* (*)(void*, size_t, size_t, int, ...)>("mremap");
  if (Fails("mremap")) return MAP_FAILED;
  // A move to a place of the caller's comes with that place.
  void* to = nullptr;
  if ((flags & MREMAP_FIXED) != 0) {
    va_list rest;
    va_start(rest, flags);
    to = va_arg(rest, void*);
    va_end(rest);
  }
  return real(old, oldSize, newSize, flags, to);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t offset) {
  static const auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
  SwapBefore("pread64");
  if (Fails("pread64")) return -1;
  return real(fd, buf, n, offset);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                   void* arg) {
  static const auto real =
      Real<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  if (Fails("pthread_create")) return errno;  // an error number, not -1, as threads report them
  return real(thread, attr, start, arg);
}

}  // extern "C"
