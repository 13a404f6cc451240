#pragma once

// What the readers of comma-separated records share: the scan for the bytes
// that matter to the syntax, and the unquoting of a quoted field.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace csv {

// The ways of finding the bytes that matter in a block of 64, from the
// plainest to the widest: a byte at a time, 16 at once (SSE2), 32 at once
// (AVX2). Every reader uses the widest the processor has.
enum class Scan { Bytes, Sse2, Avx2 };

// The widest scan this build can use on this processor.
[[nodiscard]] Scan WidestScan();

// Makes every reader use scan from its next block on, so that tests and
// benchmarks can run each; false, with nothing changed, when this build or
// this processor cannot.
bool UseScan(Scan scan);

// The bytes of the 64 at p that matter to the syntax: bit i is set when p[i]
// is a comma, a double quote or a line feed.
[[nodiscard]] std::uint64_t Specials(const char* p) noexcept;

// The bytes of the 64 at p that matter to the syntax, by kind: bit i of each
// is set when p[i] is one.
struct Kinds {
  std::uint64_t commas;
  std::uint64_t quotes;
  std::uint64_t lineFeeds;
};
[[nodiscard]] Kinds KindsOf(const char* p) noexcept;

// Finds, in a text, the bytes that matter to the syntax: comma, double quote
// and line feed. Classifies the text a block of 64 bytes at a time.
class Scanner {
 public:
  Scanner(char* begin, char* end) : end(end), blockBase(begin), blockEnd(begin) {}

  // The first byte at or after p that matters, or the end of the text; p
  // never goes back from one call to the next.
  char* Next(char* p) {
    for (;;) {
      if (p < blockEnd) {
        std::uint64_t left = specials & (~std::uint64_t{0} << (p - blockBase));
        if (left != 0) return blockBase + __builtin_ctzll(left);
        p = blockEnd;
      }
      if (p >= end) return end;
      Load(p);
    }
  }

  // For a reader that reads on with the masks itself: the block of 64 bytes
  // that holds p, the one loaded last if it does, else one loaded at p, which
  // 64 bytes of text must follow; p never lies before the block loaded last,
  // as for Next. Its first byte goes to base; returns the bits of the bytes
  // in it that matter.
  std::uint64_t BlockAt(char* p, char*& base) {
    if (p >= blockEnd || blockEnd - blockBase < 64) Load(p);
    base = blockBase;
    return specials;
  }
  // Takes back from such a reader the block of 64 bytes at base, and the bits
  // of the bytes in it that matter, as the one loaded last.
  void Resume(char* base, std::uint64_t bits) {
    blockBase = base;
    blockEnd = base + 64;
    specials = bits;
  }

 private:
  // Inline, and with no pointer to the scanner passed on, so that a scanner
  // copied into a local never leaves the processor's registers.
  void Load(char* p) {
    blockBase = p;
    if (end - p >= 64) {
      blockEnd = p + 64;
      specials = Specials(p);
    } else {
      blockEnd = end;
      specials = SpecialsBefore(p, end);
    }
  }
  // The bits of the bytes that matter from p up to end, fewer than 64.
  static std::uint64_t SpecialsBefore(const char* p, const char* end) noexcept;

  char* end;
  char* blockBase;             // the block's first byte
  char* blockEnd;              // after its last: 64 bytes on, or the end of the text
  std::uint64_t specials = 0;  // bit i: blockBase[i] matters
};

// Turns a quoted field's raw content, the size bytes at raw, into its value,
// in place: each doubled quote becomes one, and each carriage return before a
// line feed goes.
std::string_view Unquote(char* raw, std::size_t size);

// Where the second of two parts of text starts: after the first line feed at
// or after middle, in the hope that a record starts there; text.size() when
// none follows.
[[nodiscard]] std::size_t LineAfter(std::span<const char> text, std::size_t middle);

}  // namespace csv
