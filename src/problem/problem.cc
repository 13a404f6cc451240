#include "problem/problem.h"

#include <cstring>
#include <string>

#include "platform/process.h"
#include "scan/line_scan.h"

namespace problem {
namespace {

// Reads one answer by the line scan. The scan's value holds no blank, so
// there is nothing left to trim.
std::string readAnswer(platform::Reader& r) {
  scan::Value v = scan::ScanValue(r);
  if (v.error) {
    // The rest of a line of two words is the user's answer, not a command.
    platform::DiscardTypedInput();
    platform::Fatal("Error reading in answer", *v.error);
  }
  return std::move(v.text);
}

}  // namespace

void Problem::AskQuestion(platform::Writer& w) const {
  std::string prompt;
  prompt.reserve(question.size() + 2);
  prompt.append(question).append(": ");
  if (std::optional<std::string> error = w.Write(prompt)) {
    platform::Fatal("Could not ask the question", *error);
  }
}

bool Problem::CheckAnswer(platform::Reader& r) const { return readAnswer(r) == answer; }

}  // namespace problem
