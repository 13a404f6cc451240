/*
 * Expands the rows of rules.inc into one table built at compile time, and answers lookups by rule
 * and by name from it. The Rule enumeration expands the same rows in the same order, so a rule's
 * number is also its index here. Finding and note texts are filled in by position, from hole
 * offsets worked out once when the table is built.
 */
#include "check/rules.h"

#include <algorithm>
#include <array>

namespace check {
namespace {

// Finds both {} while compiling, so that appending a text never searches for them; npos records
// that there is none.
constexpr RuleInfo Row(Rule rule, std::string_view name, Severity severity, Fixable fixable,
                       std::string_view summary, std::string_view text, std::string_view note,
                       std::string_view page) {
  return {rule, name, severity, fixable,         summary,
          text, note, page,     text.find("{}"), note.find("{}")};
}

constexpr std::array<RuleInfo, RuleCount> Table{{
#define QUIZ_RULE(id, name, severity, fixable, summary, text, note, page) \
  Row(Rule::id, name, severity, fixable, summary, text, note, page),
#include "check/rules.inc"
#undef QUIZ_RULE
}};

// With text "has {} here" the hole is 4: "has " goes in, then carried, then what starts at 6. A {}
// inside carried stays as it is, since the result is not searched again.
void Append(std::string& into, std::string_view text, std::size_t hole, std::string_view carried) {
  if (hole == std::string_view::npos) {
    into.append(text);
    return;
  }
  into.append(text.substr(0, hole)).append(carried).append(text.substr(hole + 2));
}

}  // namespace

std::span<const RuleInfo> Rules() { return Table; }

const RuleInfo& InfoOf(Rule rule) { return Table[static_cast<std::size_t>(rule)]; }

std::optional<Rule> RuleNamed(std::string_view name) {
  auto found =
      std::find_if(Table.begin(), Table.end(), [&](const RuleInfo& r) { return r.name == name; });
  if (found == Table.end()) return std::nullopt;
  return found->rule;
}

std::string_view SeverityName(Severity severity) {
  // Indexed by the enumerator's number, so the order must stay that of Severity.
  static constexpr std::string_view names[] = {"error", "warning", "note"};
  return names[static_cast<std::size_t>(severity)];
}

void AppendText(std::string& into, Rule rule, std::string_view carried) {
  const RuleInfo& r = InfoOf(rule);
  Append(into, r.text, r.textHole, carried);
}

void AppendNote(std::string& into, Rule rule, std::string_view carried) {
  const RuleInfo& r = InfoOf(rule);
  Append(into, r.note, r.noteHole, carried);
}

// Every text has at most one {}, and a rule's name is its row's alone.
std::string Explanation(const RuleInfo& r) {
  return std::string(r.name) + ": " + std::string(r.summary) + "\n" +
         "severity: " + std::string(SeverityName(r.severity)) +
         "; fix: " + (r.HasFix() ? "yes, with --fix" : "none") + "\n\n" + std::string(r.page);
}

// Stops the build where a row breaks what the lookups rest on: Append fills a single hole, and
// RuleNamed returns the first row that matches.
static_assert([] {
  for (std::size_t i = 0; i < Table.size(); ++i) {
    for (std::string_view text : {Table[i].text, Table[i].note}) {
      std::size_t hole = text.find("{}");
      if (hole != std::string_view::npos && text.find("{}", hole + 2) != std::string_view::npos) {
        return false;
      }
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (Table[i].name == Table[j].name) return false;
    }
  }
  return true;
}());

}  // namespace check
