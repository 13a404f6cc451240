// SARIF 2.1.0: one document, its run opening with the tool's rules, its
// results written as they come.

#include <memory>
#include <string>

#include "report/escape.h"
#include "report/format.h"

namespace report {
namespace {

std::string SarifRules() {
  std::string rules;
  for (const check::RuleInfo& r : check::Rules()) {
    if (!rules.empty()) rules += ",";
    rules += "{\"id\":" + JsonString(r.name) +
             ",\"shortDescription\":{\"text\":" + JsonString(r.summary) +
             "},\"fullDescription\":{\"text\":" + JsonString(r.page) +
             "},\"defaultConfiguration\":{\"level\":\"" +
             std::string(check::SeverityName(r.severity)) +
             "\"},\"properties\":{\"fixable\":" + (r.HasFix() ? "true" : "false") + "}}";
  }
  return rules;
}

class Sarif final : public Format {
 public:
  void Start(Buffer& out) override {
    out.Put(
        "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\","
        "\"runs\":[{\"tool\":{\"driver\":{\"name\":\"quiz-check\",\"version\":\"" QUIZ_VERSION
        "\",\"rules\":[");
    out.Put(SarifRules());
    out.Put("]}},\"columnKind\":\"unicodeCodePoints\",\"results\":[");
  }

  void File(std::string_view file) override { uri = JsonString(PathUri(file)); }

  [[nodiscard]] bool ShowsKept() const override { return true; }

  void Add(Buffer& out, const check::Finding& f, Against against) override {
    if (!firstResult) out.Put(',');
    firstResult = false;
    out.Put("{\"ruleId\":\"");
    out.Put(check::InfoOf(f.rule).name);
    out.Put("\",\"ruleIndex\":");
    out.Number(static_cast<std::uint64_t>(f.rule));
    out.Put(",\"level\":\"");
    out.Put(check::SeverityName(f.severity));
    out.Put("\",\"message\":{\"text\":\"");
    PutJson(out, f.text);
    out.Put("\"},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":");
    out.Put(uri);
    out.Put("}");
    if (f.line > 0) {
      out.Put(",\"region\":{\"startLine\":");
      out.Number(static_cast<std::uint64_t>(f.line));
      out.Put(",\"startColumn\":");
      out.Number(static_cast<std::uint64_t>(f.column));
      out.Put("}");
    }
    out.Put("}}]");
    static constexpr std::string_view States[] = {"", "new", "unchanged", "absent"};
    if (against != Against::NoBaseline) {
      out.Put(",\"baselineState\":\"");
      out.Put(States[static_cast<std::size_t>(against)]);
      out.Put('"');
    }
    out.Put('}');
  }

  void Finish(Buffer& out) override { out.Put("]}]}\n"); }

 private:
  std::string uri;
  bool firstResult = true;
};

}  // namespace

std::unique_ptr<Format> MakeSarif() { return std::make_unique<Sarif>(); }

}  // namespace report
