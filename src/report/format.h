#pragma once

// The formats quiz-check writes its findings in, one writer each, and the
// one table of their names.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "check/finding.h"
#include "platform/io.h"
#include "report/buffer.h"

namespace report {

// What the summary of one file says.
struct FileSummary {
  std::uint64_t problems = 0;  // read, up to an error
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  bool refused = false;    // the quiz refuses the file, or cannot read it
  std::uint64_t kept = 0;  // warnings kept back by a baseline, or recorded in one
};

// Where a finding stands against a baseline: none is in use; the baseline
// does not hold it; it keeps it back; or it is an entry of the baseline
// that no finding matches any more.
enum class Against { NoBaseline, New, Kept, Gone };

// One format: what it writes at the output's start, for each file's
// findings and summary, and at the end. Each streams: a finding is written
// as it comes.
class Format {
 public:
  virtual ~Format() = default;
  virtual void Start(Buffer& out) { (void)out; }
  // The findings of the file named so follow.
  virtual void File(std::string_view name) = 0;
  virtual void Add(Buffer& out, const check::Finding& f, Against against) = 0;
  // Whether findings a baseline keeps back are written too, marked so.
  [[nodiscard]] virtual bool ShowsKept() const { return false; }
  // Whether a finding's fix is written: the edits of a file written anew
  // with another separator are then wanted, which take a reading of their own.
  [[nodiscard]] virtual bool WritesFixes() const { return false; }
  // Whether a finding's end is written: it costs a count of characters.
  [[nodiscard]] virtual bool WritesEnds() const { return WritesFixes(); }
  virtual void Summarize(Buffer& out, const FileSummary& summary) { (void)out, (void)summary; }
  virtual void Finish(Buffer& out) { (void)out; }
};

// A format's row: its name, a word on it for the help where it needs one,
// and its writer.
struct FormatInfo {
  std::string_view name;
  std::string_view note;
  std::unique_ptr<Format> (*make)();
};

// Every format, the default first.
[[nodiscard]] std::span<const FormatInfo> Formats();
// The format of that name, or null.
[[nodiscard]] const FormatInfo* FormatNamed(std::string_view name);
// The names for a text: "text, json (JSON Lines), sarif or github", with
// their notes where notes is true.
[[nodiscard]] std::string FormatNames(bool notes);

// Writes findings in a format to a writer in large pieces. Not thread-safe.
class Report {
 public:
  // writeFailed is called with the failure's text when a write fails; it
  // should not return.
  Report(const FormatInfo& format, platform::Writer& out,
         std::function<void(const std::string&)> writeFailed);
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // The findings of file follow, named so in the report.
  void StartFile(std::string_view file) { format->File(file); }
  void Add(const check::Finding& f, Against against = Against::NoBaseline);
  [[nodiscard]] bool ShowsKept() const { return format->ShowsKept(); }
  [[nodiscard]] bool WritesFixes() const { return format->WritesFixes(); }
  [[nodiscard]] bool WritesEnds() const { return format->WritesEnds(); }
  // The file's summary, after its findings.
  void Summarize(const FileSummary& summary);
  // Ends the output and writes out the buffer.
  void Finish();

 private:
  // Writes out the buffer's whole pieces of that size.
  void Flush(std::size_t piece);

  std::unique_ptr<Format> format;
  platform::Writer& out;
  std::function<void(const std::string&)> writeFailed;
  Buffer buffer;
};

}  // namespace report
