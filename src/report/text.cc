// Lines as compilers write them: FILE:LINE:COLUMN: SEVERITY: TEXT [RULE],
// and a summary line for each file with findings.

#include <memory>
#include <string>

#include "report/escape.h"
#include "report/format.h"

namespace report {
namespace {

std::string Count(std::uint64_t n, std::string_view noun) {
  std::string s = std::to_string(n);
  s.append(" ").append(noun);
  if (n != 1) s += 's';
  return s;
}

class Text final : public Format {
 public:
  void File(std::string_view file) override { name = TextName(file); }

  void Add(Buffer& out, const check::Finding& f, Against /*against*/) override {
    out.Put(name);
    if (f.line > 0) {
      out.Put(':');
      out.Number(static_cast<std::uint64_t>(f.line));
      out.Put(':');
      out.Number(static_cast<std::uint64_t>(f.column));
    }
    out.Put(": ");
    out.Put(check::SeverityName(f.severity));
    out.Put(": ");
    // Only a finding about the whole stream carries a name (or another text
    // from outside): one at a place speaks of the file in its own words, and
    // is copied as it stands, which keeps the millions of them in a large
    // file cheap.
    if (f.line > 0) {
      out.Put(f.text);
    } else {
      PutText(out, f.text);
    }
    out.Put(" [");
    out.Put(check::InfoOf(f.rule).name);
    out.Put("]\n");
  }

  // A file without findings passes in silence. A file the quiz refuses has
  // its problems read before the error.
  // Warnings a baseline keeps back are counted after the others.
  void Summarize(Buffer& out, const FileSummary& s) override {
    std::string kept = s.kept > 0 ? ", " + std::to_string(s.kept) + " kept back" : "";
    if (s.refused) {
      out.Put(name + ": " + Count(s.errors, "error") + ", " + Count(s.warnings, "warning") + kept +
              "; the quiz refuses the file (" + Count(s.problems, "problem") +
              " read before the error)\n");
    } else if (s.errors > 0 || s.warnings > 0 || s.kept > 0) {
      out.Put(name + ": " + Count(s.problems, "problem") + ", " + Count(s.errors, "error") + ", " +
              Count(s.warnings, "warning") + kept + "\n");
    }
  }

 private:
  std::string name;
};

}  // namespace

std::unique_ptr<Format> MakeText() { return std::make_unique<Text>(); }

}  // namespace report
