#include "problem/list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace problem {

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

bool List::AppendAside(std::string_view question, std::string_view answer) {
  std::size_t q = question.size(), a = answer.size();
  if (used + q + a > room && !GrowText(used + q + a)) return false;
  MoveAny(text + used, question);
  MoveAny(text + used + q, answer);
  used += q + a;
  aside[2 * count] = q;
  aside[2 * count + 1] = a;
  ++count;
  return true;
}

bool List::KeepLong(std::size_t q, std::size_t a) {
  std::size_t n = (q >= Long ? 1u : 0u) + (a >= Long ? 1u : 0u);
  if (!longs.Reserve(longsUsed + n * sizeof(std::size_t))) return false;
  auto* at = reinterpret_cast<std::size_t*>(longs.data() + longsUsed);
  if (q >= Long) *at++ = q;
  if (a >= Long) *at = a;
  longsUsed += n * sizeof(std::size_t);
  return true;
}

bool List::Join(List&& later) {
  if (later.count == 0) {
    later = List();
    return true;
  }
  // Of later's problems whose lengths it keeps aside, those that come
  // after this list's own first Aside problems have their lengths written
  // before their texts, in the room behind the texts held.
  std::size_t laterAside = std::min(later.count, Aside);
  std::size_t written = laterAside - std::min(laterAside, Aside - std::min(count, Aside));
  auto to = reinterpret_cast<std::uintptr_t>(text + used + 2 * written);
  auto from = reinterpret_cast<std::uintptr_t>(later.text);
  if (from < to || from + later.used > reinterpret_cast<std::uintptr_t>(text + room) ||
      !longs.Reserve(longsUsed + 2 * written * sizeof(std::size_t) + later.longsUsed)) {
    return false;
  }
  // Appended one by one, then the rest of later's bytes, lengths and texts
  // as they stand, behind them; the list of long lengths likewise. Nothing
  // here can fail: the room is there.
  const char* at = later.text;
  for (std::size_t i = 0; i < laterAside; ++i) {
    std::size_t q = later.aside[2 * i], a = later.aside[2 * i + 1];
    (void)Append({{at, q}, {at + q, a}});
    at += q + a;
  }
  std::size_t rest = later.used - static_cast<std::size_t>(at - later.text);
  std::memmove(text + used, at, rest);
  if (later.longsUsed > 0) {
    std::memcpy(longs.data() + longsUsed, later.longs.data(), later.longsUsed);
  }
  used += rest;
  longsUsed += later.longsUsed;
  count += later.count - laterAside;
  later = List();
  return true;
}

bool List::ReserveFor(std::size_t textBytes) { return textBytes <= room || GrowText(textBytes); }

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
  longs.Shrink(longsUsed);
}

void List::Iterator::Load() {
  const char* at = next;
  std::size_t q, a;
  if (asideLeft > 0) {
    q = aside[0];
    a = aside[1];
    aside += 2;
    --asideLeft;
  } else {
    q = static_cast<unsigned char>(at[0]);
    a = static_cast<unsigned char>(at[1]);
    if (q == Long) q = *longs++;
    if (a == Long) a = *longs++;
    at += 2;
  }
  current = {{at, q}, {at + q, a}};
  next = at + q + a;
}

}  // namespace problem
