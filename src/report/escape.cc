#include "report/escape.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "check/decimal.h"
#include "utf8/utf8.h"

namespace report {
namespace {

// Copies s to at; returns the end.
char* Append(char* at, std::string_view s) {
  std::memcpy(at, s.data(), s.size());
  return at + s.size();
}

// Whether a byte needs more than to be copied, in a JSON string.
constexpr auto JsonSpecial = [] {
  std::array<bool, 256> special{};
  for (std::size_t c = 0; c < special.size(); ++c) {
    special[c] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\';
  }
  return special;
}();

// Whether a byte needs more than to be copied, in text output: a control
// character, a byte of 0x80 or more (which may begin one of C1's, or be no
// part of a character) and the backslash.
constexpr auto TextSpecial = [] {
  std::array<bool, 256> special{};
  for (std::size_t c = 0; c < special.size(); ++c) {
    special[c] = c < 0x20 || c >= 0x7F || c == '\\';
  }
  return special;
}();

// The bytes of the eight at p that are a control character, of 0x80 or
// more, a backslash, or other: the lowest set bit of the result is the top
// bit of the first, in the text's order (bits above it may be set
// wrongly); 0 where none is.
std::uint64_t SpecialsAmong(const char* p, char other) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  constexpr std::uint64_t ones = 0x0101010101010101, tops = 0x8080808080808080;
  auto zero = [](std::uint64_t x) { return (x - ones) & ~x & tops; };
  return (w & tops) | ((w - 0x20 * ones) & ~w & tops) |
         zero(w ^ (static_cast<unsigned char>(other) * ones)) | zero(w ^ ('\\' * ones));
}

// The bytes of s before its first that special marks, found eight at a
// time where SpecialsAmong(..., other) finds the same bytes: JSON's other
// is the quote, text's DEL.
std::size_t PlainPrefix(std::string_view s, char other, const std::array<bool, 256>& special) {
  std::size_t plain = 0;
  for (; plain + 8 <= s.size(); plain += 8) {
    if (std::uint64_t m = SpecialsAmong(s.data() + plain, other)) {
      return plain + static_cast<std::size_t>(std::countr_zero(m)) / 8;
    }
  }
  while (plain < s.size() && !special[static_cast<unsigned char>(s[plain])]) ++plain;
  return plain;
}

char* JsonEscape(char* at, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  while (!s.empty()) {
    // The run of bytes that are copied as they stand, at once.
    std::size_t plain = PlainPrefix(s, '"', JsonSpecial);
    std::memcpy(at, s.data(), plain);
    at += plain;
    s.remove_prefix(plain);
    if (s.empty()) break;
    auto c = static_cast<unsigned char>(s[0]);
    if (c == '"' || c == '\\') {
      *at++ = '\\';
      *at++ = static_cast<char>(c);
      s.remove_prefix(1);
      continue;
    }
    if (c < 0x20) {
      at = Append(at, "\\u00");
      *at++ = hex[c >> 4];
      *at++ = hex[c & 0xF];
      s.remove_prefix(1);
      continue;
    }
    utf8::Rune r = utf8::Decode(s);
    if (r.IllFormed()) {
      // A byte that is no part of a character: its surrogate escape.
      at = Append(at, "\\udc");
      *at++ = hex[c >> 4];
      *at++ = hex[c & 0xF];
    } else {
      std::memcpy(at, s.data(), r.size);
      at += r.size;
    }
    s.remove_prefix(r.size);
  }
  return at;
}

// Writes s at at as text output shows it (TextName); at most four bytes a
// byte. Returns the end. Runs that need no escape, nearly all of a text,
// are found eight bytes at a time and copied at once.
char* TextEscape(char* at, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  auto escape = [&at](std::string_view prefix, unsigned c) {
    at = Append(at, prefix);
    *at++ = hex[c >> 4];
    *at++ = hex[c & 0xF];
  };
  while (!s.empty()) {
    std::size_t plain = PlainPrefix(s, '\x7F', TextSpecial);
    at = Append(at, s.substr(0, plain));
    s.remove_prefix(plain);
    if (s.empty()) break;
    auto c = static_cast<unsigned char>(s[0]);
    std::size_t taken = 1;
    switch (c) {
      case '\\': at = Append(at, "\\\\"); break;
      case '\n': at = Append(at, "\\n"); break;
      case '\r': at = Append(at, "\\r"); break;
      case '\t': at = Append(at, "\\t"); break;
      default:
        if (c < 0x80) {
          escape("\\x", c);
          break;
        }
        utf8::Rune r = utf8::Decode(s);
        taken = r.size;
        if (r.IllFormed()) {
          escape("\\x", c);
        } else if (r.value >= 0x80 && r.value <= 0x9F) {
          escape("\\u00", static_cast<unsigned>(r.value));
        } else {
          at = Append(at, s.substr(0, r.size));
        }
    }
    s.remove_prefix(taken);
  }
  return at;
}

// The bytes a percent escape writes as %XX.
using EscapeSet = std::array<bool, 256>;

constexpr EscapeSet SetOf(std::string_view bytes) {
  EscapeSet set{};
  for (char c : bytes) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// A workflow command's message escapes %, CR and LF, which the runner reads
// back, and every other control character, which it would pass on to the
// log as it stands; its properties : and , too.
constexpr EscapeSet MessageEscapes = [] {
  EscapeSet set = SetOf("%");
  for (std::size_t c = 0; c < 0x20; ++c) set[c] = true;
  set[0x7F] = true;
  return set;
}();
constexpr EscapeSet PropertyEscapes = [] {
  EscapeSet set = MessageEscapes;
  set[':'] = true;
  set[','] = true;
  return set;
}();

// Every byte but the unreserved ones and /, for a URI's path.
constexpr EscapeSet UriEscapes = [] {
  EscapeSet set{};
  for (std::size_t c = 0; c < set.size(); ++c) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    set[c] = !unreserved;
  }
  return set;
}();

// Writes s at at with each byte of escape as %XX; at most three bytes a byte.
// Each run of bytes kept as they stand is found first and copied at once: a
// message holds few bytes to escape, most none.
char* PercentEscape(char* at, std::string_view s, const EscapeSet& escape) {
  static const char hex[] = "0123456789ABCDEF";
  const char* from = s.data();
  const char* end = from + s.size();
  for (;;) {
    const char* kept = from;
    while (kept != end && !escape[static_cast<unsigned char>(*kept)]) ++kept;
    std::memcpy(at, from, static_cast<std::size_t>(kept - from));
    at += kept - from;
    if (kept == end) return at;
    auto b = static_cast<unsigned char>(*kept);
    *at++ = '%';
    *at++ = hex[b >> 4];
    *at++ = hex[b & 0xF];
    from = kept + 1;
  }
}

std::string Escaped(std::string_view s, const EscapeSet& escape) {
  std::string out(3 * s.size(), '\0');
  out.resize(static_cast<std::size_t>(PercentEscape(out.data(), s, escape) - out.data()));
  return out;
}

}  // namespace

std::string JsonString(std::string_view s) {
  std::string out(6 * s.size() + 2, '\0');
  char* at = out.data();
  *at++ = '"';
  at = JsonEscape(at, s);
  *at++ = '"';
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

std::string TextName(std::string_view s) {
  std::string out(4 * s.size(), '\0');
  out.resize(static_cast<std::size_t>(TextEscape(out.data(), s) - out.data()));
  return out;
}

std::string GithubMessage(std::string_view s) { return Escaped(s, MessageEscapes); }
std::string GithubProperty(std::string_view s) { return Escaped(s, PropertyEscapes); }

std::string PathUri(std::string_view path) {
  std::string uri = Escaped(path, UriEscapes);
  return path.starts_with('/') ? "file://" + uri : uri;
}

void PutJson(Buffer& out, std::string_view s) { out.Commit(JsonEscape(out.Grow(6 * s.size()), s)); }

void PutText(Buffer& out, std::string_view s) { out.Commit(TextEscape(out.Grow(4 * s.size()), s)); }

void PutGithubMessage(Buffer& out, std::string_view s) {
  out.Commit(PercentEscape(out.Grow(3 * s.size()), s, MessageEscapes));
}

}  // namespace report
