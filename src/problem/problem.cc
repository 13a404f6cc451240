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

namespace {

constexpr std::size_t MaxLengthBytes = 10;  // a 64-bit length, seven bits a byte

unsigned char* PutLength(unsigned char* out, std::uint64_t n) {
  while (n >= 0x80) {
    *out++ = static_cast<unsigned char>(n | 0x80);
    n >>= 7;
  }
  *out++ = static_cast<unsigned char>(n);
  return out;
}

std::size_t GetLength(const unsigned char*& in) {
  std::uint64_t n = 0;
  for (int shift = 0;; shift += 7) {
    unsigned char b = *in++;
    n |= std::uint64_t{b & 0x7Fu} << shift;
    if (b < 0x80) return static_cast<std::size_t>(n);
  }
}

}  // namespace

bool List::Append(const Problem& p) {
  std::size_t need = used + p.question.size() + p.answer.size();
  if (!text.Reserve(need) || !lengths.Reserve(lengthsUsed + 2 * MaxLengthBytes)) return false;
  Copy(p.question);
  Copy(p.answer);
  auto* at = reinterpret_cast<unsigned char*>(lengths.data()) + lengthsUsed;
  unsigned char* after = PutLength(PutLength(at, p.question.size()), p.answer.size());
  lengthsUsed += static_cast<std::size_t>(after - at);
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
  lengths.Shrink(lengthsUsed);
}

void List::Iterator::Load() {
  if (left == 0) return;
  std::size_t q = GetLength(lengths);
  std::size_t a = GetLength(lengths);
  current = {{text, q}, {text + q, a}};
}

}  // namespace problem
