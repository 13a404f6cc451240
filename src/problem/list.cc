#include "problem/list.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace problem {
namespace {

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

// Any text, from anywhere, short ones in a few steps.
void List::MoveAny(char* to, std::string_view s) {
  const char* from = s.data();
  std::size_t n = s.size();
  // Every load comes before any store, so that an overlap cannot hurt, and
  // nothing is written past the text's end.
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

std::size_t List::PutLengths(unsigned char* at, std::size_t q, std::size_t a) {
  return static_cast<std::size_t>(PutLength(PutLength(at, q), a) - at);
}

bool List::Join(List&& later) {
  if (lengthsUsed == 0) {
    lengths = std::move(later.lengths);
  } else if (!lengths.Reserve(lengthsUsed + later.lengthsUsed)) {
    return false;
  } else if (later.lengthsUsed > 0) {
    std::memcpy(lengths.data() + lengthsUsed, later.lengths.data(), later.lengthsUsed);
  }
  char* to = text + used;
  if (later.used > 0 && to != later.text) std::memmove(to, later.text, later.used);
  used += later.used;
  lengthsUsed += later.lengthsUsed;
  count += later.count;
  later = List();
  return true;
}

bool List::ReserveFor(std::size_t textBytes) {
  return (textBytes <= room || GrowText(textBytes)) &&
         lengths.Reserve(textBytes / 4 + 2 * MaxLengthBytes);
}

bool List::GrowText(std::size_t n) {
  if (borrowed || !block.Reserve(n)) return false;
  text = block.data();
  room = block.capacity();
  return true;
}

void List::Shrink() {
  if (!borrowed) {
    block.Shrink(used);
    text = block.data();
    room = block.capacity();
  }
  lengths.Shrink(lengthsUsed);
}

void List::Iterator::Load() {
  if (left == 0) return;
  std::size_t q = GetLength(lengths);
  std::size_t a = GetLength(lengths);
  current = {{text, q}, {text + q, a}};
}

}  // namespace problem
