// JSON Lines: an object for each finding, and one for each file's summary.
// A finding at a place has its range, end exclusive; one with a fix has its
// edits, each as byte offsets and as places, with the text to write there.

#include <memory>
#include <string>

#include "report/escape.h"
#include "report/format.h"

namespace report {
namespace {

void PutPlace(Buffer& out, std::string_view line, std::string_view column, check::Position at) {
  out.Put(line);
  out.Number(static_cast<std::uint64_t>(at.line));
  out.Put(column);
  out.Number(static_cast<std::uint64_t>(at.column));
}

class Json final : public Format {
 public:
  void File(std::string_view file) override { name = JsonString(file); }

  [[nodiscard]] bool WritesFixes() const override { return true; }

  void Add(Buffer& out, const check::Finding& f, Against /*against*/) override {
    out.Put("{\"type\":\"finding\",\"file\":");
    out.Put(name);
    if (f.line > 0) {
      PutPlace(out, ",\"line\":", ",\"column\":", {f.line, f.column});
      PutPlace(out, ",\"endLine\":", ",\"endColumn\":", f.end);
    }
    out.Put(",\"severity\":\"");
    out.Put(check::SeverityName(f.severity));
    out.Put("\",\"rule\":\"");
    out.Put(check::InfoOf(f.rule).name);
    out.Put("\",\"text\":\"");
    PutJson(out, f.text);
    out.Put('"');
    if (!f.fix.edits.empty()) {
      out.Put(",\"fix\":{\"edits\":[");
      for (std::size_t i = 0; i < f.fix.edits.size(); ++i) {
        const check::Edit& e = f.fix.edits[i];
        out.Put(i > 0 ? ",{\"offset\":" : "{\"offset\":");
        out.Number(e.begin);
        out.Put(",\"endOffset\":");
        out.Number(e.end);
        PutPlace(out, ",\"line\":", ",\"column\":", e.from);
        PutPlace(out, ",\"endLine\":", ",\"endColumn\":", e.to);
        out.Put(",\"text\":\"");
        PutJson(out, e.text);
        out.Put("\"}");
      }
      out.Put("]}");
    }
    out.Put("}\n");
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
