// Any bytes as a problem file for quiz-check: it never fails, its findings
// come in file order at places inside the file, its error is the one the
// quiz's loader reports for the same bytes, and its counts are the quiz's.
// Read in small blocks on a second thread, records across their edges, the
// texts of earlier questions read again from the file, it finds the same as
// from one block read by one thread. Its fix keeps its promise.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "check/traps.h"
#include "problem/load.h"
#include "support/fix_promise.h"
#include "support/fuzz_check.h"
#include "support/streams.h"

namespace {

using test_support::Check;

bool Same(const std::vector<check::Finding>& a, const std::vector<check::Finding>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].line != b[i].line || a[i].column != b[i].column || a[i].severity != b[i].severity ||
        a[i].text != b[i].text) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  std::int64_t lines = 1;
  for (char c : file) lines += c == '\n';

  // A file of one block is read and told by one thread; in blocks, below,
  // it is read on a second thread while this one tells.
  test_support::StringReader forCheck(file);
  forCheck.WithSizeHint(file.size());
  std::vector<check::Finding> findings;
  check::Summary summary = check::Check(
      forCheck, [&](const check::Finding& f) { findings.push_back(f); }, {.block = size + 1});

  test_support::StringReader forQuiz(file);
  problem::LoadedProblems loaded = problem::ReadProblems(forQuiz);

  std::uint64_t errors = 0, warnings = 0;
  check::Finding last{};
  for (const check::Finding& f : findings) {
    Check(!f.text.empty());
    Check(f.line >= 1 && f.line <= lines + 1 && f.column >= 1);
    // In file order, place by place.
    Check(f.line > last.line || (f.line == last.line && f.column >= last.column));
    if (f.severity == check::Severity::Note) {
      Check(last.severity == check::Severity::Error);  // a note follows the fault
    } else {
      Check(last.severity != check::Severity::Error);  // a fault ends the check
    }
    if (f.severity == check::Severity::Error) {
      ++errors;
      Check(loaded.error == f.text);
    }
    if (f.severity == check::Severity::Warning) ++warnings;
    last = f;
  }
  Check(summary.errors == errors && summary.warnings == warnings);
  Check(errors <= 1);
  Check(loaded.error.has_value() == (errors == 1));
  if (!loaded.error) {
    Check(summary.problems == loaded.problems.size());
    // A question asked again is told each time, and only then.
    std::set<std::string_view> asked;
    std::size_t again = 0;
    for (const problem::Problem& p : loaded.problems) again += !asked.insert(p.question).second;
    std::size_t told = 0;
    for (const check::Finding& f : findings) told += f.rule == check::Rule::RepeatedQuestion;
    Check(told == again);
  }

  // In blocks of a byte at a time and more, as the first byte says, with no
  // text kept: each question asked again read back from the file.
  test_support::StringReader inBlocks(file, size > 0 ? data[0] % 16 + 1 : 1);
  inBlocks.WithSizeHint(file.size()).WithReadAt();
  std::vector<check::Finding> again;
  check::Summary blocks = check::Check(
      inBlocks, [&](const check::Finding& f) { again.push_back(f); }, {.block = 1, .keptTexts = 0});
  Check(Same(again, findings));
  Check(blocks.problems == summary.problems && blocks.warnings == summary.warnings &&
        blocks.errors == summary.errors);

  if (std::optional<std::string> mended = check::promise::FixOf(file)) {
    Check(!check::promise::Broken(file, *mended));
  }
  return 0;
}
