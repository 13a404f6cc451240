// Loaded into the program under test (LD_PRELOAD) to make its standard input
// fail: once QUIZ_TEST_STDIN_BYTES bytes have been read from descriptor 0,
// every further read of it fails with an input/output error.

#include <dlfcn.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

long long Limit() {
  const char* text = std::getenv("QUIZ_TEST_STDIN_BYTES");
  return text == nullptr ? -1 : std::atoll(text);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  static const auto real = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  static const long long limit = Limit();
  static long long taken = 0;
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
