#include "problem/list.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace problem {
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

// Moves s to the end of the texts held. s may overlap that place, always from
// behind: the end of the texts never passes the texts still to come.
inline void List::Copy(std::string_view s) {
  char* to = text.data() + used;
  const char* from = s.data();
  std::size_t n = s.size();
  used += n;
  // A short text that lies in this block, 16 bytes or more behind its place
  // and 16 bytes or more before the block's end, moves in one 16-byte step:
  // what that writes past the text's end lands in bytes already passed over.
  // The file's problems are moved so, but for the first few.
  auto at = reinterpret_cast<std::uintptr_t>(from);
  auto place = reinterpret_cast<std::uintptr_t>(to);
  if (n <= 16 && at >= place + 16 &&
      at + 16 <= reinterpret_cast<std::uintptr_t>(text.data() + text.capacity())) {
    char bytes[16];
    std::memcpy(bytes, from, 16);
    std::memcpy(to, bytes, 16);
    return;
  }
  // Otherwise every load comes before any store, so that an
  // overlap cannot hurt, and nothing is written past the text's end.
  if (n >= 8 && n <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0 && n < 4) {
    char first = from[0], middle = from[n / 2], last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  } else if (n > 16 && to != from) {
    std::memmove(to, from, n);
  }
}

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

bool List::Join(List&& later) {
  if (lengthsUsed == 0) {
    lengths = std::move(later.lengths);
  } else if (!lengths.Reserve(lengthsUsed + later.lengthsUsed)) {
    return false;
  } else if (later.lengthsUsed > 0) {
    std::memcpy(lengths.data() + lengthsUsed, later.lengths.data(), later.lengthsUsed);
  }
  char* to = text.data() + used;
  if (later.used > 0 && to != later.text.data()) std::memmove(to, later.text.data(), later.used);
  used += later.used;
  lengthsUsed += later.lengthsUsed;
  count += later.count;
  later = List();
  return true;
}

bool List::ReserveFor(std::size_t textBytes) {
  return lengths.Reserve(textBytes / 4 + 2 * MaxLengthBytes);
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
