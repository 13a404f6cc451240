/*
 * Builds benchmark text by appending whole records to a chunk and handing each chunk to the caller
 * until the byte target is reached. One random state runs through a whole call, so the order and
 * number of draws decide the text: one more draw in a record changes the records after it. The
 * clean kind draws nothing and counts up from a start set by the seed. The overload that returns a
 * string collects the same chunks.
 */
#include "generate.h"

#include <string>

namespace bench {
namespace {

// xorshift64*: fixed across compilers and libraries, unlike the standard
// distributions.
class Random {
 public:
  // Seed 0 leaves the first constant as the state. A state of zero would stay zero through the
  // shifts and give only zeros.
  explicit Random(std::uint64_t seed)
      : state(0x9E3779B97F4A7C15ULL ^ (seed * 0xD1B54A32D192ED03ULL)) {}
  std::uint64_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1DULL;
  }
  unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }

 private:
  std::uint64_t state;
};

// The sum runs from 200 to 1998, so a record has 12 bytes, or 13 once the sum has four digits. a
// is drawn before b, as declarators are evaluated in order.
void AppendShort(std::string& s, Random& r) {
  unsigned a = 100 + r.Below(900), b = 100 + r.Below(900);
  s.append(std::to_string(a)).append("+").append(std::to_string(b)).append(",");
  s.append(std::to_string(a + b)).append("\n");
}

// Every mixed record has a third field, a topic the quiz does not use.
void AppendMixed(std::string& s, Random& r, std::uint64_t i) {
  static const char* const cities[] = {"Zürich", "Kraków", "São Paulo", "Reykjavík",
                                       "Nîmes",  "Malmö",  "Córdoba",   "İstanbul"};
  unsigned n = 10000 + r.Below(90000);
  std::string number = std::to_string(n);
  // The record number, not chance, picks the shape, so the five take turns evenly.
  switch (i % 5) {
    case 0:  // a comma inside the question, CR LF at the end
      s.append("\"Take ").append(number).append(", add 7 and halve it\",");
      s.append(std::to_string((n + 7) / 2)).append(",sums\r\n");
      break;
    case 1:  // doubled quotes
      s.append("\"Which word follows \"\"").append(number).append("\"\" here?\",next,words\n");
      break;
    case 2:  // a question over two lines
      s.append("\"Line one of ").append(number).append(",\nline two: say yes\",yes,lines\n");
      break;
    case 3:  // accented text
      s.append("Où est le musée numéro ").append(number).append(" ?,");
      // This shape alone draws a second number. The bound must match the length of cities.
      s.append(cities[r.Below(8)]).append(",villes\n");
      break;
    default:
      s.append("How many legs have ").append(number).append(" spiders?,");
      s.append(std::to_string(n * 8)).append(",legs\n");
      break;
  }
}

}  // namespace

std::uint64_t Generate(Kind kind, std::uint64_t bytes,
                       const std::function<void(std::string_view)>& out, std::uint64_t seed) {
  Random r(seed);
  std::string chunk;
  std::uint64_t written = 0, records = 0;
  while (written < bytes) {
    chunk.clear();
    // Sizes are tested before a record is added, so the last may pass the target: for 30 bytes,
    // 12-byte records stop at 36. A target of 0 calls out not once.
    while (chunk.size() < (1u << 16) && written + chunk.size() < bytes) {
      switch (kind) {
        case Kind::Short: AppendShort(chunk, r); break;
        case Kind::Mixed: AppendMixed(chunk, r, records); break;
        case Kind::Clean: {
          // Seeds start a billion apart, so files with different seeds share no question while
          // each has fewer records than that.
          std::uint64_t n = seed * 1000000000 + records;
          chunk.append("What is ").append(std::to_string(n)).append(" plus one?,");
          chunk.append(std::to_string(n + 1)).append("\n");
          break;
        }
      }
      ++records;
    }
    // The view holds only during this call, as the next round clears and refills the chunk.
    out(chunk);
    written += chunk.size();
  }
  return records;
}

std::string Generate(Kind kind, std::uint64_t bytes, std::uint64_t seed) {
  std::string all;
  Generate(
      kind, bytes, [&](std::string_view chunk) { all.append(chunk); }, seed);
  return all;
}

}  // namespace bench
