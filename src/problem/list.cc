#include "problem/list.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "csv/plain.h"

namespace problem {

bool List::Append(Problem p) {
  std::size_t q = p.question.size(), a = p.answer.size();
  std::size_t end = used + Head + q + a;
  if ((end > room && !GrowText(end)) || ((q >= Long || a >= Long) && !KeepLong(q, a))) {
    return false;
  }
  char* at = text + used;
  WriteHead(at, q, a);
  std::memcpy(at + Head, p.question.data(), q);
  std::memcpy(at + Head + q, p.answer.data(), a);
  used = end;
  ++count;
  return true;
}

namespace {

// Moves n bytes from from to to, which may overlap; a short text in a few
// steps, each load before any store, not through a call.
void Move(char* to, const char* from, std::size_t n) {
  if (n > 16) {
    std::memmove(to, from, n);
  } else if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    char first = from[0], middle = from[n / 2], last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  }
}

}  // namespace

bool List::Pack(std::span<char> record, std::span<const std::string_view> fields) {
  const char* question = fields[QuestionField].data();
  const char* answer = fields[AnswerField].data();
  std::size_t q = fields[QuestionField].size(), a = fields[AnswerField].size();
  if (Head + q + a > record.size() || ((q >= Long || a >= Long) && !KeepLong(q, a))) {
    return false;
  }
  // The texts move on by a byte or two, or back, within the record's bytes:
  // the answer first, since the question's new place may cover where it
  // lay; the head goes where the question began.
  char* at = record.data();
  Move(at + Head + q, answer, a);
  Move(at + Head, question, q);
  WriteHead(at, q, a);
  for (char* c = at + Head + q + a; c != record.data() + record.size(); ++c) *c = '\n';
  return true;
}

bool List::KeepLong(std::size_t q, std::size_t a) {
  std::size_t n = (q >= Long ? 1u : 0u) + (a >= Long ? 1u : 0u);
  if (!longs.Reserve(longsUsed + n * sizeof(std::size_t))) return false;
  auto* to = reinterpret_cast<std::size_t*>(longs.data() + longsUsed);
  if (q >= Long) *to++ = q;
  if (a >= Long) *to = a;
  longsUsed += n * sizeof(std::size_t);
  return true;
}

void List::WriteHead(char* at, std::size_t q, std::size_t a) {
  at[0] = '"';
  at[1] = static_cast<char>(q < Long ? q : Long);
  at[2] = static_cast<char>(a < Long ? a : Long);
}

bool List::Join(List&& later) {
  auto end = reinterpret_cast<std::uintptr_t>(text) + used;
  auto from = reinterpret_cast<std::uintptr_t>(later.text);
  if (later.count == 0) {
    later = List();
    return true;
  }
  if (from < end || from + later.used > reinterpret_cast<std::uintptr_t>(text) + room ||
      !LineEndsOnly(text + used, later.text) || !longs.Reserve(longsUsed + later.longsUsed)) {
    return false;
  }
  if (later.longsUsed > 0) {
    std::memcpy(longs.data() + longsUsed, later.longs.data(), later.longsUsed);
  }
  used = from + later.used - reinterpret_cast<std::uintptr_t>(text);
  longsUsed += later.longsUsed;
  count += later.count;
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
  // Line ends before the entry: no entry starts with one.
  const char* at = SkipLineEnds(next, end);
  if (*at == '"') {
    std::size_t q = static_cast<unsigned char>(at[1]);
    std::size_t a = static_cast<unsigned char>(at[2]);
    if (q == Long) q = *longs++;
    if (a == Long) a = *longs++;
    at += Head;
    current = {{at, q}, {at + q, a}};
    next = at + q + a;
    return;
  }
  // A record as written: its question is its first field, its answer the
  // next, which may end at the end of the entries.
  csv::PlainField question = csv::NextPlainField(at, end);
  csv::PlainField answer = csv::NextPlainField(question.next, end);
  current = {question.value, answer.value};
  next = answer.next;
  if (!answer.last) {
    const void* lineEnd = std::memchr(next, '\n', static_cast<std::size_t>(end - next));
    next = lineEnd ? static_cast<const char*>(lineEnd) + 1 : end;
  }
}

}  // namespace problem
