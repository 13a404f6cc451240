// The workflow commands that a CI runner turns into annotations: one line
// a finding.

#include <memory>
#include <string>

#include "report/escape.h"
#include "report/format.h"

namespace report {
namespace {

// The workflow command of each severity.
std::string_view Command(check::Severity severity) {
  static constexpr std::string_view commands[] = {"::error ", "::warning ", "::notice "};
  return commands[static_cast<std::size_t>(severity)];
}

// A runner reads every line that starts with "::" as a command, and a
// file's name may: the annotations are the summary, and there is no other.
class Github final : public Format {
 public:
  void File(std::string_view file) override { name = GithubProperty(file); }

  void Add(Buffer& out, const check::Finding& f, Against /*against*/) override {
    out.Put(Command(f.severity));
    out.Put("file=");
    out.Put(name);
    if (f.line > 0) {
      out.Put(",line=");
      out.Number(static_cast<std::uint64_t>(f.line));
      out.Put(",col=");
      out.Number(static_cast<std::uint64_t>(f.column));
    }
    out.Put(",title=");
    out.Put(check::InfoOf(f.rule).name);
    out.Put("::");
    PutGithubMessage(out, f.text);
    out.Put('\n');
  }

 private:
  std::string name;
};

}  // namespace

std::unique_ptr<Format> MakeGithub() { return std::make_unique<Github>(); }

}  // namespace report
