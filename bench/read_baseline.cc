// The yardstick of the load benchmark: reads a file into one freshly
// malloc'ed buffer of its size, as a plain program would, and does nothing more.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return 1;
  auto size = static_cast<std::size_t>(st.st_size);
  char* buf = static_cast<char*>(std::malloc(size + 1));
  if (buf == nullptr) return 1;
  std::size_t got = 0;
  for (ssize_t n; (n = read(fd, buf + got, size + 1 - got)) > 0;)
    got += static_cast<std::size_t>(n);
  // Use the bytes, so that nothing can be optimised away.
  return got == size && (size == 0 || buf[size - 1] != 0x7f) ? 0 : 1;
}
