#include "check/traps.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "check/compose.h"
#include "check/words.h"
#include "problem/problem.h"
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

// A control character in a text, and the offset of its first byte.
struct Control {
  char32_t c;
  std::size_t offset;
};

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

// Why no typed line can match answer, with the value that mends it where
// one does: the answer's one word without the blanks around it. nullopt
// when a typed line can match. A typed answer is one word of valid UTF-8
// with the blanks around it dropped.
struct Untypeable {
  Rule rule;
  std::optional<std::string_view> word;
};
std::optional<Untypeable> Untyped(std::string_view answer) {
  if (answer.empty()) return Untypeable{Rule::EmptyAnswer, std::nullopt};
  if (PlainAscii(answer, 0x21)) return std::nullopt;  // one word, no blank
  WordScan scanned = ScanWords(answer);
  if (!scanned.valid) return Untypeable{Rule::AnswerNotUtf8, std::nullopt};
  const scan::Words& words = scanned.words;
  if (words.Count() == 0) return Untypeable{Rule::BlankAnswer, std::nullopt};
  if (!words.BlankFirst() && !words.BlankLast()) {
    if (words.Count() > 1) return Untypeable{Rule::AnswerWords, std::nullopt};
    return std::nullopt;
  }
  // Blanks around one word go; around more, which words were meant is not
  // known.
  std::optional<std::string_view> word;
  if (words.Count() == 1) word = answer.substr(scanned.first, scanned.last - scanned.first);
  return Untypeable{words.BlankFirst() ? Rule::AnswerLeadingBlank : Rule::AnswerTrailingBlank,
                    word};
}

}  // namespace

bool MayTrap(std::string_view question, std::string_view answer) {
  return answer.empty() || !PlainAscii(answer, 0x21) || MayHoldControlOrNotAscii(question);
}

void Inspect(std::string_view question, std::string_view answer, std::vector<Found>& found) {
  if (!MayTrap(question, answer)) return;
  constexpr std::size_t Q = problem::QuestionField, A = problem::AnswerField;
  std::size_t first = found.size();
  Controls asked = FindControls(question, true);
  if (asked.escape) found.push_back({Rule::QuestionEscape, Q, asked.escape->offset, {}, {}});
  if (asked.other) {
    found.push_back({Rule::QuestionControl, Q, asked.other->offset, CodePoint(asked.other->c), {}});
  }
  if (MayHoldControlOrNotAscii(question)) {
    if (std::size_t at = utf8::FirstIllFormed(question); at < question.size()) {
      found.push_back({Rule::QuestionNotUtf8, Q, at, {}, {}});
    }
  }
  std::sort(found.begin() + static_cast<std::ptrdiff_t>(first), found.end(),
            [](const Found& a, const Found& b) { return a.offset < b.offset; });
  if (std::optional<Untypeable> trap = Untyped(answer)) {
    // The word without its blanks is what a player types, composed as a
    // keyboard composes it: a fix that left it decomposed would leave one
    // more to make.
    std::optional<std::string> value;
    if (trap->word) {
      std::optional<Composition> composed = Composed(*trap->word);
      value.emplace(composed ? std::move(composed->text) : std::string(*trap->word));
    }
    found.push_back({trap->rule, A, Found::AtField, {}, std::move(value)});
    return;
  }
  // An escape character is one more control a player cannot type.
  Controls typed = FindControls(answer, false);
  std::optional<Control> control = typed.escape;
  if (typed.other && (!typed.escape || typed.other->offset < typed.escape->offset)) {
    control = typed.other;
  }
  if (control) {
    found.push_back({Rule::AnswerControl, A, control->offset, CodePoint(control->c), {}});
  } else if (!PlainAscii(answer, 0x21)) {
    if (std::optional<Composition> composed = Composed(answer)) {
      found.push_back({Rule::AnswerDecomposed, A, composed->at, {}, std::move(composed->text)});
    }
  }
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

std::string OtherSeparators(std::string_view field) {
  std::string_view line = field.substr(0, field.find('\n'));
  std::string separators;
  for (char c : {';', '\t'}) {
    if (line.find(c) != std::string_view::npos) separators += c;
  }
  return separators;
}

std::string_view SeparatorName(char c) { return c == ';' ? "semicolons" : "tabs"; }

}  // namespace check
