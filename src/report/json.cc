// JSON Lines: an object for each finding, and one for each file's summary.

#include <memory>
#include <string>

#include "report/escape.h"
#include "report/format.h"

namespace report {
namespace {

class Json final : public Format {
 public:
  void File(std::string_view file) override { name = JsonString(file); }

  void Add(Buffer& out, const check::Finding& f, Against /*against*/) override {
    out.Put("{\"type\":\"finding\",\"file\":");
    out.Put(name);
    if (f.line > 0) {
      out.Put(",\"line\":");
      out.Number(static_cast<std::uint64_t>(f.line));
      out.Put(",\"column\":");
      out.Number(static_cast<std::uint64_t>(f.column));
    }
    out.Put(",\"severity\":\"");
    out.Put(check::SeverityName(f.severity));
    out.Put("\",\"rule\":\"");
    out.Put(check::InfoOf(f.rule).name);
    out.Put("\",\"text\":\"");
    PutJson(out, f.text);
    out.Put("\"}\n");
  }

  void Summarize(Buffer& out, const FileSummary& s) override {
    out.Put("{\"type\":\"summary\",\"file\":" + name + ",\"problems\":" +
            std::to_string(s.problems) + ",\"errors\":" + std::to_string(s.errors) +
            ",\"warnings\":" + std::to_string(s.warnings) + ",\"kept\":" + std::to_string(s.kept) +
            ",\"refused\":" + (s.refused ? "true" : "false") + "}\n");
  }

 private:
  std::string name;
};

}  // namespace

std::unique_ptr<Format> MakeJson() { return std::make_unique<Json>(); }

}  // namespace report
