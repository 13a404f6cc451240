#include "check/compose.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "utf8/utf8.h"

namespace check {
namespace {

struct Pair {
  char32_t first, second, composite;
};
struct CombiningRange {
  char32_t first, last;
  std::uint8_t ccc;
};
#include "check/composition.inc"

// Hangul syllables, composed by their formula.
constexpr char32_t SBase = 0xAC00, LBase = 0x1100, VBase = 0x1161, TBase = 0x11A7;
constexpr char32_t LCount = 19, VCount = 21, TCount = 28, SCount = LCount * VCount * TCount;

// The canonical combining class of c: 0 for a starter.
std::uint8_t ClassOf(char32_t c) {
  if (c < 0x300) return 0;
  const CombiningRange* end = std::end(CombiningClasses);
  const CombiningRange* r = std::upper_bound(
      std::begin(CombiningClasses), end, c,
      [](char32_t value, const CombiningRange& range) { return value < range.first; });
  if (r == std::begin(CombiningClasses)) return 0;
  --r;
  return c <= r->last ? r->ccc : 0;
}

// The one character that first and second compose into, or 0.
char32_t Compose(char32_t first, char32_t second) {
  if (first >= LBase && first < LBase + LCount && second >= VBase && second < VBase + VCount) {
    return SBase + ((first - LBase) * VCount + (second - VBase)) * TCount;
  }
  if (first >= SBase && first < SBase + SCount && (first - SBase) % TCount == 0 && second > TBase &&
      second < TBase + TCount) {
    return first + (second - TBase);
  }
  auto key = [](const Pair& c) { return std::pair(c.first, c.second); };
  const Pair* end = std::end(Compositions);
  const Pair* found = std::lower_bound(
      std::begin(Compositions), end, std::pair(first, second),
      [&](const Pair& c, const std::pair<char32_t, char32_t>& k) { return key(c) < k; });
  return found != end && key(*found) == std::pair(first, second) ? found->composite : 0;
}

// Whether c may compose with a character before it: a combining mark, or a
// Hangul vowel or final consonant. Most texts hold none.
bool MayComposeBack(char32_t c) {
  return ClassOf(c) != 0 || (c >= VBase && c < VBase + VCount) ||
         (c > TBase && c < TBase + TCount) ||
         std::binary_search(std::begin(ComposingStarters), std::end(ComposingStarters), c);
}

void Append(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::optional<check::Composition> Composed(std::string_view text) {
  // Most texts hold nothing that composes, which one pass tells without
  // keeping anything.
  bool may = false;
  for (std::size_t at = 0; at < text.size() && !may;) {
    utf8::Rune r = utf8::Decode(text.substr(at));
    may = r.value >= 0x300 && MayComposeBack(r.value);
    at += r.size;
  }
  if (!may) return std::nullopt;
  // Each character after the last starter composes with it unless a
  // character between them is a starter or of a class as high as its own.
  struct Char {
    char32_t c;
    std::size_t offset;
  };
  std::vector<Char> out;
  std::optional<std::size_t> starter;
  int last = -1;  // the class of the last character kept after the starter; -1: none
  std::optional<std::size_t> changed;
  for (std::size_t at = 0; at < text.size();) {
    utf8::Rune r = utf8::Decode(text.substr(at));
    Char ch{r.value, at};
    at += r.size;
    int ccc = ClassOf(ch.c);
    if (starter && (last == -1 || last < ccc)) {
      if (char32_t composite = Compose(out[*starter].c, ch.c)) {
        out[*starter].c = composite;
        if (!changed) changed = out[*starter].offset;
        continue;
      }
    }
    if (ccc == 0) {
      starter = out.size();
      last = -1;
    } else {
      last = ccc;
    }
    out.push_back(ch);
  }
  if (!changed) return std::nullopt;
  check::Composition composed{{}, *changed};
  for (const Char& ch : out) Append(composed.text, ch.c);
  return composed;
}

}  // namespace check
