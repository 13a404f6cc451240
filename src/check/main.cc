// quiz-check: checks problem files for the faults that make the quiz reject
// them and for the traps that would spoil a game of them.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "platform/io.h"
#include "platform/process.h"

namespace {

constexpr std::string_view Usage = "usage: quiz-check [OPTION]... [--] FILE...\n";

constexpr std::string_view Help =
    "Checks quiz problem files for the faults that make the quiz reject them and\n"
    "for the traps that would spoil a game: answers no one can type, questions\n"
    "that send control characters to the terminal, questions asked twice.\n"
    "\n"
    "One line per finding, then a summary line for each file with findings:\n"
    "  FILE:LINE:COLUMN: error: TEXT [RULE]\n"
    "  FILE:LINE:COLUMN: warning: TEXT [RULE]\n"
    "Lines and columns count from 1, columns in characters. A file without\n"
    "findings passes in silence. A FILE of - is standard input.\n"
    "\n"
    "  --quiet                print no summary lines\n"
    "  --select RULE[,RULE]   report only these warnings (errors always)\n"
    "  --ignore RULE[,RULE]   do not report these warnings\n"
    "  --fail-on error|warning  the least finding that fails the check (warning)\n"
    "  --stdin-filename NAME  the name of standard input in reports\n"
    "  --list-rules           list the rules, their severity and fix\n"
    "  --explain RULE         print what a rule finds, and why it matters\n"
    "  -h, --help             print this help and exit\n"
    "  --version              print the version and exit\n"
    "\n"
    "Exit status: 0 when no file has a finding that fails the check, 1 when some\n"
    "have warnings only, 2 when a file has an error or cannot be read, and on a\n"
    "usage error.\n";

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
    constexpr std::size_t LongestRule = 24;
    char* start = Room(file.size() + 2 * (1 + Digits) + sizeof ": warning: " + f.text.size() +
                       sizeof " []" + LongestRule + 1);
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
    Put(at, " [");
    Put(at, check::InfoOf(f.rule).name);
    *at++ = ']';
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

// What the command line asks for beside the files.
struct Settings {
  bool quiet = false;
  bool failOnWarnings = true;
  std::optional<std::string> stdinName;
  // For each rule, whether its findings are reported; errors always are.
  std::vector<bool> reported = std::vector<bool>(check::Rules().size(), true);

  [[nodiscard]] bool Reported(check::Rule rule) const {
    return reported[static_cast<std::size_t>(rule)];
  }
};

// Checks one file and prints its findings that are reported; returns its
// exit status.
int CheckFile(const std::string& name, const Settings& settings, Output& out) {
  std::string shown = name == "-" && settings.stdinName ? *settings.stdinName : name;
  std::uint64_t errors = 0, warnings = 0;
  auto print = [&](const check::Finding& f) {
    if (!settings.Reported(f.rule)) return;
    if (f.severity == check::Severity::Error) ++errors;
    if (f.severity == check::Severity::Warning) ++warnings;
    out.Add(shown, f);
  };
  check::Summary summary;
  if (name == "-") {
    summary = check::Check(platform::Stdin(), print);
  } else {
    platform::OpenResult opened = platform::OpenForReading(name);
    if (opened.error) {
      print({0, 0, check::Severity::Error, check::Rule::Unreadable, *opened.error});
    } else {
      platform::FdReader file(opened.fd.Get(), name);
      summary = check::Check(file, print);
    }
  }
  // A file without findings passes in silence. A file with an error is one
  // the quiz refuses: its problems are those read before the error.
  if (!settings.quiet && errors > 0) {
    out.Add(shown + ": " + Count(errors, "error") + ", " + Count(warnings, "warning") +
            "; the quiz refuses the file (" + Count(summary.problems, "problem") +
            " read before the error)\n");
  } else if (!settings.quiet && warnings > 0) {
    out.Add(shown + ": " + Count(summary.problems, "problem") + ", 0 errors, " +
            Count(warnings, "warning") + "\n");
  }
  if (errors > 0) return 2;
  return warnings > 0 && settings.failOnWarnings ? 1 : 0;
}

// Every rule's name, for a usage error.
std::string RuleNames() {
  std::string names;
  for (const check::RuleInfo& r : check::Rules()) {
    if (!names.empty()) names += ", ";
    names += r.name;
  }
  return names;
}

// The rules of a comma-separated list; a name that is none is a usage error.
std::vector<check::Rule> RuleList(std::string_view list) {
  std::vector<check::Rule> rules;
  for (;;) {
    std::string_view name = list.substr(0, list.find(','));
    std::optional<check::Rule> rule = check::RuleNamed(name);
    if (!rule)
      UsageError("no rule is named '" + std::string(name) + "'; the rules are: " + RuleNames());
    rules.push_back(*rule);
    if (name.size() == list.size()) return rules;
    list.remove_prefix(name.size() + 1);
  }
}

void ListRules(Output& out) {
  for (const check::RuleInfo& r : check::Rules()) {
    std::string line(r.name);
    line.resize(24, ' ');
    line += check::SeverityName(r.severity);
    line.resize(33, ' ');
    line += r.fixable ? "fix     " : "-       ";
    line.append(r.summary).append("\n");
    out.Add(line);
  }
}

void Explain(const check::RuleInfo& r, Output& out) {
  out.Add(std::string(r.name) + ": " + std::string(r.summary) + "\n" +
          "severity: " + std::string(check::SeverityName(r.severity)) +
          "; fix: " + (r.fixable ? "yes, with --fix" : "none") + "\n\n" + std::string(r.page));
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  std::vector<std::string> files;
  std::vector<check::Rule> selected, ignored;
  bool selecting = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      files.emplace_back(arg);
      continue;
    }
    // An option's value after = or as the next argument.
    std::string_view option = arg.substr(0, arg.find('='));
    auto value = [&]() -> std::string_view {
      if (option.size() < arg.size()) return arg.substr(option.size() + 1);
      if (i + 1 == argc) UsageError("option " + std::string(option) + " needs a value");
      return argv[++i];
    };
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--quiet") {
      settings.quiet = true;
    } else if (option == "--select") {
      selecting = true;
      for (check::Rule r : RuleList(value())) selected.push_back(r);
    } else if (option == "--ignore") {
      for (check::Rule r : RuleList(value())) {
        if (check::InfoOf(r).severity == check::Severity::Error) {
          UsageError(std::string(check::InfoOf(r).name) +
                     " is an error, which cannot be ignored: the quiz refuses the file whatever "
                     "one says");
        }
        ignored.push_back(r);
      }
    } else if (option == "--fail-on") {
      std::string_view level = value();
      if (level != "error" && level != "warning") {
        UsageError("--fail-on takes error or warning, not '" + std::string(level) + "'");
      }
      settings.failOnWarnings = level == "warning";
    } else if (option == "--stdin-filename") {
      settings.stdinName = std::string(value());
    } else if (arg == "--list-rules") {
      Output out;
      ListRules(out);
      out.Flush();
      platform::Exit(0);
    } else if (option == "--explain") {
      std::vector<check::Rule> rules = RuleList(value());
      Output out;
      for (std::size_t k = 0; k < rules.size(); ++k) {
        if (k > 0) out.Add("\n");
        Explain(check::InfoOf(rules[k]), out);
      }
      out.Flush();
      platform::Exit(0);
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
  if (selecting) {
    for (const check::RuleInfo& r : check::Rules()) {
      settings.reported[static_cast<std::size_t>(r.rule)] =
          r.severity == check::Severity::Error ||
          std::find(selected.begin(), selected.end(), r.rule) != selected.end();
    }
  }
  for (check::Rule r : ignored) settings.reported[static_cast<std::size_t>(r)] = false;
  Output out;
  int status = 0;
  for (const std::string& name : files) status = std::max(status, CheckFile(name, settings, out));
  out.Flush();
  platform::Exit(status);
}
