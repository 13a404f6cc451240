#include "csv/syntax.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
// The target attribute lets single functions use AVX2 in a build for older processors, so these
// may run only after WidestScan has found AVX2.
#define QUIZ_HAVE_AVX2_SCAN 1
#endif

#include "csv/plain.h"

namespace csv {
namespace {

bool Matters(char c) { return c == ',' || c == '"' || c == '\n'; }

// The bytes of 64 at p that matter: bit i is set when p[i] is a comma, a
// double quote or a line feed.
using Classifier = std::uint64_t (*)(const char* p) noexcept;

Kinds KindsOfBytes(const char* p) noexcept {
  Kinds k{0, 0, 0};
  for (int i = 0; i < 64; ++i) {
    std::uint64_t bit = std::uint64_t{1} << i;
    if (p[i] == ',') k.commas |= bit;
    if (p[i] == '"') k.quotes |= bit;
    if (p[i] == '\n') k.lineFeeds |= bit;
  }
  return k;
}

std::uint64_t ClassifyBytes(const char* p) noexcept {
  Kinds k = KindsOfBytes(p);
  return k.commas | k.quotes | k.lineFeeds;
}

#if defined(__SSE2__)
// The bytes of the 16 at p that are a comma, a double quote, a line feed:
// the one compare that both of this width's classifiers use.
struct Matches128 {
  __m128i commas, quotes, lineFeeds;
};
inline Matches128 Compare128(const char* p) noexcept {
  __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return {_mm_cmpeq_epi8(block, _mm_set1_epi8(',')), _mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
          _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))};
}
inline std::uint64_t Bits16(__m128i matches, std::ptrdiff_t at) noexcept {
  return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(matches))} << at;
}

Kinds KindsOfSse2(const char* p) noexcept {
  Kinds k{0, 0, 0};
  for (std::ptrdiff_t i = 0; i < 4; ++i) {
    Matches128 m = Compare128(p + 16 * i);
    k.commas |= Bits16(m.commas, 16 * i);
    k.quotes |= Bits16(m.quotes, 16 * i);
    k.lineFeeds |= Bits16(m.lineFeeds, 16 * i);
  }
  return k;
}

std::uint64_t ClassifySse2(const char* p) noexcept {
  std::uint64_t mask = 0;
  for (std::ptrdiff_t i = 0; i < 4; ++i) {
    Matches128 m = Compare128(p + 16 * i);
    mask |= Bits16(_mm_or_si128(_mm_or_si128(m.commas, m.quotes), m.lineFeeds), 16 * i);
  }
  return mask;
}
#endif

#if QUIZ_HAVE_AVX2_SCAN
// The same for 32 bytes at once.
struct Matches256 {
  __m256i commas, quotes, lineFeeds;
};
__attribute__((target("avx2"))) inline Matches256 Compare256(const char* p) noexcept {
  __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return {_mm256_cmpeq_epi8(block, _mm256_set1_epi8(',')),
          _mm256_cmpeq_epi8(block, _mm256_set1_epi8('"')),
          _mm256_cmpeq_epi8(block, _mm256_set1_epi8('\n'))};
}
__attribute__((target("avx2"))) inline std::uint64_t Bits32(__m256i matches,
                                                            std::ptrdiff_t at) noexcept {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(matches))} << at;
}

__attribute__((target("avx2"))) std::uint64_t ClassifyAvx2(const char* p) noexcept {
  std::uint64_t mask = 0;
  for (std::ptrdiff_t i = 0; i < 2; ++i) {
    Matches256 m = Compare256(p + 32 * i);
    mask |= Bits32(_mm256_or_si256(_mm256_or_si256(m.commas, m.quotes), m.lineFeeds), 32 * i);
  }
  return mask;
}

__attribute__((target("avx2"))) Kinds KindsOfAvx2(const char* p) noexcept {
  Matches256 low = Compare256(p), high = Compare256(p + 32);
  return {Bits32(low.commas, 0) | Bits32(high.commas, 32),
          Bits32(low.quotes, 0) | Bits32(high.quotes, 32),
          Bits32(low.lineFeeds, 0) | Bits32(high.lineFeeds, 32)};
}
#endif

using KindsClassifier = Kinds (*)(const char* p) noexcept;

// The classifiers of one way of scanning: every byte that matters, and
// those bytes by kind.
struct Classifiers {
  Classifier specials;
  KindsClassifier kinds;
};

Classifiers ClassifiersOf(Scan scan) {
  switch (scan) {
#if QUIZ_HAVE_AVX2_SCAN
    case Scan::Avx2: return {ClassifyAvx2, KindsOfAvx2};
#endif
#if defined(__SSE2__)
    case Scan::Sse2: return {ClassifySse2, KindsOfSse2};
#endif
    // Also takes a scan that was not built in, which UseScan refuses before it gets here.
    default: return {ClassifyBytes, KindsOfBytes};
  }
}

// Relaxed order is enough for both pointers: they lead to code, not to data that another thread
// must have finished writing. A reader that sees one new and one old pointer still gets the same
// bits.
std::atomic<Classifier> classify{ClassifiersOf(WidestScan()).specials};
std::atomic<KindsClassifier> classifyKinds{ClassifiersOf(WidestScan()).kinds};

}  // namespace

Scan WidestScan() {
#if QUIZ_HAVE_AVX2_SCAN
  __builtin_cpu_init();  // may run before the library's own start-up has
  if (__builtin_cpu_supports("avx2")) return Scan::Avx2;
#endif
#if defined(__SSE2__)
  return Scan::Sse2;
#else
  return Scan::Bytes;
#endif
}

bool UseScan(Scan scan) {
  bool built = scan == Scan::Bytes;
#if defined(__SSE2__)
  built = built || scan == Scan::Sse2;
#endif
#if QUIZ_HAVE_AVX2_SCAN
  built = built || scan == Scan::Avx2;
#endif
  // Relies on Scan being declared from narrowest to widest: on a processor with SSE2 alone, Avx2
  // may be built in but compares greater than Sse2 and is refused.
  if (!built || scan > WidestScan()) return false;
  Classifiers classifiers = ClassifiersOf(scan);
  classify.store(classifiers.specials, std::memory_order_relaxed);
  classifyKinds.store(classifiers.kinds, std::memory_order_relaxed);
  return true;
}

std::uint64_t Specials(const char* p) noexcept {
  return classify.load(std::memory_order_relaxed)(p);
}

Kinds KindsOf(const char* p) noexcept { return classifyKinds.load(std::memory_order_relaxed)(p); }

// Reads nothing at or past end. For "a,b\n" bits 1 and 3 are set, giving 10; an empty range gives
// 0.
std::uint64_t Scanner::SpecialsBefore(const char* p, const char* end) noexcept {
  std::uint64_t mask = 0;
  for (const char* c = p; c < end; ++c) {
    if (Matters(*c)) mask |= std::uint64_t{1} << (c - p);
  }
  return mask;
}

namespace {

// The first double quote or carriage return at or after p, or end.
const char* QuoteOrReturn(const char* p, const char* end) {
  for (; end - p >= 8; p += 8) {
    // Both masks are joined so that the earlier of the two characters wins. Each byte owns eight
    // bits of the mask, so a lowest set bit of 23 means byte 2.
    if (std::uint64_t m = Matches(p, '"') | Matches(p, '\r')) return p + std::countr_zero(m) / 8;
  }
  while (p != end && *p != '"' && *p != '\r') ++p;
  return p;
}

}  // namespace

std::string_view Unquote(char* raw, std::size_t size) {
  // The runs between the bytes to drop move at once: most fields to unquote
  // hold a doubled quote or two, or a CR LF, among many plain bytes.
  char* w = raw;
  // The write position w never passes r, since each step writes no more than it reads; that is
  // what makes working in place possible. For a""b, the second quote is skipped and b moves from
  // index 3 to 2, leaving a"b of size 3.
  const char* r = raw;
  const char* end = raw + size;
  for (;;) {
    const char* stop = QuoteOrReturn(r, end);
    auto run = static_cast<std::size_t>(stop - r);
    // Until the first byte is dropped w equals r and nothing needs moving. After that the ranges
    // can overlap, which memcpy would not allow.
    if (w != r) std::memmove(w, r, run);
    w += run;
    if (stop == end) return {raw, static_cast<std::size_t>(w - raw)};
    if (*stop == '"') {
      *w++ = '"';  // the content holds double quotes only in pairs
      r = stop + 2;
    } else if (stop + 1 != end && stop[1] == '\n') {
      // The line feed stays to start the next run. In CR CR LF only the second carriage return
      // goes, and one that ends the content is kept.
      r = stop + 1;  // the carriage return of a CR LF goes
    } else {
      *w++ = '\r';
      r = stop + 1;
    }
  }
}

std::size_t LineAfter(std::span<const char> text, std::size_t middle) {
  // Also handles empty text, so memchr never gets a zero-length range. With "a,b\nc,d" and middle
  // 1 or 3 the result is 4.
  if (middle >= text.size()) return text.size();
  const void* lineEnd = std::memchr(text.data() + middle, '\n', text.size() - middle);
  return lineEnd ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text.data()) + 1
                 : text.size();
}

}  // namespace csv
