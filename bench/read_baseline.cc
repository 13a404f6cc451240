// The yardsticks of the load benchmark: read a file into one block of its
// size and do nothing more.
//   read_baseline FILE           a freshly malloc'ed buffer, as a plain program would
//   read_baseline --huge FILE    fresh memory with transparent huge pages asked
//                                for (madvise), the fastest way to hold the bytes
//   read_baseline --halves FILE  the quiz's own read of a large file, alone: its
//                                block, read in two halves at once, one a
//                                thread; what the load spends beyond it is the
//                                parse

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "csv/source.h"
#include "platform/io.h"

namespace {

int ReadInHalves(int fd, const char* path, std::uint64_t size) {
  platform::FdReader reader(fd, path);
  const std::size_t middle = static_cast<std::size_t>(size / 2);
  std::optional<csv::WholeFile> file = csv::ReadInParts(reader, size, {&middle, 1});
  if (!file) return 1;
  // Use the bytes, so that nothing can be optimised away.
  return file->size == 0 || file->block.data()[file->size - 1] != 0x7f ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool huge = argc == 3 && std::strcmp(argv[1], "--huge") == 0;
  bool halves = argc == 3 && std::strcmp(argv[1], "--halves") == 0;
  if (argc != 2 && !huge && !halves) return 2;
  int fd = open(argv[argc - 1], O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return 1;
  if (halves) return ReadInHalves(fd, argv[argc - 1], static_cast<std::uint64_t>(st.st_size));
  auto size = static_cast<std::size_t>(st.st_size);
  char* buf = nullptr;
  if (huge) {
    void* p = mmap(nullptr, size + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return 1;
    buf = static_cast<char*>(p);
#ifdef MADV_HUGEPAGE
    (void)madvise(buf, size + 1, MADV_HUGEPAGE);  // advice: a kernel without them reads the same
#endif
  } else {
    buf = static_cast<char*>(std::malloc(size + 1));
  }
  if (buf == nullptr) return 1;
  std::size_t got = 0;
  for (ssize_t n; (n = read(fd, buf + got, size + 1 - got)) > 0;)
    got += static_cast<std::size_t>(n);
  // Use the bytes, so that nothing can be optimised away.
  return got == size && (size == 0 || buf[size - 1] != 0x7f) ? 0 : 1;
}
