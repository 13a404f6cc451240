// SARIF 2.1.0: one document, its run opening with the tool's rules, its
// results written as they come. A result at a place has its region, end
// exclusive; one with a fix has it as replacements of byte ranges; a note
// on a result is one of its related locations.

#include <memory>
#include <string>

#include "report/escape.h"
#include "report/format.h"
#include "utf8/utf8.h"

namespace report {
namespace {

// A rule's page as Markdown: its lines indented by two, the examples, are
// blocks of code; the rest is prose as it stands.
std::string Markdown(std::string_view page) {
  std::string md;
  bool inCode = false;
  while (!page.empty()) {
    std::string_view line = page.substr(0, page.find('\n'));
    page.remove_prefix(std::min(page.size(), line.size() + 1));
    bool code = line.starts_with("  ");
    if (code != inCode) md += "```\n";
    inCode = code;
    md.append(code ? line.substr(2) : line).append("\n");
  }
  if (inCode) md += "```\n";
  return md;
}

std::string SarifRules() {
  std::string rules;
  for (const check::RuleInfo& r : check::Rules()) {
    if (!rules.empty()) rules += ",";
    std::string explained = check::Explanation(r);
    rules += "{\"id\":" + JsonString(r.name) +
             ",\"shortDescription\":{\"text\":" + JsonString(r.summary) +
             "},\"fullDescription\":{\"text\":" + JsonString(r.page) +
             "},\"help\":{\"text\":" + JsonString(explained) +
             ",\"markdown\":" + JsonString(Markdown(explained)) +
             "},\"defaultConfiguration\":{\"level\":\"" +
             std::string(check::SeverityName(r.severity)) +
             "\"},\"properties\":{\"fixable\":" + (r.HasFix() ? "true" : "false") + "}}";
  }
  return rules;
}

// Bytes as base64, for a replacement's content that is not UTF-8.
std::string Base64(std::string_view bytes) {
  static constexpr char Digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size())
      n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += Digits[(n >> 18) & 63];
    out += Digits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? Digits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? Digits[n & 63] : '=';
  }
  return out;
}

void PutRegion(Buffer& out, check::Position from, check::Position to) {
  out.Put("\"region\":{\"startLine\":");
  out.Number(static_cast<std::uint64_t>(from.line));
  out.Put(",\"startColumn\":");
  out.Number(static_cast<std::uint64_t>(from.column));
  out.Put(",\"endLine\":");
  out.Number(static_cast<std::uint64_t>(to.line));
  out.Put(",\"endColumn\":");
  out.Number(static_cast<std::uint64_t>(to.column));
  out.Put("}");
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

  void File(std::string_view file) override {
    uri = JsonString(PathUri(file));
    noteable = false;
  }

  [[nodiscard]] bool ShowsKept() const override { return true; }

  [[nodiscard]] bool WritesFixes() const override { return true; }

  void Add(Buffer& out, const check::Finding& f, Against against) override {
    // A note at a place says more of the result before it, of its rule.
    if (f.severity == check::Severity::Note && noteable && f.rule == lastRule && f.line > 0) {
      out.Put(
          ",\"relatedLocations\":[{\"id\":1,\"physicalLocation\":{\"artifactLocation\":{\"uri\":");
      out.Put(uri);
      out.Put("},");
      PutRegion(out, {f.line, f.column}, f.end);
      out.Put("},\"message\":{\"text\":\"");
      PutJson(out, f.text);
      out.Put("\"}}]");
      noteable = false;
      return;
    }
    // The result before, if any, stays open for a note until this one.
    if (!firstResult) out.Put("},");
    firstResult = false;
    noteable = f.severity != check::Severity::Note;
    lastRule = f.rule;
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
      out.Put(',');
      PutRegion(out, {f.line, f.column}, f.end);
    }
    out.Put("}}]");
    static constexpr std::string_view States[] = {"", "new", "unchanged", "absent"};
    if (against != Against::NoBaseline) {
      out.Put(",\"baselineState\":\"");
      out.Put(States[static_cast<std::size_t>(against)]);
      out.Put('"');
    }
    if (!f.fix.edits.empty()) PutFix(out, f.fix);
  }

  void Finish(Buffer& out) override {
    if (!firstResult) out.Put('}');
    out.Put("]}]}\n");
  }

 private:
  void PutFix(Buffer& out, const check::Fix& fix) {
    out.Put(
        ",\"fixes\":[{\"description\":{\"text\":\"what quiz-check --fix writes\"},"
        "\"artifactChanges\":[{\"artifactLocation\":{\"uri\":");
    out.Put(uri);
    out.Put("},\"replacements\":[");
    for (std::size_t i = 0; i < fix.edits.size(); ++i) {
      const check::Edit& e = fix.edits[i];
      out.Put(i > 0 ? ",{\"deletedRegion\":{\"byteOffset\":"
                    : "{\"deletedRegion\":{\"byteOffset\":");
      out.Number(e.begin);
      out.Put(",\"byteLength\":");
      out.Number(e.end - e.begin);
      // Content that is not UTF-8 cannot be JSON's text: it goes as bytes.
      if (utf8::Valid(e.text)) {
        out.Put("},\"insertedContent\":{\"text\":\"");
        PutJson(out, e.text);
        out.Put("\"}}");
      } else {
        out.Put("},\"insertedContent\":{\"binary\":\"");
        out.Put(Base64(e.text));
        out.Put("\"}}");
      }
    }
    out.Put("]}]}]");
  }

  std::string uri;
  bool firstResult = true;  // once false, the last result is open until the next
  bool noteable = false;    // the last result may take a note
  check::Rule lastRule = check::Rule::Unreadable;
};

}  // namespace

std::unique_ptr<Format> MakeSarif() { return std::make_unique<Sarif>(); }

}  // namespace report
