#include "check/traps.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "check/words.h"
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

constexpr std::uint64_t Ones = 0x0101010101010101ULL, Tops = 0x8080808080808080ULL;

// Whether found, a test of eight bytes at once, finds any of the bytes of s.
// The last eight bytes, or four, are read overlapping those before them;
// fewer than four fill a word with 'a', which no test here finds.
template <typename Test>
bool AnyByte(std::string_view s, Test found) {
  const char* p = s.data();
  std::size_t n = s.size();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (found(Load64(p + i)) != 0) return true;
    }
    return found(Load64(p + n - 8)) != 0;
  }
  std::uint64_t w = Word(p, n);
  if (n < 4) w |= ('a' * Ones) << (n == 0 ? 0 : 24);
  return found(w) != 0;
}

// The bytes of w that are zero, each as its top bit; a byte's test borrows
// from the next only where it has found one already.
std::uint64_t Zero(std::uint64_t w) { return (w - Ones) & ~w & Tops; }
// The bytes of w below n, n at most 0x80, likewise.
std::uint64_t Below(std::uint64_t w, unsigned char n) { return (w - n * Ones) & ~w & Tops; }

// Whether every byte of s is printable ASCII from lowest on (0x20 takes the
// space in, 0x21 leaves it out): most texts are, and need no decoding.
bool PlainAscii(std::string_view s, unsigned char lowest) {
  return !AnyByte(s, [lowest](std::uint64_t w) {
    return (w & Tops) | Below(w, lowest) | Zero(w ^ (0x7F * Ones));
  });
}

// Whether s may hold a control character: a byte below 0x20, DEL, or the
// lead byte 0xC2 that the C1 controls are written with in UTF-8. A byte of
// none of these starts no control however the text decodes, since none of
// them is ever part of another character.
bool MayHoldControl(std::string_view s) {
  return AnyByte(s, [](std::uint64_t w) {
    return Below(w, 0x20) | Zero(w ^ (0x7F * Ones)) | Zero(w ^ (0xC2 * Ones));
  });
}

// Whether s may hold a control character or a byte that is not ASCII, which
// may be part of a sequence that is not valid UTF-8.
bool MayHoldControlOrNotAscii(std::string_view s) {
  return AnyByte(
      s, [](std::uint64_t w) { return Below(w, 0x20) | Zero(w ^ (0x7F * Ones)) | (w & Tops); });
}

// The offset of the first byte of s that is not part of a well-formed
// sequence, or nullopt.
std::optional<std::size_t> FirstNotUtf8(std::string_view s) {
  std::size_t at = utf8::FirstIllFormed(s);
  if (at == s.size()) return std::nullopt;
  return at;
}

// The first escape character of s, and the first other control (not a
// blank, unless blanksToo), with their offsets.
struct Controls {
  std::optional<Control> escape, other;
};
Controls FindControls(std::string_view s, bool blanksToo) {
  Controls found;
  if (!MayHoldControl(s)) return found;
  for (std::size_t at = 0; at < s.size() && !(found.escape && found.other);) {
    utf8::Rune r = utf8::Decode(s.substr(at));
    if (r.value == 0x1B) {
      if (!found.escape) found.escape = Control{r.value, at};
    } else if (IsControl(r.value) && (blanksToo || !scan::IsBlank(r.value)) && !found.other) {
      found.other = Control{r.value, at};
    }
    at += r.size;
  }
  return found;
}

// The words of a text, as a typed line has them, in one pass: where the
// first begins and the last ends, and whether the text is valid UTF-8 (the
// rest means nothing where it is not).
struct WordScan {
  scan::Words words;
  std::size_t first = 0, last = 0;  // 0 and 0 where there is no word
  bool valid = true;
};
WordScan ScanWords(std::string_view s) {
  WordScan scanned;
  for (std::size_t at = 0; at < s.size();) {
    utf8::Rune r = utf8::Decode(s.substr(at));
    if (r.IllFormed()) {
      scanned.valid = false;
      return scanned;
    }
    scanned.words.Take(r.value);
    if (!scan::IsBlank(r.value)) {
      if (scanned.last == 0) scanned.first = at;
      scanned.last = at + r.size;
    }
    at += r.size;
  }
  return scanned;
}

// Why no typed line can match answer, or nullopt when one can. A typed
// answer is one word of valid UTF-8 with the blanks around it dropped.
std::optional<Trap> Untypeable(std::string_view answer) {
  if (answer.empty()) return Trap::Empty;
  if (PlainAscii(answer, 0x21)) return std::nullopt;  // one word, no blank
  WordScan scanned = ScanWords(answer);
  if (!scanned.valid) return Trap::NotUtf8;
  const scan::Words& words = scanned.words;
  if (words.Count() == 0) return Trap::OnlyBlanks;
  if (words.BlankFirst()) return Trap::BlankFirst;
  if (words.BlankLast()) return Trap::BlankLast;
  if (words.Count() > 1) return Trap::Words;
  return std::nullopt;
}

}  // namespace

bool MayTrap(std::string_view question, std::string_view answer) {
  return answer.empty() || !PlainAscii(answer, 0x21) || MayHoldControlOrNotAscii(question);
}

Traps Inspect(std::string_view question, std::string_view answer) {
  Traps traps;
  if (!MayTrap(question, answer)) return traps;
  bool plainQuestion = !MayHoldControlOrNotAscii(question);
  Controls asked = FindControls(question, true);
  traps.questionEscape = asked.escape;
  traps.questionControl = asked.other;
  if (!plainQuestion) traps.questionNotUtf8 = FirstNotUtf8(question);
  traps.answer = Untypeable(answer);
  if (!traps.answer) {
    // An escape character is one more control a player cannot type.
    Controls typed = FindControls(answer, false);
    traps.answerControl = typed.escape;
    if (typed.other && (!typed.escape || typed.other->offset < typed.escape->offset)) {
      traps.answerControl = typed.other;
    }
  }
  return traps;
}

std::optional<std::string_view> WordWithin(std::string_view answer) {
  if (PlainAscii(answer, 0x21)) return std::nullopt;  // one word, no blank
  WordScan scanned = ScanWords(answer);
  const scan::Words& words = scanned.words;
  if (!scanned.valid || words.Count() != 1 || !(words.BlankFirst() || words.BlankLast())) {
    return std::nullopt;
  }
  return answer.substr(scanned.first, scanned.last - scanned.first);
}

bool AreTitles(std::string_view question, std::string_view answer) {
  auto is = [](std::string_view s, std::string_view word) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (!s.empty() && (s.back() == 's' || s.back() == 'S')) s.remove_suffix(1);
    return std::equal(s.begin(), s.end(), word.begin(), word.end(), [](char a, char b) {
      return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
  };
  return is(question, "question") && is(answer, "answer");
}

std::optional<std::size_t> OtherSeparator(std::string_view field) {
  std::string_view line = field.substr(0, field.find('\n'));
  for (char c : {';', '\t'}) {
    if (std::size_t at = line.find(c); at != std::string_view::npos) return at;
  }
  return std::nullopt;
}

std::string SeparatorText(char c) {
  return std::string(
             "the quiz reads fields separated by commas only, and this file seems to be "
             "separated by ") +
         (c == ';' ? "semicolons" : "tabs");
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

Rule TrapRule(Trap trap) {
  switch (trap) {
    case Trap::Empty: return Rule::EmptyAnswer;
    case Trap::OnlyBlanks: return Rule::BlankAnswer;
    case Trap::BlankFirst: return Rule::AnswerLeadingBlank;
    case Trap::BlankLast: return Rule::AnswerTrailingBlank;
    case Trap::Words: return Rule::AnswerWords;
    case Trap::NotUtf8: return Rule::AnswerNotUtf8;
  }
  return Rule::AnswerWords;
}

std::string AnswerControlText(char32_t c) {
  return "the answer holds a control character (" + CodePoint(c) +
         "), which players can hardly type";
}

std::string WidthText(std::size_t fields) {
  return "the records have " + std::to_string(fields) +
         " fields: the quiz ignores every field after the second";
}

}  // namespace check
