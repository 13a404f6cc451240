#pragma once

// The kinds of finding, each with a name that never changes once published:
// what a report says each finding is, what `--ignore` and `--select` turn off
// and on, and what `--explain` explains.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace check {

// In this order: the names of severities are looked up by it.
enum class Severity { Error, Warning, Note };

enum class Rule : std::uint8_t {
  // The quiz's own faults, and a file that cannot be checked.
  FieldCount,
  BareQuote,
  QuotedField,
  Unreadable,
  FileChanged,
  // The traps the quiz accepts without a word.
  ByteOrderMark,
  NoProblems,
  TitlesRow,
  ExtraFields,
  RepeatedQuestion,
  QuestionEscape,
  QuestionControl,
  EmptyAnswer,
  BlankAnswer,
  AnswerLeadingBlank,
  AnswerTrailingBlank,
  AnswerWords,
  AnswerNotUtf8,
  AnswerControl,
  MemoryExhausted,
  QuestionNotUtf8,
  // A fix that could not be written.
  FixFailed,
};

// What a rule is: its name, the severity of its findings, whether a fix
// mends them, and its page: one line of what it finds, then why that
// matters, and an example.
struct RuleInfo {
  Rule rule;
  std::string_view name;
  Severity severity;
  bool fixable;
  std::string_view summary;
  std::string_view page;
};

// Every rule, in the order of the enumeration.
[[nodiscard]] std::span<const RuleInfo> Rules();
[[nodiscard]] const RuleInfo& InfoOf(Rule rule);
// The rule of that name, or nullopt.
[[nodiscard]] std::optional<Rule> RuleNamed(std::string_view name);

// "error", "warning" or "note".
[[nodiscard]] std::string_view SeverityName(Severity severity);

}  // namespace check
