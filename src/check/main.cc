// quiz-check: checks problem files for the faults that make the quiz reject
// them and for the traps that would spoil a game of them.

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "check/check.h"
#include "check/diff.h"
#include "check/file_list.h"
#include "check/fix.h"
#include "check/report.h"
#include "platform/io.h"
#include "platform/process.h"
#include "platform/replace.h"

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
    "findings passes in silence. A FILE of - is standard input; a folder stands\n"
    "for every *.csv beneath it. A file named twice is checked once.\n"
    "\n"
    "  --format FORMAT        text, json (JSON Lines), sarif or github\n"
    "  --quiet                print no summary lines\n"
    "  --select RULE[,RULE]   report only these warnings (errors always)\n"
    "  --ignore RULE[,RULE]   do not report these warnings\n"
    "  --fail-on error|warning  the least finding that fails the check (warning)\n"
    "  --fix                  mend in place what has one right mend; report the rest\n"
    "  --diff                 print what --fix would change, as a unified diff\n"
    "  --stdin-filename NAME  the name of standard input in reports\n"
    "  --list-rules           list the rules, their severity and fix\n"
    "  --explain RULE         print what a rule finds, and why it matters\n"
    "  -h, --help             print this help and exit\n"
    "  --version              print the version and exit\n"
    "\n"
    "Exit status: 0 when no file has a finding that fails the check, 1 when some\n"
    "have warnings only, 2 when a file has an error or cannot be read, and on a\n"
    "usage error. With --diff: 0 when no file would change, 1 when some would.\n";

[[noreturn]] void UsageError(std::string_view why) {
  std::string text = "quiz-check: ";
  text.append(check::TextName(why)).append("\n").append(Usage);
  (void)platform::Stderr().Write(text);  // the status tells, if this cannot
  platform::Exit(2);
}

// What is done with each file: checked; mended, then checked; or its mends
// shown.
enum class Mode { Check, Fix, Diff };

// What the command line asks for beside the files.
struct Settings {
  Mode mode = Mode::Check;
  bool quiet = false;
  bool failOnWarnings = true;
  check::Format format = check::Format::Text;
  std::optional<std::string> stdinName;
  // For each rule, whether its findings are reported; errors always are.
  std::vector<bool> reported = std::vector<bool>(check::Rules().size(), true);

  [[nodiscard]] bool Reported(check::Rule rule) const {
    return reported[static_cast<std::size_t>(rule)];
  }
  // The fixes of the warnings reported: a warning ignored is left as it is.
  [[nodiscard]] check::Fixes Fixes() const {
    return {Reported(check::Rule::ByteOrderMark), Reported(check::Rule::AnswerLeadingBlank),
            Reported(check::Rule::AnswerTrailingBlank)};
  }
};

// The name of a file in reports.
std::string Shown(const check::ListedFile& file, const Settings& settings) {
  return file.shown == "-" && !file.root && settings.stdinName ? *settings.stdinName : file.shown;
}

bool IsStdin(const check::ListedFile& file) { return file.shown == "-" && !file.root; }

// What a file's fix did: its failure, with the file left as it was; or,
// once it is rewritten, what could not be kept of it.
struct FixOutcome {
  std::optional<std::string> failure;
  std::vector<std::string> notes;
  bool rewritten = false;
};

// Checks one file, opened (or not) as opened says, and reports its findings
// that are reported, after those of its fix; returns its exit status.
int CheckFile(const check::ListedFile& file, const check::OpenedFile& opened,
              const Settings& settings, check::Report& report, const FixOutcome& fixed = {}) {
  report.StartFile(Shown(file, settings));
  check::FileSummary counted;
  auto print = [&](const check::Finding& f) {
    if (!settings.Reported(f.rule)) return;
    if (f.severity == check::Severity::Error) ++counted.errors;
    if (f.severity == check::Severity::Warning) ++counted.warnings;
    report.Add(f);
  };
  if (fixed.failure) {
    print({0, 0, check::Severity::Error, check::Rule::FixFailed,
           "the fixes are not written, and the file is left as it was: " + *fixed.failure});
  }
  for (const std::string& note : fixed.notes) {
    print({0, 0, check::Severity::Note, check::Rule::FixFailed,
           "the fixes are written, but " + note});
  }
  check::Summary checked;
  if (const std::optional<std::string>& skipped = file.skipped ? file.skipped : opened.skipped) {
    // Only a regular file is read where a folder is walked: a FIFO would
    // wait for ever, a device give bytes without end.
    print({0, 0, check::Severity::Note, check::Rule::Unreadable, *skipped});
    return 0;
  }
  if (file.noProblemFiles) {
    print({0, 0, check::Severity::Warning, check::Rule::NoProblems, *file.noProblemFiles});
  } else if (IsStdin(file)) {
    checked = check::Check(platform::Stdin(), print);
  } else if (const std::optional<std::string>& error = file.error ? file.error : opened.error) {
    print({0, 0, check::Severity::Error, check::Rule::Unreadable, *error});
    checked.errors = 1;
  } else {
    platform::FdReader reader(opened.fd.Get(), file.shown);
    checked = check::Check(reader, print);
  }
  counted.problems = checked.problems;
  counted.refused = checked.errors > 0;
  if (!settings.quiet) report.Summarize(counted);
  if (counted.errors > 0) return 2;
  return counted.warnings > 0 && settings.failOnWarnings ? 1 : 0;
}

// Mends the file in place, where it needs mending and the quiz does not
// refuse it for a fault that no fix mends.
FixOutcome MendInPlace(const check::ListedFile& file, const check::OpenedFile& opened,
                       const check::Fixes& fixes) {
  platform::FdReader reader(opened.fd.Get(), file.shown);
  check::Mended needed = check::Mend(reader, nullptr, fixes);
  if (needed.failure && !needed.failure->empty()) return {needed.failure, {}, false};
  if (needed.failure || !needed.changed) return {};
  platform::Replaced replaced = platform::ReplaceFile(
      opened.folder.Get(), opened.name, opened.fd.Get(), file.shown,
      platform::StateOf(opened.state),
      [&reader, &fixes](platform::Writer& out) -> std::optional<std::string> {
        check::MendedWriter mended(out);
        if (std::optional<std::string> failure = check::Mend(reader, &mended, fixes).failure) {
          if (failure->empty()) return std::string(reader.Name()) + " changed since it was read";
          return failure;
        }
        return mended.Flush();
      });
  bool rewritten = !replaced.failure;
  return {std::move(replaced.failure), std::move(replaced.notes), rewritten};
}

// Says on standard error why a file's mends cannot be shown; status 2.
int CannotDiff(const std::string& why) {
  // the status tells, if this cannot
  (void)platform::Stderr().Write("quiz-check: " + check::TextName(why) + "\n");
  return 2;
}

// Prints the unified diff of what --fix would change in the file; returns
// 1 where it would change it, 0 where not, and 2 where it cannot be read.
int DiffOf(const check::ListedFile& file, const Settings& settings) {
  if (file.error) return CannotDiff(*file.error);
  if (file.noProblemFiles || file.skipped) {
    std::string note =
        Shown(file, settings) + ": " + (file.skipped ? *file.skipped : *file.noProblemFiles);
    (void)platform::Stderr().Write("quiz-check: " + check::TextName(note) + "\n");  // a note
    return 0;
  }
  check::OpenedFile opened;
  if (!IsStdin(file)) opened = check::FileList::Open(file, false);
  if (opened.error) return CannotDiff(*opened.error);
  if (opened.skipped) {
    (void)platform::Stderr().Write(
        "quiz-check: " + check::TextName(Shown(file, settings) + ": " + *opened.skipped) + "\n");
    return 0;
  }
  int fd = IsStdin(file) ? STDIN_FILENO : opened.fd.Get();
  platform::FdReader stream(fd, IsStdin(file) ? "/dev/stdin" : file.shown);
  // A stream that cannot be read at offsets (a pipe) is held in memory, to be
  // read twice.
  platform::Reader* reader = &stream;
  std::unique_ptr<check::HeldText> held;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::string text;
    if (std::optional<std::string> error = check::HeldText::ReadAll(stream, text)) {
      return CannotDiff(*error);
    }
    held = std::make_unique<check::HeldText>(std::move(text), std::string(stream.Name()));
    reader = held.get();
  }
  check::Fixes fixes = settings.Fixes();
  check::Mended needed = check::Mend(*reader, nullptr, fixes);
  if (needed.failure && !needed.failure->empty()) return CannotDiff(*needed.failure);
  if (needed.failure || !needed.changed) return 0;
  check::UnifiedDiff diff(Shown(file, settings), [](std::string_view hunk) {
    if (std::optional<std::string> error = platform::Stdout().Write(hunk)) {
      (void)platform::Stderr().Write("quiz-check: " + *error + "\n");  // nowhere else to tell
      platform::Exit(2);
    }
  });
  if (std::optional<std::string> failure = check::Mend(*reader, &diff, fixes).failure) {
    return CannotDiff(failure->empty() ? file.shown + " changed since it was read" : *failure);
  }
  diff.Finish();
  return 1;
}

// The fix and the diff of a file whose mend takes more memory than there is
// (the lines of a change are held whole) fail as a read does.
FixOutcome Fix(const check::ListedFile& file, const check::OpenedFile& opened,
               const check::Fixes& fixes) {
  try {
    return MendInPlace(file, opened, fixes);
  } catch (const std::bad_alloc&) {
    return {platform::ErrorText("read", file.shown, ENOMEM), {}, false};
  }
}

int DiffFile(const check::ListedFile& file, const Settings& settings) {
  try {
    return DiffOf(file, settings);
  } catch (const std::bad_alloc&) {
    return CannotDiff(platform::ErrorText("read", file.shown, ENOMEM));
  }
}

// Writes text to standard output and ends with status 0.
[[noreturn]] void Print(std::string_view text) {
  if (std::optional<std::string> error = platform::Stdout().Write(text)) {
    (void)platform::Stderr().Write("quiz-check: " + *error + "\n");  // nowhere else to tell
    platform::Exit(2);
  }
  platform::Exit(0);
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

std::string ListRules() {
  std::string list;
  for (const check::RuleInfo& r : check::Rules()) {
    std::string line(r.name);
    line.resize(24, ' ');
    line += check::SeverityName(r.severity);
    line.resize(33, ' ');
    line += r.fixable ? "fix     " : "-       ";
    list.append(line).append(r.summary).append("\n");
  }
  return list;
}

std::string Explain(const check::RuleInfo& r) {
  return std::string(r.name) + ": " + std::string(r.summary) + "\n" +
         "severity: " + std::string(check::SeverityName(r.severity)) +
         "; fix: " + (r.fixable ? "yes, with --fix" : "none") + "\n\n" + std::string(r.page);
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  std::vector<std::string> named;
  std::vector<check::Rule> selected, ignored;
  bool selecting = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      named.emplace_back(arg);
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
    } else if (arg == "--fix") {
      if (settings.mode == Mode::Check) settings.mode = Mode::Fix;
    } else if (arg == "--diff") {
      settings.mode = Mode::Diff;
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
    } else if (option == "--format") {
      std::string_view name = value();
      if (name == "text") {
        settings.format = check::Format::Text;
      } else if (name == "json") {
        settings.format = check::Format::Json;
      } else if (name == "sarif") {
        settings.format = check::Format::Sarif;
      } else if (name == "github") {
        settings.format = check::Format::Github;
      } else {
        UsageError("--format takes text, json, sarif or github, not '" + std::string(name) + "'");
      }
    } else if (arg == "--list-rules") {
      Print(ListRules());
    } else if (option == "--explain") {
      std::string pages;
      for (check::Rule rule : RuleList(value())) {
        if (!pages.empty()) pages += "\n";
        pages += Explain(check::InfoOf(rule));
      }
      Print(pages);
    } else if (arg == "--help" || arg == "-h") {
      Print(std::string(Usage) + std::string(Help));
    } else if (arg == "--version") {
      Print("quiz-check " QUIZ_VERSION "\n");
    } else {
      UsageError("unknown option " + std::string(arg));
    }
  }
  if (named.empty()) UsageError("no file to check");
  check::FileList files;
  for (const std::string& arg : named) files.Add(arg);
  if (settings.mode == Mode::Fix) {
    // Nothing is changed unless every file named can be rewritten.
    for (const check::ListedFile& file : files.Files()) {
      if (IsStdin(file)) {
        UsageError("--fix cannot rewrite standard input: --diff shows what it would change");
      }
      struct stat st {};
      if (!file.root && stat(file.shown.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
          !file.noProblemFiles) {
        UsageError("--fix rewrites regular files only, and " + file.shown + " is not one");
      }
    }
  }
  if (selecting) {
    for (const check::RuleInfo& r : check::Rules()) {
      settings.reported[static_cast<std::size_t>(r.rule)] =
          r.severity == check::Severity::Error ||
          std::find(selected.begin(), selected.end(), r.rule) != selected.end();
    }
  }
  for (check::Rule r : ignored) settings.reported[static_cast<std::size_t>(r)] = false;
  if (settings.mode == Mode::Diff) {
    int status = 0;
    for (const check::ListedFile& file : files.Files())
      status = std::max(status, DiffFile(file, settings));
    platform::Exit(status);
  }
  // A failed write ends the check at once.
  check::Report report(settings.format, platform::Stdout(), [](const std::string& error) {
    (void)platform::Stderr().Write("quiz-check: " + error + "\n");  // nowhere else to tell
    platform::Exit(2);
  });
  int status = 0;
  for (const check::ListedFile& file : files.Files()) {
    check::OpenedFile opened;
    bool readable = !IsStdin(file) && !file.error && !file.skipped && !file.noProblemFiles;
    if (readable) opened = check::FileList::Open(file, settings.mode == Mode::Fix);
    FixOutcome fixed;
    if (settings.mode == Mode::Fix && readable && !opened.error && !opened.skipped) {
      fixed = Fix(file, opened, settings.Fixes());
      // What is checked is what the fix wrote.
      if (fixed.rewritten) opened = check::FileList::Reopen(file, opened);
    }
    status = std::max(status, CheckFile(file, opened, settings, report, fixed));
  }
  report.Finish();
  platform::Exit(status);
}
