// Any argument list: settings, or exactly one failure line followed by the
// usage text, or the usage text alone. The integer conversion agrees with an
// independent reference in 128-bit arithmetic on every argument.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "flags/integer.h"
#include "flags/option_set.h"
#include "main/config_flags.h"
#include "main/settings.h"
#include "support/fuzz_check.h"

namespace {

using test_support::Check;

// Compared byte for byte with the end of the program's text, so a changed option or default must
// be changed here too.
const std::string Usage =
    "Usage of quiz:\n"
    "  -file string\n"
    "    \tQuestions file (default \"problems.csv\")\n"
    "  -timer int\n"
    "    \tAmount of seconds the quiz will allow (default 30)\n";

// The integer rules written again, in 128-bit arithmetic.
flags::Integer Reference(std::string_view s) {
  using Error = flags::Integer::Error;
  bool negative = !s.empty() && s[0] == '-';
  // Only one sign is taken off; in "--5" the second one then fails as a digit.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  int base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
    if (s.empty()) return {0, Error::Syntax};
  } else if (!s.empty() && s[0] == '0') {
    // A leading zero means octal: "017" is 15. A lone "0" leaves no digits, skips the loop and
    // gives 0.
    base = 8;
    s.remove_prefix(1);
  } else if (s.empty()) {
    return {0, Error::Syntax};
  }
  const unsigned __int128 max64 = ~std::uint64_t{0};
  unsigned __int128 v = 0;
  for (char c : s) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'z' ? c - 'a' + 10
            : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                   : 99;
    // A bad digit is a syntax error unless the digits before it already passed 64 bits: "12x" is
    // Syntax, twenty nines and an x are Range.
    if (d >= base) return {0, v > max64 ? Error::Range : Error::Syntax};
    // v stops growing once it passes 64 bits. It is then still below 2^68, so neither the product
    // nor the signed conversion below can overflow. The loop goes on only to look for bad digits.
    if (v <= max64) v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  __int128 signedValue = negative ? -static_cast<__int128>(v) : static_cast<__int128>(v);
  // The limits are uneven: -9223372036854775808 is accepted, the same number without its sign is
  // out of range.
  if (v > max64 || signedValue > INT64_MAX || signedValue < INT64_MIN) return {0, Error::Range};
  return {static_cast<std::int64_t>(signedValue), Error::None};
}

bool StartsWithAny(const std::string& s, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes) {
    if (s.starts_with(p)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> storage;
  std::string arg;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      storage.push_back(std::move(arg));
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  // The last piece has no NUL after it and is added here, so empty input is one empty argument and
  // a NUL at the end adds an empty one.
  storage.push_back(arg);
  // The views point into storage, so they are made only after its last push_back; growing it would
  // move the strings and leave them dangling.
  std::vector<std::string_view> args(storage.begin(), storage.end());

  for (std::string_view a : args) {
    // Every argument goes through both conversions, option names and plain words too, so the
    // errors are compared as well as the values.
    flags::Integer got = flags::ParseInt(a), want = Reference(a);
    Check(got.error == want.error && got.value == want.value);
  }

  flags::OptionSet set;
  quizFlagger f(set);
  ConfigFlags(f);
  std::optional<std::string> text = ParseCommandLine(set, args, "quiz");
  if (!text) return 0;
  // Must come before the substr below, whose length would wrap if the text were shorter than the
  // usage.
  Check(text->ends_with(Usage));
  if (*text == Usage) return 0;  // a help request
  std::string message = text->substr(0, text->size() - Usage.size());
  Check(message.ends_with("\n"));
  Check(StartsWithAny(message, {"flag provided but not defined: -", "bad flag syntax: -",
                                "flag needs an argument: -", "invalid value \""}));
  if (message.starts_with("invalid value \"")) {
    // The value is quoted, so the line holds no raw line feed.
    Check(message.find('\n') == message.size() - 1);
    // -file takes any string, so a refused value is expected to name -timer.
    Check(message.find("\" for flag -timer: flags.ParseInt: parsing \"") != std::string::npos);
  }
  return 0;
}
