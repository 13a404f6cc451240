#pragma once

// What a fix promises of any file, for the tests and the fuzz target to hold
// it to: the mended file needs no more mending and has nothing left that a
// fix mends; and the quiz loads from it the problems it loaded from the
// file, or would have, read as it was written (without its byte-order marks,
// with the separator its first line uses), mended.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/check.h"
#include "check/traps.h"
#include "fix/fix.h"
#include "fix/output.h"
#include "platform/held_text.h"
#include "problem/load.h"

namespace check::promise {

using platform::HeldText;

// The mend of file: nullopt where nothing changes or the file is refused.
inline std::optional<std::string> FixOf(const std::string& file) {
  HeldText held(file, "f.csv");
  fix::TextOutput mended;
  if (fix::FixText(held, RuleSet(), mended).outcome != fix::Fixed::Outcome::Changed) {
    return std::nullopt;
  }
  return mended.text;
}

// The problems the quiz loads from text, as pairs; nullopt where it refuses
// the file.
inline std::optional<std::vector<std::pair<std::string, std::string>>> Loaded(
    const std::string& text) {
  HeldText held(text, "f.csv");
  problem::LoadedProblems got = problem::ReadProblems(held);
  if (got.error) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> problems;
  for (problem::Problem p : got.problems) problems.emplace_back(p.question, p.answer);
  return problems;
}

// What of the promise mended, the mend of file, breaks; nullopt where it
// holds.
inline std::optional<std::string> Broken(const std::string& file, const std::string& mended) {
  if (FixOf(mended)) return "the mended file is mended again";
  HeldText held(mended, "f.csv");
  bool fixable = false;
  Check(held, [&](const Finding& f) { fixable = fixable || f.fix.Any(); });
  if (fixable) return "the mended file has a finding that a fix mends";

  std::string_view unmarked = file;
  while (unmarked.starts_with("\xEF\xBB\xBF")) unmarked.remove_prefix(3);
  std::string written(unmarked);
  char separator = ',';
  if (!Loaded(written)) {
    // The first line that is not empty: the first record's.
    std::string_view rest = written, line;
    do {
      line = rest.substr(0, rest.find('\n'));
      rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    } while ((line.empty() || line == "\r") && !rest.empty());
    // The one of its separators, and the only one, that reads the file.
    int readers = 0;
    for (char c : {';', '\t'}) {
      if (line.find(c) == std::string_view::npos) continue;
      std::string swapped = written;
      for (char& b : swapped) b = b == ',' ? c : b == c ? ',' : b;
      if (Loaded(swapped)) {
        separator = c;
        ++readers;
      }
    }
    if (readers != 1) return "the file is mended, but no one separator reads it";
  }
  auto swap = [separator](std::string s) {
    for (char& c : s) c = c == ',' ? separator : c == separator ? ',' : c;
    return s;
  };
  auto expected = Loaded(swap(written));
  if (!expected) return "the file is mended, but not as it was written";
  for (auto& [question, answer] : *expected) {
    question = swap(question);
    answer = swap(answer);
    // The answer as its fix has it, where it has one.
    std::vector<Found> found;
    Inspect(question, answer, found);
    for (Found& f : found) {
      if (f.value && f.field == 1) answer = *f.value;
    }
  }
  if (Loaded(mended) != expected) return "the quiz loads other problems from the mended file";
  return std::nullopt;
}

}  // namespace check::promise
