#include "check/compose.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Each text composed as normalization form C has it, or left as it is.
TEST(Compose, ComposesWhatUnicodeComposesAndNothingElse) {
  struct Case {
    std::string text;
    std::optional<std::string> composed;
    std::size_t at = 0;
  };
  const Case cases[] = {
      {"cafe\xCC\x81", "caf\xC3\xA9", 3},            // e and an acute accent
      {"caf\xC3\xA9", std::nullopt},                 // composed already
      {"plain", std::nullopt},                       // no mark at all
      {"q\xCC\x81", std::nullopt},                   // no q with an acute
      {"a\xCC\x88\xCC\x84", "\xC7\x9F", 0},          // a, diaeresis, macron: one letter
      {"A\xCC\x8A\xCC\x81", "\xC7\xBA", 0},          // A, ring, acute
      {"a\xCC\x96\xCC\x80", "\xC3\xA0\xCC\x96", 0},  // a grave past a mark of a lower class
      {"a\xCC\x85\xCC\x81", std::nullopt},           // an acute blocked by a mark of its class
      {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", "\xEA\xB0\x81", 0},  // Hangul jamo: one syllable
      {"\xE0\xA4\x95\xE0\xA4\xBC", std::nullopt},  // ka and nukta: excluded from composition
      {"\xCC\x81"
       "e",
       std::nullopt},                                   // a mark with no letter before it
      {"xe\xCC\x81y\xCC\x88", "x\xC3\xA9\xC3\xBF", 1},  // two letters, each composed
      {"=\xCC\xB8", "\xE2\x89\xA0", 0},                 // an overlay, of class 1: not equal
      {"\xC2\x80"
       "e\xCC\x81",
       "\xC2\x80\xC3\xA9", 2},                          // one byte's worth more, kept whole
      {"\xED\x9E\xA3\xE1\x86\xA8", std::nullopt},       // the last syllable has a final already
      {"\xED\x9E\xA4\xE1\x86\xA8", std::nullopt},       // past the syllables
      {"\xEA\xB0\x80\xE1\x86\xA8", "\xEA\xB0\x81", 0},  // a syllable and a final consonant
      {"\xE1\x84\x80\xE1\x85\xA1", "\xEA\xB0\x80", 0},  // a first consonant and a vowel
      {"\xE0\xA0\x80"
       "e\xCC\x81",
       "\xE0\xA0\x80\xC3\xA9", 3},  // the first character of three bytes, kept whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::optional<check::Composition> got = check::Composed(c.text);
    ASSERT_EQ(got.has_value(), c.composed.has_value());
    if (!got) continue;
    EXPECT_EQ(got->text, *c.composed);
    EXPECT_EQ(got->at, c.at);
  }
}

}  // namespace
