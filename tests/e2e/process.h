#pragma once

// Runs the built program as a user would: through pipes, or in a pseudo-terminal.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// Faults injected by a preloaded library need a program that loads libraries.
#ifdef QUIZ_STATIC
#define SKIP_IF_STATIC() GTEST_SKIP() << "a program linked statically loads no preloaded library"
#else
#define SKIP_IF_STATIC() static_cast<void>(0)
#endif

namespace e2e {

// How a run ended.
struct Result {
  std::string out;   // standard output (a terminal's whole transcript, for a terminal)
  std::string err;   // standard error
  int status = -1;   // the exit status, or 128 + the signal that ended the process
  long peakKiB = 0;  // peak resident memory, for runs through pipes
};

// As Invocation::stdinFd: start the program with no standard input at all.
inline constexpr int ClosedStdin = -2;

struct Invocation {
  std::string program;                           // the program to run; the quiz when empty
  std::vector<std::string> args;                 // after argument 0
  std::optional<std::vector<std::string>> argv;  // the whole argument list, replacing the above
  std::string cwd;
  std::string input;       // written to standard input
  bool closeInput = true;  // false: standard input stays open until the program ends
  int stdinFd = -1;        // given descriptors replace the pipes
  int stdoutFd = -1;
  std::vector<std::string> env;  // added to the environment, "NAME=value"
  int timeoutMs = 20000;         // a run that takes longer is killed and fails
};

// The programs under test, as CMake built them: the quiz and quiz-check.
const std::string& Program();
const std::string& CheckProgram();

// A test with a folder of its own, which starts with a problems.csv of two
// problems (5+5 and 1+1) and is removed afterwards.
class InFolder : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes a file of the folder.
  void Write(const std::string& name, const std::string& content) const;
  std::string dir;
};

// Runs the program through pipes and collects everything it writes. A run
// that takes longer than its time-out is killed and fails the test.
Result Run(const Invocation& how);

// A run in a pseudo-terminal, driven step by step like a user at a keyboard.
class Terminal {
 public:
  Terminal(const std::vector<std::string>& args, const std::string& cwd);
  // Runs the program (the quiz, unless named) from bash, followed by then: a
  // command that sees what the program left in the terminal.
  Terminal(const std::vector<std::string>& args, const std::string& cwd, const std::string& then,
           const std::string& program = "");
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Reads until the transcript ends with text; false if it does not within 10 s.
  bool WaitFor(const std::string& text);
  // Types keys.
  void Type(const std::string& keys);
  // Whether anything was printed within the next ms milliseconds.
  bool QuietFor(int ms);
  // Reads to the end and waits for the program to end.
  Result Finish();

 private:
  bool ReadSome(int timeoutMs);
  int master = -1;
  int pid = -1;
  bool ended = false;
  std::string transcript;
};

}  // namespace e2e
