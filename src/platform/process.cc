#include "platform/process.h"

#if QUIZ_HAVE_MALLOPT
#include <malloc.h>
#endif
#include <termios.h>
#include <unistd.h>
#include <csignal>

#include "platform/io.h"

namespace platform {
namespace {

// Appends n in decimal, zero-filled to at least width digits.
void AppendPadded(std::string& s, long n, std::size_t width) {
  if (n < 0) {
    s += '-';
    n = -n;
  }
  std::string digits = std::to_string(n);
  if (digits.size() < width) s.append(width - digits.size(), '0');
  s += digits;
}

}  // namespace

void Init() { std::signal(SIGPIPE, SIG_DFL); }

void HandLargeBlocksBack() {
#if QUIZ_HAVE_MALLOPT
  // A fixed threshold: glibc's own rises to the largest block freed, after
  // which such blocks stay in the heap, resident, once freed.
  (void)mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

void Exit(int status) {
  // _exit, not exit: the other thread may be mid-write, and nothing may run after us.
  _exit(status);
}

void DiscardTypedInput() {
  // Only in the foreground: a background job that flushes its terminal is
  // stopped by SIGTTOU instead of ending.
  if (isatty(STDIN_FILENO) != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
    // A courtesy to the shell: if it fails, the keys typed stay for it to read.
    (void)tcflush(STDIN_FILENO, TCIFLUSH);
  }
}

std::string FatalLine(std::string_view message, std::string_view err, const std::tm& local) {
  std::string line;
  line.reserve(21 + message.size() + err.size());
  AppendPadded(line, long{local.tm_year} + 1900, 4);
  line += '/';
  AppendPadded(line, local.tm_mon + 1, 2);
  line += '/';
  AppendPadded(line, local.tm_mday, 2);
  line += ' ';
  AppendPadded(line, local.tm_hour, 2);
  line += ':';
  AppendPadded(line, local.tm_min, 2);
  line += ':';
  AppendPadded(line, local.tm_sec, 2);
  line.append(" ").append(message).append(" ").append(err).append("\n");
  return line;
}

void Fatal(std::string_view message, std::string_view err) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // There is nowhere left to report a report that cannot be written.
  (void)Stderr().Write(FatalLine(message, err, local));
  Exit(1);
}

}  // namespace platform
