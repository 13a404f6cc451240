/*
 * Starts a program in a child process and gathers what it prints and how it ends, through three
 * pipes or in a pseudo-terminal. Run feeds the input and drains both outputs in one poll loop
 * under a single deadline, then reaps the child. Terminal keeps its child between calls and adds
 * what it reads to one transcript, which the waiting calls look at. Both prepare their arguments
 * with Argv before forking and turn the raw wait status into one number with Status. Trouble is
 * reported as a test failure, so they belong inside a running test.
 */
#include "process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace e2e {
namespace {

// The pointers lead into static storage, which the next call replaces: use them before calling
// again, and from one thread at a time.
std::vector<char*> Argv(const Invocation& how) {
  static std::vector<std::string> storage;
  storage = how.argv ? *how.argv
                     : std::vector<std::string>{how.program.empty() ? Program() : how.program};
  if (!how.argv) storage.insert(storage.end(), how.args.begin(), how.args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

// Folds both ways of ending into one number, as a shell does: exit 2 gives 2, death by SIGKILL (9)
// gives 128 + 9 = 137.
int Status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// Monotonic, so that setting the system clock cannot stretch or cut a deadline.
long long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

}  // namespace

const std::string& Program() {
  static const std::string path = QUIZ_PROGRAM;
  return path;
}

const std::string& CheckProgram() {
  static const std::string path = QUIZ_CHECK_PROGRAM;
  return path;
}

void InFolder::SetUp() {
  // mkdtemp writes the folder's name over the X's, hence an array and not a pointer to a literal.
  char name[] = "/tmp/quiz_e2e.XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  dir = name;
  Write("problems.csv", "5+5,10\n1+1,2\n");
}

void InFolder::TearDown() { std::filesystem::remove_all(dir); }

void InFolder::Write(const std::string& name, const std::string& content) const {
  std::ofstream(dir + "/" + name, std::ios::binary) << content;
}

Result Run(const Invocation& how) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the pipes' own descriptors out of the program; the copies dup2 makes lack
  // the flag and stay. Were in[1] inherited, the program would hold its own input open and never
  // read its end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  std::vector<char*> argv = Argv(how);
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  for (const std::string& e : how.env) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  // Ignored here, so the program inherits it ignored, as it may from a shell
  // or a script: a broken pipe on its output must still end it by the signal.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    if (how.stdinFd == ClosedStdin) {
      close(0);
    } else {
      dup2(how.stdinFd >= 0 ? how.stdinFd : in[0], 0);
    }
    dup2(how.stdoutFd >= 0 ? how.stdoutFd : out[1], 1);
    dup2(err[1], 2);
    if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(127);
    execve((how.program.empty() ? Program() : how.program).c_str(), argv.data(), env.data());
    _exit(127);
  }
  // The parent must drop these ends: while it held out[1] or err[1], its reads would never come to
  // an end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  // The input goes in as the program takes it, while its output is read:
  // neither side waits for the other however much there is.
  Result r;
  std::size_t written = 0;
  int inFd = in[1];
  if (how.input.empty() && how.closeInput) {
    close(inFd);
    // poll skips a negative descriptor, so -1 takes the input out of the loop.
    inFd = -1;
  }
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  // Counts the outputs still open: the loop lasts until both are closed, not until the process
  // exits.
  int open = 2;
  long long deadline = NowMs() + how.timeoutMs;
  while (open > 0) {
    int left = static_cast<int>(deadline - NowMs());
    if (left <= 0 || poll(fds, 3, left) == 0) {
      ADD_FAILURE() << "the program did not end in time";
      kill(pid, SIGKILL);
      break;
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      ssize_t n = write(fds[2].fd, how.input.data() + written, how.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A program that ended early leaves its input unread: that is no failure.
      if (n < 0 && errno != EAGAIN) written = how.input.size();
      if (written == how.input.size()) {
        if (how.closeInput) close(fds[2].fd);
        // Left in the set, a pipe with room would wake poll at once every time.
        fds[2].fd = -1;
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  rusage usage{};
  int raw = 0;
  wait4(pid, &raw, 0, &usage);
  r.peakKiB = usage.ru_maxrss;
  // Closes the input only if the loop has not: closing a number twice could close a descriptor
  // opened since.
  if (!how.closeInput || fds[2].fd >= 0) close(in[1]);
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd >= 0) close(fds[i].fd);
  }
  r.status = Status(raw);
  return r;
}

Terminal::Terminal(const std::vector<std::string>& args, const std::string& cwd)
    : Terminal(args, cwd, "") {}

Terminal::Terminal(const std::vector<std::string>& args, const std::string& cwd,
                   const std::string& then, const std::string& program) {
  Invocation how;
  how.program = program;
  how.args = args;
  const std::string& run = program.empty() ? Program() : program;
  if (!then.empty()) {
    // bash -c 'SCRIPT' NAME ARGS...: the program runs as "$0" "$@".
    how.argv = std::vector<std::string>{"/bin/bash", "-c", "\"$0\" \"$@\"; " + then, run};
    how.argv->insert(how.argv->end(), args.begin(), args.end());
  }
  std::vector<char*> argv = Argv(how);
  const std::string& file = then.empty() ? run : (*how.argv)[0];
  pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execv(file.c_str(), argv.data());
    _exit(127);
  }
  if (pid < 0) ADD_FAILURE() << "forkpty";
}

Terminal::~Terminal() {
  // Finish leaves pid at -1, which must not reach kill: there it means every process the caller
  // may signal.
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (master >= 0) close(master);
}

bool Terminal::ReadSome(int timeoutMs) {
  pollfd p{master, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  ssize_t n = read(master, buf, sizeof buf);
  if (n <= 0) {
    ended = true;  // EIO: the program has closed the terminal
    return false;
  }
  transcript.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool Terminal::WaitFor(const std::string& text) {
  long long deadline = NowMs() + 10000;
  // The text must be the very end of the transcript, so output that already runs past it does not
  // count.
  while (!transcript.ends_with(text)) {
    int left = static_cast<int>(deadline - NowMs());
    if (left <= 0 || !ReadSome(left)) return false;
  }
  return true;
}

void Terminal::Type(const std::string& keys) {
  if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    ADD_FAILURE() << "typing";
  }
}

// Reads on after output arrives, until the time is up or the terminal ends; true means that
// nothing was added.
bool Terminal::QuietFor(int ms) {
  std::size_t before = transcript.size();
  long long deadline = NowMs() + ms;
  for (int left = ms; left > 0; left = static_cast<int>(deadline - NowMs())) {
    if (!ReadSome(left)) break;
  }
  return transcript.size() == before;
}

Result Terminal::Finish() {
  long long deadline = NowMs() + 10000;
  for (int left = 10000; left > 0 && !ended; left = static_cast<int>(deadline - NowMs())) {
    ReadSome(left);
  }
  if (!ended) {
    ADD_FAILURE() << "the program did not end within 10 s";
    kill(pid, SIGKILL);
  }
  Result r;
  r.out = transcript;
  int raw = 0;
  waitpid(pid, &raw, 0);
  // Reaped: the destructor must not signal or wait for this number again.
  pid = -1;
  r.status = Status(raw);
  return r;
}

}  // namespace e2e
