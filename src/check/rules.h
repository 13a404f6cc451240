#pragma once

// The kinds of finding, each with a name that never changes once published:
// what a report says each finding is, what `--ignore` and `--select` turn off
// and on, and what `--explain` explains. Each is one row of rules.inc.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace check {

// In this order: the names of severities are looked up by it.
enum class Severity { Error, Warning, Note };

// Whether a rule's findings carry their fix: always, only some of them (the
// rule's page says which), or never.
enum class Fixable : std::uint8_t { No, Always, Sometimes };

enum class Rule : std::uint8_t {
#define QUIZ_RULE(id, ...) id,
#include "check/rules.inc"
#undef QUIZ_RULE
};

namespace detail {
// The rows again, and one more: its number counts them.
enum class RuleRow : std::uint8_t {
#define QUIZ_RULE(id, ...) id,
#include "check/rules.inc"
#undef QUIZ_RULE
  Count
};
}  // namespace detail

inline constexpr std::size_t RuleCount = static_cast<std::size_t>(detail::RuleRow::Count);

// What a rule is: its row.
struct RuleInfo {
  Rule rule;
  std::string_view name;
  Severity severity;
  Fixable fixable;
  std::string_view summary;
  std::string_view text;  // of its findings; {} stands for what one carries
  std::string_view note;  // of its notes, likewise
  std::string_view page;
  // Where text's and note's {} stand, or npos.
  std::size_t textHole, noteHole;

  [[nodiscard]] bool HasFix() const { return fixable != Fixable::No; }
};

// Every rule, in the order of the enumeration.
[[nodiscard]] std::span<const RuleInfo> Rules();
[[nodiscard]] const RuleInfo& InfoOf(Rule rule);
// The rule of that name, or nullopt.
[[nodiscard]] std::optional<Rule> RuleNamed(std::string_view name);

// What --explain prints of a rule: its name and summary, its severity and
// fix, and its page.
[[nodiscard]] std::string Explanation(const RuleInfo& rule);

// "error", "warning" or "note".
[[nodiscard]] std::string_view SeverityName(Severity severity);

// Appends the text of a finding of rule, or of a note on one, to into: the
// rule's text with its {} (if it has one) replaced by carried.
void AppendText(std::string& into, Rule rule, std::string_view carried);
void AppendNote(std::string& into, Rule rule, std::string_view carried);

// A set of rules, those whose findings are kept, say: every rule at first.
class RuleSet {
 public:
  [[nodiscard]] bool Has(Rule rule) const { return on[static_cast<std::size_t>(rule)]; }
  void Set(Rule rule, bool in) { on[static_cast<std::size_t>(rule)] = in; }

 private:
  static constexpr std::array<bool, RuleCount> Every = [] {
    std::array<bool, RuleCount> every{};
    every.fill(true);
    return every;
  }();
  std::array<bool, RuleCount> on = Every;
};

}  // namespace check
