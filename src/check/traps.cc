#include "check/traps.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "scan/line_scan.h"
#include "utf8/utf8.h"

namespace check {
namespace {

// A control character's number as Unicode writes it: U+ and four hex digits,
// which hold every control.
std::string CodePoint(char32_t c) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) s += digits[(c >> shift) & 0xF];
  return s;
}

// A character that moves the cursor, rings, erases or starts a sequence when
// printed: C0 and C1 controls and DEL. A tab and a line feed print as space
// and as a new line, as a question with them means.
bool IsControl(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F);
}

// Whether every byte of s is printable ASCII from lowest on (0x20 takes the
// space in, 0x21 leaves it out): most texts are, and need no decoding. Eight
// bytes at a time: a byte at 0x80 or above has its top bit; one below lowest
// borrows into it when lowest is taken from each byte; DEL is zero once
// 0x7F is taken out of each. No byte borrows from the next unless one of
// them is below lowest already.
bool PlainAscii(std::string_view s, unsigned char lowest) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, tops = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    std::uint64_t del = w ^ (0x7F * ones);
    if (((w | ((w - lowest * ones) & ~w) | ((del - ones) & ~del)) & tops) != 0) return false;
  }
  for (; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < lowest || b > 0x7E) return false;
  }
  return true;
}

// The first control character in s, if any.
std::optional<char32_t> FirstControl(std::string_view s, bool blanksToo) {
  if (PlainAscii(s, 0x20)) return std::nullopt;
  while (!s.empty()) {
    utf8::Rune r = utf8::Decode(s);
    s.remove_prefix(r.size);
    if (IsControl(r.value) && (blanksToo || !scan::IsBlank(r.value))) return r.value;
  }
  return std::nullopt;
}

// Why no typed line can match answer, or nullopt when one can. A typed
// answer is one word of valid UTF-8 with the blanks around it dropped.
std::optional<Trap> Untypeable(std::string_view answer) {
  if (answer.empty()) return Trap::Empty;
  if (PlainAscii(answer, 0x21)) return std::nullopt;  // one word, no blank
  if (!utf8::Valid(answer)) return Trap::NotUtf8;
  // The words are the runs of characters that are not blanks.
  std::size_t words = 0;
  bool blankFirst = false, blank = true;  // blank: the last character read is one
  for (std::string_view s = answer; !s.empty();) {
    utf8::Rune r = utf8::Decode(s);
    bool wasBlank = blank;
    blank = scan::IsBlank(r.value);
    if (s.data() == answer.data()) blankFirst = blank;
    if (wasBlank && !blank) ++words;
    s.remove_prefix(r.size);
  }
  if (words == 0) return Trap::OnlyBlanks;
  if (blankFirst) return Trap::BlankFirst;
  if (blank) return Trap::BlankLast;
  if (words > 1) return Trap::Words;
  return std::nullopt;
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  h ^= h >> 32;
  return h;
}

}  // namespace

bool SameText(const char* a, const char* b, std::size_t n) {
  auto word = [](const char* p, auto w) {
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (word(a + i, std::uint64_t{}) != word(b + i, std::uint64_t{})) return false;
    }
    return word(a + n - 8, std::uint64_t{}) == word(b + n - 8, std::uint64_t{});
  }
  if (n >= 4) {
    return word(a, std::uint32_t{}) == word(b, std::uint32_t{}) &&
           word(a + n - 4, std::uint32_t{}) == word(b + n - 4, std::uint32_t{});
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

Traps Inspect(std::string_view question, std::string_view answer) {
  Traps traps;
  traps.questionControl = FirstControl(question, true);
  traps.answer = Untypeable(answer);
  if (!traps.answer) traps.answerControl = FirstControl(answer, false);
  return traps;
}

std::string QuestionControlText(char32_t c) {
  if (c == 0x1B) {
    return "the question holds an escape character (U+001B): asking it sends an escape sequence "
           "to the player's terminal";
  }
  return "the question holds a control character (" + CodePoint(c) +
         "), which asking it sends to the player's terminal";
}

std::string_view TrapText(Trap trap) {
  switch (trap) {
    case Trap::Empty: return "the answer is empty: no typed answer can match it";
    case Trap::OnlyBlanks: return "the answer is only blanks: no typed answer can match it";
    case Trap::BlankFirst:
      return "the answer starts with a blank, which typed answers lose: no typed answer can "
             "match it";
    case Trap::BlankLast:
      return "the answer ends with a blank, which typed answers lose: no typed answer can match "
             "it";
    case Trap::Words:
      return "the answer is two words or more, and a typed line of two words ends the quiz: no "
             "typed answer can match it";
    case Trap::NotUtf8: return "the answer is not valid UTF-8: typing can never produce it";
  }
  return {};
}

std::string AnswerControlText(char32_t c) {
  return "the answer holds a control character (" + CodePoint(c) +
         "), which players can hardly type";
}

std::string WidthText(std::size_t fields) {
  return "the records have " + std::to_string(fields) +
         " fields: the quiz ignores every field after the second";
}

std::uint64_t Questions::Hash(std::string_view s) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = Mix(h ^ w);
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, s.data() + i, s.size() - i);
  return Mix(h ^ tail ^ (std::uint64_t{s.size() - i} << 56));
}

// Slots for at most 2^32 questions: the tags, which choose the slots, tell
// no more apart. A table is at most 7/10 full, so that a probe ends soon.
constexpr std::size_t MostSlots =
    static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{1} << 32, SIZE_MAX / 16));
constexpr std::size_t SlotsFor(std::size_t questions) { return questions / 7 * 10 + 10; }

bool Questions::Expect(std::size_t n) {
  if (n > MostSlots / 2 - count) return false;
  std::size_t wanted = SlotsFor(count + n);
  return wanted <= capacity || Resize(std::max<std::size_t>(wanted, 1024));
}

std::uint64_t Questions::Place(std::string_view question, const char* base) {
  auto offset = static_cast<std::uint64_t>(question.data() - base);
  if (question.size() > Low24 || offset > Low40) return Unremembered;
  return std::uint64_t{question.size()} << 40 | offset;
}

std::optional<std::int64_t> Questions::Seen(std::string_view question, std::uint64_t h,
                                            std::int64_t line) {
  std::uint64_t place = Place(question, base);
  if (place == Unremembered || line > UINT32_MAX || exhausted) return std::nullopt;
  if (SlotsFor(count + 1) > capacity &&
      (capacity >= MostSlots / 2 || !Resize(std::max<std::size_t>(2 * capacity, 1024)))) {
    exhausted = true;
    return std::nullopt;
  }
  std::uint32_t tag = Tag(h);
  Slot* s = Slots();
  for (std::size_t i = Home(tag);; i = i + 1 == capacity ? 0 : i + 1) {
    if (s[i].line == 0) {
      s[i] = {place, tag, static_cast<std::uint32_t>(line)};
      ++count;
      return std::nullopt;
    }
    if (s[i].tag == tag && s[i].place >> 40 == question.size() &&
        SameText(At(s[i].place, base).data(), question.data(), question.size())) {
      return s[i].line;
    }
  }
}

bool Questions::Resize(std::size_t slots) {
  platform::Region bigger;
  if (!bigger.Reserve(slots * sizeof(Slot))) return false;
  // Every slot starts empty: fresh pages read as zero.
  platform::Region old = std::exchange(block, std::move(bigger));
  std::size_t oldCapacity = capacity;
  capacity = slots;
  // A slot's place follows from its tag alone: the old slots are laid out
  // again in order, without a look at the texts.
  Slot* s = Slots();
  const auto* from = reinterpret_cast<const Slot*>(old.data());
  for (std::size_t k = 0; k < oldCapacity; ++k) {
    if (from[k].line == 0) continue;
    std::size_t i = Home(from[k].tag);
    while (s[i].line != 0) i = i + 1 == capacity ? 0 : i + 1;
    s[i] = from[k];
  }
  return true;
}

}  // namespace check
