// Any bytes as a problem file for quiz-check: it never fails, its findings
// come in file order at places inside the file, its error is the one the
// quiz's loader reports for the same bytes, and its counts are the quiz's.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "check/check.h"
#include "problem/load.h"
#include "support/streams.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  std::int64_t lines = 1;
  for (char c : file) lines += c == '\n';

  test_support::StringReader forCheck(file);
  std::vector<check::Finding> findings;
  check::Summary summary =
      check::Check(forCheck, [&](const check::Finding& f) { findings.push_back(f); });

  test_support::StringReader forQuiz(file);
  problem::LoadedProblems loaded = problem::ReadProblems(forQuiz);

  std::uint64_t errors = 0, warnings = 0;
  std::int64_t lastLine = 0;
  for (const check::Finding& f : findings) {
    Check(!f.text.empty());
    Check(f.line >= 1 && f.line <= lines + 1 && f.column >= 1);
    Check(f.line >= lastLine);  // in file order, line by line
    lastLine = f.line;
    if (f.severity == check::Severity::Error) {
      ++errors;
      Check(&f == &findings.back());  // a fault ends the check
      Check(loaded.error == f.text);
    } else {
      ++warnings;
    }
  }
  Check(summary.errors == errors && summary.warnings == warnings);
  Check(errors <= 1);
  Check(loaded.error.has_value() == (errors == 1));
  if (!loaded.error) Check(summary.problems == loaded.problems.size());
  return 0;
}
