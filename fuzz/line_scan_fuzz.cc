// Any bytes as console input, scanned line after line to the end: no scan
// takes a byte past its line feed, a value is never empty, holds no blank,
// is valid UTF-8, and equals what decoding the consumed bytes in one piece gives.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scan/line_scan.h"
#include "support/fuzz_check.h"
#include "support/streams.h"
#include "utf8/utf8.h"

namespace {

using test_support::Check;

// The value of a line by a second route: the consumed bytes decoded from
// memory, blanks stripped; "" when the line holds no single word.
std::string Expected(std::string_view line) {
  std::string value;
  int words = 0;
  bool inWord = false;
  while (!line.empty()) {
    utf8::Rune r = utf8::Decode(line);
    bool illFormed = r.value == utf8::Replacement && r.size == 1;
    std::string_view bytes = illFormed ? "\xEF\xBF\xBD" : line.substr(0, r.size);
    line.remove_prefix(r.size);
    if (scan::IsBlank(r.value)) {
      inWord = false;
      continue;
    }
    if (!inWord) ++words;
    inWord = true;
    if (words == 1) value += bytes;
  }
  return words == 1 ? value : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses which scans look for a value and which for none.
  const unsigned pattern = data[0];
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  test_support::StringReader r(input);
  for (unsigned scan = 0; scan < 64; ++scan) {
    std::size_t before = r.Taken();
    bool wantValue = (pattern >> (scan % 8)) & 1;
    scan::Value v;
    if (wantValue) {
      v = scan::ScanValue(r);
    } else if (auto error = scan::ScanBlankLine(r)) {
      v.error = *error;
    }
    std::string_view consumed = std::string_view(input).substr(before, r.Taken() - before);
    std::size_t lf = consumed.find('\n');
    // A line feed can only be the last byte a scan takes.
    Check(lf == std::string_view::npos || lf + 1 == consumed.size());
    Check(r.Reads() >= r.Taken());  // one byte a request
    if (!v.error) {
      Check(lf != std::string_view::npos || r.Taken() == input.size());
      if (wantValue) {
        Check(!v.text.empty() && utf8::Valid(v.text));
        for (std::string_view t = v.text; !t.empty();) {
          utf8::Rune rune = utf8::Decode(t);
          Check(!scan::IsBlank(rune.value));
          t.remove_prefix(rune.size);
        }
        Check(v.text == Expected(consumed));
      } else {
        Check(Expected(consumed).empty());
      }
    } else if (*v.error == "unexpected newline") {
      Check(wantValue && lf != std::string_view::npos);
    } else if (*v.error == "EOF") {
      Check(wantValue && r.Taken() == input.size());
    } else {
      // A line feed read ahead to finish the stray character goes with it.
      Check(*v.error == "expected newline");
      Check(lf == std::string_view::npos ||
            (consumed.size() >= 2 &&
             static_cast<unsigned char>(consumed[consumed.size() - 2]) >= 0x80));
    }
    if (r.Taken() == input.size() && consumed.empty()) break;
  }
  return 0;
}
