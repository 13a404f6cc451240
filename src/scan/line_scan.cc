#include "scan/line_scan.h"

#include <array>
#include <span>

#include "utf8/utf8.h"

namespace scan {
namespace {

// What the decoder hands the scan: a character, the end of input, or a failure.
enum class Kind { Character, End, Failure };

struct Character {
  Kind kind = Kind::End;
  char32_t value = 0;
  std::array<char, 4> bytes{};  // the character as it stands in the value
  std::size_t size = 0;
};

// Decodes one scan's worth of characters, one read request per byte. Bytes
// read ahead to tell an ill-formed sequence from a well-formed one are kept
// here and decoded next; they die with the scan.
class Decoder {
 public:
  Decoder(platform::Reader& r, std::uint64_t limit) : r(r), left(limit) {}

  Character Next() {
    if (left == 0) return {};
    int lead = NextByte();
    if (lead < 0) return Stop(lead);
    --left;
    Character c{Kind::Character, 0, {static_cast<char>(lead)}, 1};
    int stopped = 0;
    utf8::Rune r = utf8::DecodeWith(static_cast<unsigned char>(lead), [&]() -> int {
      int next = NextByte();
      if (next < 0) {
        stopped = next;
        return next;
      }
      c.bytes[c.size++] = static_cast<char>(next);
      return next;
    });
    if (stopped == Failed) return Stop(stopped);
    if (r.IllFormed()) {
      if (c.size > 1) PushBack(c, 1);
      return Replacement();
    }
    c.value = r.value;
    return c;
  }

  std::string TakeError() { return std::move(error); }

 private:
  static constexpr int Ended = -1;
  static constexpr int Failed = -2;

  int NextByte() {
    if (pendingFront < pending.size()) return static_cast<unsigned char>(pending[pendingFront++]);
    if (ended) return Ended;
    char b = 0;
    platform::ReadResult got = r.Read(std::span<char>(&b, 1));
    if (got.error) {
      error = std::move(*got.error);
      return Failed;
    }
    if (got.count == 0) {
      // Within one scan the end stays the end: a terminal would wait for more.
      ended = true;
      return Ended;
    }
    return static_cast<unsigned char>(b);
  }

  // Puts c's bytes from index from on back in front of the input, to be decoded again.
  void PushBack(const Character& c, std::size_t from) {
    std::string again(c.bytes.data() + from, c.size - from);
    again.append(pending, pendingFront);
    pending = std::move(again);
    pendingFront = 0;
  }

  static Character Replacement() {
    return {Kind::Character, utf8::Replacement, {'\xEF', '\xBF', '\xBD'}, 3};
  }

  static Character Stop(int why) { return {why == Failed ? Kind::Failure : Kind::End}; }

  platform::Reader& r;
  std::uint64_t left;
  bool ended = false;
  std::string pending;
  std::size_t pendingFront = 0;
  std::string error;
};

// Skips blanks up to the line feed or the end of input, starting with c.
std::optional<std::string> FinishLine(Decoder& d, Character c) {
  for (;; c = d.Next()) {
    if (c.kind == Kind::End) return std::nullopt;
    if (c.kind == Kind::Failure) return d.TakeError();
    if (c.value == '\n') return std::nullopt;
    if (!IsBlank(c.value)) return "expected newline";
  }
}

}  // namespace

bool IsBlank(char32_t c) {
  if (c <= 0x20) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

Value ScanValue(platform::Reader& r, std::uint64_t limit) {
  Decoder d(r, limit);
  Words words;
  Value v;
  Character c = d.Next();
  for (; c.kind == Kind::Character && c.value != '\n'; c = d.Next()) {
    words.Take(c.value);
    // Taken up to the first character of a second word.
    if (words.Count() > 1) return {"", "expected newline"};
    if (!words.BlankLast()) v.text.append(c.bytes.data(), c.size);
  }
  if (c.kind == Kind::Failure) return {"", d.TakeError()};
  if (words.Count() == 0) return {"", c.kind == Kind::End ? "EOF" : "unexpected newline"};
  return v;
}

std::optional<std::string> ScanBlankLine(platform::Reader& r, std::uint64_t limit) {
  Decoder d(r, limit);
  return FinishLine(d, d.Next());
}

}  // namespace scan
