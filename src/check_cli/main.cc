// quiz-check: checks problem files for the faults that make the quiz reject
// them and for the traps that would spoil a game of them.

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check/check.h"
#include "check_cli/baseline.h"
#include "check_cli/columns.h"
#include "check_cli/command_line.h"
#include "check_cli/config.h"
#include "check_cli/file_list.h"
#include "check_cli/rewrite.h"
#include "fix/fix.h"
#include "lsp/server.h"
#include "platform/folder.h"
#include "platform/held_text.h"
#include "platform/io.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "report/escape.h"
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
using report::Against;

// quiz-check's own failure, outside any file: its text and status 2.
[[noreturn]] void Fail(std::string_view why) {
  (void)platform::Stderr().Write("quiz-check: " + report::TextName(why) +
                                 "\n");  // the status tells
  platform::Exit(2);
}

// What one file is checked with, and the baseline its warnings are kept
// back by or recorded in, under the name its entries give it.
struct Applied {
  cli::FileSettings settings;
  cli::Baseline* baseline = nullptr;
  bool recording = false;
  // The file's path without links, as its configuration and a baseline
  // know it; the baseline's path and the file's name in it.
  std::string at, baselinePath, entryName;
};

// Each file's settings and baseline, found before any is checked: a
// configuration or baseline that cannot be read or is wrong ends the run.
class Settled {
 public:
  explicit Settled(const Settings& settings)
      : settings(settings), configs(settings.config, settings.noConfig) {
    if (settings.writeBaseline) {
      recorded.emplace(cli::FolderOf(*settings.writeBaseline));
    }
  }

  Applied For(const cli::ListedFile& file) {
    std::string at = PathOf(file);
    std::string error;
    std::shared_ptr<const cli::Config> config = configs.For(at.substr(0, at.rfind('/') + 1), error);
    if (!error.empty()) Fail(error);
    Applied applied;
    applied.at = at;
    applied.settings = cli::Apply(settings.choices, config, at);
    if (recorded) {
      applied.baseline = &*recorded;
      applied.recording = true;
    } else if (std::optional<std::string> path = cli::BaselineFor(settings.baseline, config)) {
      applied.baselinePath = std::move(*path);
    }
    if (!applied.baselinePath.empty()) applied.baseline = Load(applied.baselinePath);
    if (applied.baseline) applied.entryName = applied.baseline->EntryName(at);
    return applied;
  }

  // Writes the baseline recorded, if one is.
  void Record() const {
    if (!recorded) return;
    const std::string& path = *settings.writeBaseline;
    platform::OpenResult made =
        platform::OpenAt(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, 0666, "create", path);
    if (made.error) Fail(*made.error);
    platform::FdWriter out(made.fd.Get(), path);
    if (std::optional<std::string> error = out.Write(recorded->Text())) Fail(*error);
  }

 private:
  // Standard input is where its name in reports says, or in the working
  // folder. A folder's files are resolved once for all of them.
  std::string PathOf(const cli::ListedFile& file) {
    const std::string& name =
        file.IsStdin() && settings.stdinName ? *settings.stdinName : file.shown;
    std::size_t slash = name.rfind('/');
    std::string written = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    auto known = folders.find(written);
    if (known == folders.end()) known = folders.emplace(written, cli::FolderOf(name)).first;
    return known->second + name.substr(slash + 1);
  }

  cli::Baseline* Load(const std::string& path) {
    auto known = baselines.find(path);
    if (known != baselines.end()) return &known->second;
    std::string error;
    std::optional<cli::Baseline> read = cli::Baseline::Read(path, cli::FolderOf(path), error);
    if (!read) Fail(error);
    return &baselines.emplace(path, std::move(*read)).first->second;
  }

  const Settings& settings;
  cli::Configs configs;
  std::map<std::string, std::string> folders;  // as written: without links
  std::map<std::string, cli::Baseline> baselines;
  std::optional<cli::Baseline> recorded;
};

// The name of a file in reports.
std::string Shown(const cli::ListedFile& file, const Settings& settings) {
  return file.IsStdin() && settings.stdinName ? *settings.stdinName : file.shown;
}

// What the check of one file found beside its findings.
struct Examined {
  check::Summary checked;
  bool skipped = false;  // not read, and nothing reported of it but why
};

using Sink = std::function<void(const Finding&)>;

// Checks one file, opened (or not) as opened says, and hands each finding
// that is reported, after those of its fix, to found, in file order, as the
// report of its file will write it but for the baseline.
Examined Examine(const cli::ListedFile& file, const cli::OpenedFile& opened,
                 const Settings& settings, const Applied& applied, const report::Report& report,
                 const cli::FixOutcome& fixed, const Sink& found) {
  // The file as it is checked; held whole where it must be read again
  // and cannot be read at offsets.
  std::optional<platform::FdReader> reader;
  std::string heldText;
  std::optional<platform::HeldText> held;
  platform::Reader* stream = nullptr;
  std::optional<cli::Columns> columns;
  Finding rewritten;
  auto print = [&](const Finding& original) {
    if (!applied.settings.reported.Has(original.rule)) return;
    const Finding* f = &original;
    if (!f->fix.separators.empty() && report.WritesFixes() && stream && stream->ReadsAtOffsets()) {
      // The reading has ended at this fault: the file is read again for
      // the edits that write it anew.
      rewritten = original;
      rewritten.fix.edits = fix::SeparatorEdits(*stream, applied.settings.reported);
      f = &rewritten;
    }
    if (columns && f->line > 0) {
      rewritten = *f;
      // Only text and github output count in other units, and they write no ends.
      rewritten.column = columns->Of(f->line, f->column);
      f = &rewritten;
    }
    found(*f);
  };
  // A finding about the whole file, of rule's text or note, carrying carried.
  auto about = [&](Rule rule, Severity severity, std::string_view carried) {
    Finding f{0, 0, severity, rule, {}, {}, {}, {}};
    if (severity == Severity::Note) {
      check::AppendNote(f.text, rule, carried);
    } else {
      check::AppendText(f.text, rule, carried);
    }
    print(f);
  };
  if (fixed.failure) about(Rule::FixFailed, Severity::Error, *fixed.failure);
  for (const std::string& note : fixed.notes) about(Rule::FixFailed, Severity::Note, note);
  Examined examined;
  if (const std::optional<std::string>& skipped = file.skipped ? file.skipped : opened.skipped) {
    // Only a regular file is read where a folder is walked: a FIFO would
    // wait for ever, a device give bytes without end.
    about(Rule::Unreadable, Severity::Note, *skipped);
    examined.skipped = true;
    return examined;
  }
  if (file.noProblemFiles) {
    print({0, 0, Severity::Warning, Rule::NoProblems, *file.noProblemFiles, {}, {}, {}});
  } else if (const std::optional<std::string>& error = file.error ? file.error : opened.error) {
    about(Rule::Unreadable, Severity::Error, *error);
    examined.checked.errors = 1;
  } else {
    reader.emplace(cli::FileList::ReaderOf(file, opened));
    stream = &*reader;
    std::optional<std::string> failure;
    if (settings.columnUnit != cli::ColumnUnit::Character) {
      if (!reader->ReadsAtOffsets()) {
        failure = platform::HeldText::ReadAll(*reader, heldText);
        held.emplace(heldText, std::string(reader->Name()));
        stream = &*held;
      }
      columns.emplace(*stream, settings.columnUnit);
    }
    if (failure) {
      about(Rule::Unreadable, Severity::Error, *failure);
      examined.checked.errors = 1;
    } else {
      examined.checked = check::Check(*stream, print, {}, {.ends = report.WritesEnds()});
    }
  }
  return examined;
}

// Reports one file: the findings examine hands on, held to its baseline, and
// its summary; returns its exit status.
int ReportFile(const cli::ListedFile& file, const Settings& settings, const Applied& applied,
               report::Report& report, const std::function<Examined(const Sink&)>& examine) {
  report.StartFile(Shown(file, settings));
  report::FileSummary counted;
  cli::Baseline* baseline = applied.baseline;
  Examined examined = examine([&](const Finding& f) {
    // Only warnings are kept back: the quiz refuses a file with an error.
    if (baseline && f.severity == Severity::Warning) {
      if (applied.recording) {
        baseline->Add(applied.entryName, f);
        ++counted.kept;
        return;
      }
      if (baseline->Keeps(applied.entryName, f)) {
        ++counted.kept;
        if (report.ShowsKept()) report.Add(f, Against::Kept);
        return;
      }
    }
    if (f.severity == Severity::Error) ++counted.errors;
    if (f.severity == Severity::Warning) ++counted.warnings;
    report.Add(f, baseline && !applied.recording ? Against::New : Against::NoBaseline);
  });
  if (examined.skipped) return 0;
  if (baseline && !applied.recording) {
    for (const cli::Baseline::Stale& stale : baseline->StaleOf(applied.entryName)) {
      Finding gone{0, 0, Severity::Note, stale.rule, {}, {}, {}, {}};
      gone.text =
          "the baseline keeps back a finding that is no longer found, " +
          (stale.question.empty() ? std::string("about the file")
                                  : "in the problem of the question \"" + stale.question + "\"");
      report.Add(gone, Against::Gone);
    }
  }
  counted.problems = examined.checked.problems;
  counted.refused = examined.checked.errors > 0;
  if (!settings.quiet) report.Summarize(counted);
  if (counted.errors > 0) return 2;
  return counted.warnings > 0 && applied.settings.failOnWarnings ? 1 : 0;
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
int ShowFixes(const cli::FileList& files, const Settings& settings,
              const std::vector<Applied>& applied) {
  int status = 0;
  for (std::size_t i = 0; i < files.Files().size(); ++i) {
    const cli::ListedFile& file = files.Files()[i];
    cli::Diffed diffed =
        cli::DiffFile(file, Shown(file, settings), applied[i].settings.reported, platform::Stdout(),
                      platform::Stderr(), isatty(STDOUT_FILENO) == 1);
    // A diff that cannot be written is cut short: nothing after it would be either.
    if (diffed.outputFailed) platform::Exit(2);
    status = std::max(status, diffed.status);
  }
  return status;
}

// A file's check done on a thread of the pool: its findings held until the
// files before it are reported, their texts and questions one after another
// in a buffer of the file's, so that the thread that reports them frees a
// few blocks a file rather than some for each finding.
struct Checked {
  unsigned worker = 0;     // the thread of the pool that checked it
  cli::OpenedFile opened;  // where this thread is to check it instead
  std::optional<Examined> examined;
  struct Held {
    Finding finding;  // its text and question in texts
    std::size_t textSize, questionSize;
  };
  std::vector<Held> findings;
  std::string texts;
  // Past its budget, a file's findings are not held: the reporting thread
  // checks it again in its turn, as it is read.
  static constexpr std::size_t Budget = std::size_t{128} << 10;
  bool overBudget = false;

  void Hold(const Finding& f) {
    if (overBudget) return;
    if (texts.size() + findings.size() * sizeof(Held) > Budget) {
      overBudget = true;
      Drop();
      return;
    }
    Held& held =
        findings.emplace_back(Held{{f.line, f.column, f.severity, f.rule, {}, {}, {}, f.end},
                                   f.text.size(),
                                   f.question.size()});
    if (!f.fix.edits.empty() || !f.fix.separators.empty()) held.finding.fix = f.fix;
    texts.append(f.text).append(f.question);
  }
  void Drop() {
    std::vector<Held>().swap(findings);
    std::string().swap(texts);
  }
  // Hands each finding held to found, in order.
  void Replay(const Sink& found) const {
    Finding f;
    const char* at = texts.data();
    for (const Held& held : findings) {
      f = held.finding;
      f.text.assign(at, held.textSize);
      f.question = {at + held.textSize, held.questionSize};
      at += held.textSize + held.questionSize;
      found(f);
    }
  }
};

// The largest file checked on a thread of the pool, its findings held in
// memory: a larger one is checked by this thread, in its turn, as it is read.
constexpr std::uint64_t HeldAtMost = std::uint64_t{1} << 20;

// Checks the files on every core the process may use, and reports them
// in order, each whole, exactly as one after another would.
int CheckAtOnce(const cli::FileList& files, const Settings& settings,
                const std::vector<Applied>& applied, unsigned threads, report::Report& report) {
  const std::vector<cli::ListedFile>& listed = files.Files();
  std::vector<Checked> checked(listed.size());
  // Each thread opens its batch of a folder's files from the folder once.
  std::vector<cli::FileList::HeldFolder> held(threads);
  // The files each thread checked that are reported, for it to free: memory
  // freed by another thread than the one that took it waits for that
  // thread's heap, which is busy.
  std::mutex spentMutex;
  std::vector<std::vector<std::size_t>> spent(threads);
  auto work = [&](std::size_t i, unsigned worker) {
    std::vector<std::size_t> freed;
    {
      std::lock_guard lock(spentMutex);
      freed.swap(spent[worker]);
    }
    for (std::size_t k : freed) checked[k] = {};
    const cli::ListedFile& file = listed[i];
    // A file found beneath a folder is opened without waiting, whatever it
    // is; one named, only where it was a regular file when listed, so that
    // no thread of the pool waits for a FIFO's writer.
    if (!file.IsToOpen() || (!file.root && !file.regular)) return;
    Checked& c = checked[i];
    c.worker = worker;
    c.opened = cli::FileList::Open(file, false, held[worker]);
    // What is no regular file (or could not be opened) is reported by the
    // reporting thread, as it was opened; a large file is checked there
    // too, opened again in its turn.
    if (c.opened.error || c.opened.skipped || !S_ISREG(c.opened.state.st_mode)) return;
    if (static_cast<std::uint64_t>(c.opened.state.st_size) > HeldAtMost) {
      c.opened = {};
      return;
    }
    try {
      c.examined = Examine(file, c.opened, settings, applied[i], report, {},
                           [&](const Finding& f) { c.Hold(f); });
      // GCOVR_EXCL_START: memory cannot be made to run out at a chosen place
    } catch (const std::bad_alloc&) {
      c.overBudget = true;
      c.Drop();
    }
    // GCOVR_EXCL_STOP
    if (c.overBudget) c.examined.reset();
    c.opened = {};
  };
  int status = 0;
  cli::FileList::HeldFolder mine;
  auto done = [&](std::size_t i) {
    const cli::ListedFile& file = listed[i];
    Checked& c = checked[i];
    bool opened = c.opened.fd.Get() >= 0 || c.opened.error || c.opened.skipped;
    if (!c.examined && file.IsToOpen() && !opened)
      c.opened = cli::FileList::Open(file, false, mine);
    status =
        std::max(status, ReportFile(file, settings, applied[i], report, [&](const Sink& found) {
                   if (!c.examined)
                     return Examine(file, c.opened, settings, applied[i], report, {}, found);
                   c.Replay(found);
                   return *c.examined;
                 }));
    if (c.examined) {
      std::lock_guard lock(spentMutex);
      spent[c.worker].push_back(i);
    } else {
      c = {};
    }
  };
  // Batches of a few files, so that a folder's are opened from it once a
  // batch; up to 512 files ahead of the report, which a burst of files of
  // many findings keeps busy while the threads go on: at most 64 MiB of
  // findings held.
  constexpr std::size_t Batch = 8, Ahead = 512;
  platform::InOrder(listed.size(), threads, Batch, Ahead, work, done);
  return status;
}

// Checks each file, fixed first where that is asked for, and reports what
// is found; returns the exit status.
int CheckFiles(const cli::FileList& files, const Settings& settings,
               const std::vector<Applied>& applied) {
  // A failed write ends the check at once.
  report::Report report(*settings.format, platform::Stdout(), [](const std::string& error) {
    (void)platform::Stderr().Write("quiz-check: " + error + "\n");  // nowhere else to tell
    platform::Exit(2);
  });
  if (settings.mode == Mode::Check && files.Files().size() > 1) {
    // A thread holds the folder of its files open, and the file it checks.
    if (unsigned threads = platform::ThreadsWithin(2); threads > 1) {
      int status = CheckAtOnce(files, settings, applied, threads, report);
      report.Finish();
      return status;
    }
  }
  int status = 0;
  // The files of a folder are listed together, and opened from it once.
  cli::FileList::HeldFolder held;
  for (std::size_t i = 0; i < files.Files().size(); ++i) {
    const cli::ListedFile& file = files.Files()[i];
    cli::OpenedFile opened;
    bool readable = file.IsToOpen();
    if (readable) opened = cli::FileList::Open(file, settings.mode == Mode::Fix, held);
    cli::FixOutcome fixed;
    if (settings.mode == Mode::Fix && readable && !opened.error && !opened.skipped) {
      fixed = cli::FixFile(file, opened, applied[i].settings.reported);
      // What is checked is what the fix wrote.
      if (fixed.rewritten) opened = cli::FileList::Reopen(file, opened);
    }
    status =
        std::max(status, ReportFile(file, settings, applied[i], report, [&](const Sink& found) {
                   return Examine(file, opened, settings, applied[i], report, fixed, found);
                 }));
  }
  report.Finish();
  return status;
}

// What --show-config prints of a file: whence its settings come, and
// they, as a configuration file would hold them.
std::string ShowConfig(const std::string& name, const Settings& settings) {
  cli::ListedFile file;
  file.shown = name;
  Settled settled(settings);
  Applied applied = settled.For(file);
  const cli::FileSettings& s = applied.settings;
  std::string text = "# " + report::TextName(name) + ": ";
  if (s.config) {
    text += "settings of " + report::TextName(s.config->path);
    for (const std::string& pattern : s.matched) {
      text += ", per-file-ignore " + report::TextName(pattern);
    }
    text += ", the command line's over them\n";
  } else if (settings.noConfig) {
    text += "no configuration file (--no-config)\n";
  } else {
    const std::string& at = applied.at;
    text += "no " + std::string(cli::ConfigName) + " in " +
            report::TextName(at.substr(0, at.rfind('/') + 1)) + " or above it\n";
  }
  std::string ignored;
  for (const check::RuleInfo& r : check::Rules()) {
    if (s.reported.Has(r.rule)) continue;
    if (!ignored.empty()) ignored += ", ";
    ignored += r.name;
  }
  if (!ignored.empty()) text += "ignore = " + ignored + "\n";
  text += std::string("fail-on = ") + (s.failOnWarnings ? "warning" : "error") + "\n";
  if (!applied.baselinePath.empty()) {
    text += "baseline = " + report::TextName(applied.baselinePath) + "\n";
  }
  return text;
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
  if (line.showConfig) Print(ShowConfig(*line.showConfig, line.settings));
  if (line.languageServer) {
    platform::Exit(lsp::Serve(line.settings, platform::Stdin(), platform::Stdout(),
                              platform::Stderr(), STDIN_FILENO));
  }
  cli::FileList files;
  for (const std::string& named : line.files) files.Add(named);
  Settled settled(line.settings);
  std::vector<Applied> applied;
  applied.reserve(files.Files().size());
  for (const cli::ListedFile& file : files.Files()) applied.push_back(settled.For(file));
  if (line.settings.mode == Mode::Fix) RefuseWhatCannotBeRewritten(files);
  if (line.settings.mode == Mode::Diff) platform::Exit(ShowFixes(files, line.settings, applied));
  int status = CheckFiles(files, line.settings, applied);
  settled.Record();
  platform::Exit(status);
}
