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
  if (v.error) platform::Fatal("Error reading in answer", *v.error);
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

Problem New(std::span<const std::string_view> record) { return {record[0], record[1]}; }

bool List::Append(const Problem& p) {
  std::size_t need = used + p.question.size() + p.answer.size();
  if (!text.Reserve(need) || !index.Reserve((count + 1) * 2 * sizeof(std::uint64_t))) {
    return false;
  }
  Copy(p.question);
  std::uint64_t* ends = reinterpret_cast<std::uint64_t*>(index.data()) + 2 * count;
  ends[0] = used;
  Copy(p.answer);
  ends[1] = used;
  ++count;
  return true;
}

void List::Copy(std::string_view s) {
  // memmove: s may overlap the place it moves to. An empty s may have no address.
  if (!s.empty()) std::memmove(text.data() + used, s.data(), s.size());
  used += s.size();
}

void List::Shrink() {
  text.Shrink(used);
  index.Shrink(count * 2 * sizeof(std::uint64_t));
}

Problem List::operator[](std::size_t i) const {
  const std::uint64_t* ends = Ends() + 2 * i;
  std::uint64_t start = i == 0 ? 0 : ends[-1];
  const char* base = text.data();
  return {{base + start, static_cast<std::size_t>(ends[0] - start)},
          {base + ends[0], static_cast<std::size_t>(ends[1] - ends[0])}};
}

}  // namespace problem
