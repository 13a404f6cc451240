// Any bytes as a problem file for quiz-check: it never fails, its findings
// come in file order at places inside the file, its error is the one the
// quiz's loader reports for the same bytes, and its counts are the quiz's.
// The check of a large file, in two parts at once, finds the same as the
// check by one thread, wherever the second part is guessed to start.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/parts.h"
#include "platform/region.h"
#include "problem/load.h"
#include "support/streams.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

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

  // At a third of the file, as a large file has it, and where the first byte
  // says.
  for (std::size_t middle : {file.size() / 3, size > 0 ? data[0] * file.size() / 256 : 0}) {
    platform::Region block;
    Check(block.Reserve(file.size() + 1));
    std::memcpy(block.data(), file.data(), file.size());
    std::vector<check::Finding> inParts;
    auto collect = [&](const check::Finding& f) { inParts.push_back(f); };
    std::uint64_t told = 0;
    std::optional<check::Summary> fast =
        check::CheckInParts(std::move(block), file.size(), middle, collect, told);
    if (fast) {
      Check(errors == 0);  // a fault is left to one thread
    } else {
      Check(told == inParts.size());
      test_support::StringReader again(file);
      fast = check::CheckInOne(again, collect, told);
    }
    Check(Same(inParts, findings));
    Check(fast->problems == summary.problems && fast->warnings == summary.warnings &&
          fast->errors == summary.errors);
  }
  return 0;
}
