// quiz-check: checks problem files for the faults that make the quiz reject
// them and for the traps that would spoil a game of them.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "platform/io.h"
#include "platform/process.h"

namespace {

constexpr std::string_view Usage = "usage: quiz-check [--quiet] [--] FILE...\n";

constexpr std::string_view Help =
    "Checks quiz problem files for the faults that make the quiz reject them and\n"
    "for the traps that would spoil a game: answers no one can type, questions\n"
    "that send control characters to the terminal, questions asked twice.\n"
    "\n"
    "One line per finding, then a summary line for each file with findings:\n"
    "  FILE:LINE:COLUMN: error: TEXT\n"
    "  FILE:LINE:COLUMN: warning: TEXT\n"
    "  FILE: N problems, N errors, N warnings\n"
    "Lines and columns count from 1, columns in characters. A file without\n"
    "findings passes in silence. A FILE of - is standard input.\n"
    "\n"
    "  --quiet    print no summary lines\n"
    "  -h, --help print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 when no file has a finding, 1 when some have warnings only,\n"
    "2 when a file has an error or cannot be read, and on a usage error.\n";

// Standard output, written in large pieces: a file can have millions of
// findings. A failed write ends the program.
class Output {
 public:
  void Add(std::string_view s) {
    char* at = Room(s.size());
    Put(at, s);
    used += s.size();
  }

  // A finding's line: FILE:LINE:COLUMN: SEVERITY: TEXT, or FILE: SEVERITY:
  // TEXT for one about the whole file; room is made once for all of it.
  void Add(std::string_view file, const check::Finding& f) {
    constexpr std::size_t Digits = 20;  // of any 64-bit number
    char* start = Room(file.size() + 2 * (1 + Digits) + sizeof ": warning: " + f.text.size() + 1);
    char* at = start;
    Put(at, file);
    if (f.line > 0) {
      *at++ = ':';
      at = std::to_chars(at, at + Digits, f.line).ptr;
      *at++ = ':';
      at = std::to_chars(at, at + Digits, f.column).ptr;
    }
    switch (f.severity) {
      case check::Severity::Error: Put(at, ": error: "); break;
      case check::Severity::Warning: Put(at, ": warning: "); break;
      case check::Severity::Note: Put(at, ": note: "); break;
    }
    Put(at, f.text);
    *at++ = '\n';
    used += static_cast<std::size_t>(at - start);
  }

  void Flush() {
    if (used == 0) return;
    if (std::optional<std::string> error = platform::Stdout().Write({buffer.data(), used})) {
      (void)platform::Stderr().Write("quiz-check: " + *error + "\n");  // nowhere else to tell
      platform::Exit(2);
    }
    used = 0;
  }

 private:
  static constexpr std::size_t Size = std::size_t{64} << 10;

  // Where n more bytes can be written, the buffer written out first when it
  // has not room for them, and grown when it never could.
  char* Room(std::size_t n) {
    if (buffer.size() - used < n) {
      Flush();
      if (buffer.size() < n) buffer.resize(n);
    }
    return buffer.data() + used;
  }
  static void Put(char*& at, std::string_view s) {
    std::memcpy(at, s.data(), s.size());
    at += s.size();
  }

  std::vector<char> buffer = std::vector<char>(Size);
  std::size_t used = 0;
};

std::string Count(std::uint64_t n, std::string_view noun) {
  std::string s = std::to_string(n);
  s.append(" ").append(noun);
  if (n != 1) s += 's';
  return s;
}

[[noreturn]] void UsageError(std::string_view why) {
  std::string text = "quiz-check: ";
  text.append(why).append("\n").append(Usage);
  (void)platform::Stderr().Write(text);  // the status tells, if this cannot
  platform::Exit(2);
}

// Checks one file and prints its findings; returns its exit status.
int CheckFile(const std::string& name, bool quiet, Output& out) {
  check::Summary summary;
  auto print = [&](const check::Finding& f) { out.Add(name, f); };
  if (name == "-") {
    summary = check::Check(platform::Stdin(), print);
  } else {
    platform::OpenResult opened = platform::OpenForReading(name);
    if (opened.error) {
      summary.errors = 1;
      print({0, 0, check::Severity::Error, *opened.error});
    } else {
      platform::FdReader file(opened.fd.Get(), name);
      summary = check::Check(file, print);
    }
  }
  // A file without findings passes in silence.
  if (!quiet && summary.errors + summary.warnings > 0) {
    out.Add(name + ": " + Count(summary.problems, "problem") + ", " +
            Count(summary.errors, "error") + ", " + Count(summary.warnings, "warning") + "\n");
  }
  if (summary.errors > 0) return 2;
  return summary.warnings > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      files.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      Output out;
      out.Add(Usage);
      out.Add(Help);
      out.Flush();
      platform::Exit(0);
    } else if (arg == "--version") {
      Output out;
      out.Add("quiz-check " QUIZ_VERSION "\n");
      out.Flush();
      platform::Exit(0);
    } else {
      UsageError("unknown option " + std::string(arg));
    }
  }
  if (files.empty()) UsageError("no file to check");
  Output out;
  int status = 0;
  for (const std::string& name : files) status = std::max(status, CheckFile(name, quiet, out));
  out.Flush();
  platform::Exit(status);
}
