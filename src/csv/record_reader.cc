#include "csv/record_reader.h"

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define QUIZ_HAVE_AVX2_SCAN 1
#endif

#include "utf8/utf8.h"

namespace csv {
namespace {

bool Matters(char c) { return c == ',' || c == '"' || c == '\n'; }

// The bytes of 64 at p that matter to the syntax: bit i is set when p[i] is a
// comma, a double quote or a line feed.
using Classifier = std::uint64_t (*)(const char* p);

std::uint64_t ClassifyBytes(const char* p) {
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) {
    if (Matters(p[i])) mask |= std::uint64_t{1} << i;
  }
  return mask;
}

#if defined(__SSE2__)
std::uint64_t ClassifySse2(const char* p) {
  const __m128i comma = _mm_set1_epi8(','), quote = _mm_set1_epi8('"'), lf = _mm_set1_epi8('\n');
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, comma), _mm_cmpeq_epi8(block, quote)),
                     _mm_cmpeq_epi8(block, lf));
    mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits))} << (16 * i);
  }
  return mask;
}
#endif

#if QUIZ_HAVE_AVX2_SCAN
__attribute__((target("avx2"))) std::uint64_t ClassifyAvx2(const char* p) {
  const __m256i comma = _mm256_set1_epi8(','), quote = _mm256_set1_epi8('"'),
                lf = _mm256_set1_epi8('\n');
  std::uint64_t mask = 0;
  for (int i = 0; i < 2; ++i) {
    __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    __m256i hits = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(block, comma), _mm256_cmpeq_epi8(block, quote)),
        _mm256_cmpeq_epi8(block, lf));
    mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hits))} << (32 * i);
  }
  return mask;
}
#endif

Classifier ClassifierOf(Scan scan) {
  switch (scan) {
#if QUIZ_HAVE_AVX2_SCAN
    case Scan::Avx2: return ClassifyAvx2;
#endif
#if defined(__SSE2__)
    case Scan::Sse2: return ClassifySse2;
#endif
    default: return ClassifyBytes;
  }
}

std::atomic<Classifier> classify{ClassifierOf(WidestScan())};

// Turns a quoted field's raw content, the size bytes at raw, into its value,
// in place: each doubled quote becomes one, and each carriage return before a
// line feed goes.
std::string_view Unquote(char* raw, std::size_t size) {
  char* w = raw;
  for (std::size_t i = 0; i < size; ++i) {
    char c = raw[i];
    if (c == '"') {
      ++i;  // the content holds double quotes only in pairs
    } else if (c == '\r' && i + 1 < size && raw[i + 1] == '\n') {
      continue;
    }
    *w++ = c;
  }
  return {raw, static_cast<std::size_t>(w - raw)};
}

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
  if (scan > WidestScan()) return false;
  classify.store(ClassifierOf(scan), std::memory_order_relaxed);
  return true;
}

RecordReader::RecordReader(std::span<char> text, std::optional<std::string> readError,
                           std::size_t minFields)
    : pos(text.data()),
      end(text.data() + text.size()),
      readError(std::move(readError)),
      minFields(minFields),
      blockBase(pos),
      blockEnd(pos) {}

inline char* RecordReader::NextSpecial(char* p) {
  for (;;) {
    if (p < blockEnd) {
      std::uint64_t left = specials & (~std::uint64_t{0} << (p - blockBase));
      if (left != 0) return blockBase + __builtin_ctzll(left);
      p = blockEnd;
    }
    if (p >= end) return end;
    LoadBlock(p);
  }
}

void RecordReader::LoadBlock(char* p) {
  blockBase = p;
  blockEnd = end - p >= 64 ? p + 64 : end;
  if (blockEnd - p == 64) {
    specials = classify.load(std::memory_order_relaxed)(p);
    return;
  }
  std::uint64_t mask = 0;
  for (const char* c = p; c < blockEnd; ++c) {
    if (Matters(*c)) mask |= std::uint64_t{1} << (c - p);
  }
  specials = mask;
}

Outcome RecordReader::Next() {
  if (failed) return Outcome::Error;
  // Empty lines are skipped, and counted. Every read of a line counts, the one
  // that finds the input ended included.
  for (;;) {
    ++line;
    if (pos == end) return readError ? FailRead() : Outcome::End;
    // A line of a line feed alone, of a carriage return and a line feed, or
    // of the carriage return that ends the input, which is dropped.
    if (*pos == '\n' || (*pos == '\r' && pos + 1 == end && !readError)) {
      ++pos;
    } else if (*pos == '\r' && pos + 1 < end && pos[1] == '\n') {
      pos += 2;
    } else {
      break;
    }
  }
  startLine = line;
  lineStart = pos;
  fields.clear();
  toUnquote.clear();
  Outcome o = ParseRecord();
  if (o != Outcome::Record) return o;
  if (!expectedFields) {
    if (fields.size() < minFields) return Fail(Fault::FieldCount, startLine, 0);
    expectedFields = fields.size();
  } else if (fields.size() != *expectedFields) {
    return Fail(Fault::FieldCount, startLine, 0);
  }
  for (const Quoted& q : toUnquote) fields[q.field] = Unquote(q.content, fields[q.field].size());
  return Outcome::Record;
}

// Parses the fields of the record that starts at pos, and moves pos to the
// start of the line after it. A record cut short by the read failure yields
// that failure, unless a fault comes first.
Outcome RecordReader::ParseRecord() {
  char* p = pos;
  for (;;) {
    if (p == end || *p != '"') {
      char* s = NextSpecial(p);
      if (s != end && *s == ',') {
        fields.emplace_back(p, static_cast<std::size_t>(s - p));
        p = s + 1;
        continue;
      }
      if (s != end && *s == '"') return Fail(Fault::BareQuote, line, Column(s));
      if (s == end && readError) return FailRead();
      // The line ends here; a carriage return before its line feed, or at the
      // very end of the input, belongs to the line end.
      char* fieldEnd = s;
      if (fieldEnd > p && fieldEnd[-1] == '\r') --fieldEnd;
      fields.emplace_back(p, static_cast<std::size_t>(fieldEnd - p));
      pos = s == end ? end : s + 1;
      return Outcome::Record;
    }

    char* content = p + 1;
    char* search = content;
    // Where the search for the closing quote began on the line read last:
    // after the opening quote, after a doubled quote or at the line's start.
    // Commas are content and do not move it.
    char* rest = content;
    bool rewrite = false;
    for (;;) {
      char* s = NextSpecial(search);
      if (s != end && *s == ',') {
        search = s + 1;
        continue;
      }
      if (s == end) {
        // The input ends inside the field.
        if (readError) return FailRead();
        char* lineEnd = end;
        if (lineEnd > lineStart && lineEnd[-1] == '\r') --lineEnd;
        // With bytes left on the line, the field takes them and one more read
        // finds nothing: the fault lies on that read's line, at column 0.
        if (rest < lineEnd) return Fail(Fault::Quote, line + 1, 0);
        return Fail(Fault::Quote, line, Column(lineEnd));
      }
      if (*s == '\n') {
        ++line;
        lineStart = s + 1;
        rewrite = rewrite || s[-1] == '\r';
        search = rest = s + 1;
        continue;
      }
      char* next = s + 1;
      if (next != end && *next == '"') {
        rewrite = true;
        search = rest = next + 1;
        continue;
      }
      if (rewrite) toUnquote.push_back({fields.size(), content});
      fields.emplace_back(content, static_cast<std::size_t>(s - content));
      if (next != end && *next == ',') {
        p = next + 1;
        break;
      }
      if (next == end) {
        if (readError) return FailRead();
        pos = end;
        return Outcome::Record;
      }
      if (*next == '\n') {
        pos = next + 1;
        return Outcome::Record;
      }
      if (*next == '\r' &&
          ((next + 1 != end && next[1] == '\n') || (next + 1 == end && !readError))) {
        pos = next + 1 == end ? end : next + 2;
        return Outcome::Record;
      }
      return Fail(Fault::Quote, line, Column(s));
    }
  }
}

std::int64_t RecordReader::Column(const char* at) const {
  return static_cast<std::int64_t>(
      utf8::Count({lineStart, static_cast<std::size_t>(at - lineStart)}));
}

Outcome RecordReader::Fail(Fault fault, std::int64_t faultLine, std::int64_t column) {
  failed = true;
  error.clear();
  if (fault == Fault::FieldCount) {
    error.append("record on line ").append(std::to_string(startLine)).append(": ");
  } else {
    if (faultLine != startLine) {
      error.append("record on line ").append(std::to_string(startLine)).append("; ");
    }
    error.append("parse error on line ").append(std::to_string(faultLine));
    error.append(", column ").append(std::to_string(column)).append(": ");
  }
  switch (fault) {
    case Fault::BareQuote: error.append("bare \" in non-quoted-field"); break;
    case Fault::Quote: error.append("extraneous or missing \" in quoted-field"); break;
    case Fault::FieldCount: error.append("wrong number of fields"); break;
  }
  return Outcome::Error;
}

Outcome RecordReader::FailRead() {
  failed = true;
  error = *readError;
  return Outcome::Error;
}

}  // namespace csv
