// quiz-check: checks problem files for the faults that make the quiz reject
// them and for the traps that would spoil a game of them.

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "check/check.h"
#include "check_cli/command_line.h"
#include "check_cli/file_list.h"
#include "check_cli/rewrite.h"
#include "platform/folder.h"
#include "platform/io.h"
#include "platform/process.h"
#include "report/format.h"

namespace {

[[noreturn]] void UsageError(std::string_view why) {
  (void)platform::Stderr().Write(cli::UsageErrorText(why));  // the status tells, if this cannot
  platform::Exit(2);
}

using check::Finding;
using check::Rule;
using check::Severity;
using cli::Mode;
using cli::Settings;

// The name of a file in reports.
std::string Shown(const cli::ListedFile& file, const Settings& settings) {
  return file.IsStdin() && settings.stdinName ? *settings.stdinName : file.shown;
}

// Checks one file, opened (or not) as opened says, and reports its findings
// that are reported, after those of its fix; returns its exit status.
int CheckFile(const cli::ListedFile& file, const cli::OpenedFile& opened, const Settings& settings,
              report::Report& report, const cli::FixOutcome& fixed = {}) {
  report.StartFile(Shown(file, settings));
  report::FileSummary counted;
  auto print = [&](const Finding& f) {
    if (!settings.Reported(f.rule)) return;
    if (f.severity == Severity::Error) ++counted.errors;
    if (f.severity == Severity::Warning) ++counted.warnings;
    report.Add(f);
  };
  // A finding about the whole file, of rule's text or note, carrying carried.
  auto about = [&](Rule rule, Severity severity, std::string_view carried) {
    Finding f{0, 0, severity, rule, {}, {}};
    if (severity == Severity::Note) {
      check::AppendNote(f.text, rule, carried);
    } else {
      check::AppendText(f.text, rule, carried);
    }
    print(f);
  };
  if (fixed.failure) about(Rule::FixFailed, Severity::Error, *fixed.failure);
  for (const std::string& note : fixed.notes) about(Rule::FixFailed, Severity::Note, note);
  check::Summary checked;
  if (const std::optional<std::string>& skipped = file.skipped ? file.skipped : opened.skipped) {
    // Only a regular file is read where a folder is walked: a FIFO would
    // wait for ever, a device give bytes without end.
    about(Rule::Unreadable, Severity::Note, *skipped);
    return 0;
  }
  if (file.noProblemFiles) {
    print({0, 0, Severity::Warning, Rule::NoProblems, *file.noProblemFiles, {}});
  } else if (const std::optional<std::string>& error = file.error ? file.error : opened.error) {
    about(Rule::Unreadable, Severity::Error, *error);
    checked.errors = 1;
  } else {
    platform::FdReader reader = cli::FileList::ReaderOf(file, opened);
    checked = check::Check(reader, print);
  }
  counted.problems = checked.problems;
  counted.refused = checked.errors > 0;
  if (!settings.quiet) report.Summarize(counted);
  if (counted.errors > 0) return 2;
  return counted.warnings > 0 && settings.failOnWarnings ? 1 : 0;
}

// Writes text to standard output and ends with status 0.
[[noreturn]] void Print(std::string_view text) {
  if (std::optional<std::string> error = platform::Stdout().Write(text)) {
    (void)platform::Stderr().Write("quiz-check: " + *error + "\n");  // nowhere else to tell
    platform::Exit(2);
  }
  platform::Exit(0);
}

// Nothing is changed unless every file named can be rewritten.
void RefuseWhatCannotBeRewritten(const cli::FileList& files) {
  for (const cli::ListedFile& file : files.Files()) {
    if (file.IsStdin()) {
      UsageError("--fix cannot rewrite standard input: --diff shows what it would change");
    }
    if (!file.root && !file.noProblemFiles && platform::NamesOtherThanFile(file.shown)) {
      UsageError("--fix rewrites regular files only, and " + file.shown + " is not one");
    }
  }
}

// Prints the diff of each file's fixes; returns the exit status.
int ShowFixes(const cli::FileList& files, const Settings& settings) {
  int status = 0;
  for (const cli::ListedFile& file : files.Files()) {
    cli::Diffed diffed =
        cli::DiffFile(file, Shown(file, settings), settings.reported, platform::Stdout(),
                      platform::Stderr(), isatty(STDOUT_FILENO) == 1);
    // A diff that cannot be written is cut short: nothing after it would be either.
    if (diffed.outputFailed) platform::Exit(2);
    status = std::max(status, diffed.status);
  }
  return status;
}

// Checks each file, fixed first where that is asked for, and reports what
// is found; returns the exit status.
int CheckFiles(const cli::FileList& files, const Settings& settings) {
  // A failed write ends the check at once.
  report::Report report(*settings.format, platform::Stdout(), [](const std::string& error) {
    (void)platform::Stderr().Write("quiz-check: " + error + "\n");  // nowhere else to tell
    platform::Exit(2);
  });
  int status = 0;
  for (const cli::ListedFile& file : files.Files()) {
    cli::OpenedFile opened;
    bool readable = !file.IsStdin() && !file.error && !file.skipped && !file.noProblemFiles;
    if (readable) opened = cli::FileList::Open(file, settings.mode == Mode::Fix);
    cli::FixOutcome fixed;
    if (settings.mode == Mode::Fix && readable && !opened.error && !opened.skipped) {
      fixed = cli::FixFile(file, opened, settings.reported);
      // What is checked is what the fix wrote.
      if (fixed.rewritten) opened = cli::FileList::Reopen(file, opened);
    }
    status = std::max(status, CheckFile(file, opened, settings, report, fixed));
  }
  report.Finish();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  cli::CommandLine line = cli::ReadCommandLine(args);
  if (line.error) {
    (void)platform::Stderr().Write(*line.error);  // the status tells, if this cannot
    platform::Exit(2);
  }
  if (line.print) Print(*line.print);
  cli::FileList files;
  for (const std::string& named : line.files) files.Add(named);
  if (line.settings.mode == Mode::Fix) RefuseWhatCannotBeRewritten(files);
  if (line.settings.mode == Mode::Diff) platform::Exit(ShowFixes(files, line.settings));
  platform::Exit(CheckFiles(files, line.settings));
}
