#include "check/check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "csv/record_reader.h"
#include "platform/region.h"
#include "scan/line_scan.h"
#include "utf8/utf8.h"

namespace check {
namespace {

using Position = csv::RecordReader::Position;

// A control character's number as Unicode writes it: U+ and four hex digits,
// which hold every control.
std::string CodePoint(char32_t c) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) s += digits[(c >> shift) & 0xF];
  return s;
}

// A character that moves the cursor, rings, erases or starts a sequence when
// printed: C0 and C1 controls and DEL. A tab and a line feed print as space
// and as a new line, as a question with them means.
bool IsControl(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F);
}

// Whether every byte of s is printable ASCII from lowest on (0x20 takes the
// space in, 0x21 leaves it out): most texts are, and need no decoding.
bool PlainAscii(std::string_view s, unsigned char lowest) {
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (b < lowest || b > 0x7E) return false;
  }
  return true;
}

// The first control character in s, if any.
std::optional<char32_t> FirstControl(std::string_view s, bool blanksToo) {
  if (PlainAscii(s, 0x20)) return std::nullopt;
  while (!s.empty()) {
    utf8::Rune r = utf8::Decode(s);
    s.remove_prefix(r.size);
    if (IsControl(r.value) && (blanksToo || !scan::IsBlank(r.value))) return r.value;
  }
  return std::nullopt;
}

// Why no typed line can match answer, or nullopt when one can. A typed
// answer is one word of valid UTF-8 with the blanks around it dropped.
std::optional<std::string> Untypeable(std::string_view answer) {
  if (answer.empty()) return "the answer is empty: no typed answer can match it";
  if (PlainAscii(answer, 0x21)) return std::nullopt;  // one word, no blank
  if (!utf8::Valid(answer)) return "the answer is not valid UTF-8: typing can never produce it";
  // The words are the runs of characters that are not blanks.
  std::size_t words = 0;
  bool blankFirst = false, blank = true;  // blank: the last character read is one
  for (std::string_view s = answer; !s.empty();) {
    utf8::Rune r = utf8::Decode(s);
    bool wasBlank = blank;
    blank = scan::IsBlank(r.value);
    if (s.data() == answer.data()) blankFirst = blank;
    if (wasBlank && !blank) ++words;
    s.remove_prefix(r.size);
  }
  if (words == 0) return "the answer is only blanks: no typed answer can match it";
  if (blankFirst) {
    return "the answer starts with a blank, which typed answers lose: no typed answer can match it";
  }
  if (blank) {
    return "the answer ends with a blank, which typed answers lose: no typed answer can match it";
  }
  if (words > 1) {
    return "the answer is two words or more, and a typed line of two words ends the quiz: no typed "
           "answer can match it";
  }
  return std::nullopt;
}

// The questions met so far, to find one asked twice: an open-addressed table
// of slots that each hold a question's hash, its place and size in the text,
// and the line of its first asking. The table lives in a block with huge
// pages: a file of millions of questions probes it at random, and ordinary
// pages would miss the TLB at every probe.
class Questions {
 public:
  // The questions lie in the text that starts at base, and stay there.
  explicit Questions(const char* base) : base(base) {}

  static std::uint64_t Hash(std::string_view s) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      h = Mix(h ^ w);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, s.data() + i, s.size() - i);
    return Mix(h ^ tail ^ (std::uint64_t{s.size() - i} << 56));
  }

  // Asks for the slot where a question of hash h is looked for first, so that
  // a run of lookups waits for memory once rather than once each.
  void Prefetch(std::uint64_t h) const {
    if (capacity > 0) __builtin_prefetch(Slots() + Home(h));
  }

  // The line on which question, of hash h, was asked before, or nullopt (and
  // it is remembered as asked on line). A question of 16 MiB or more, or one
  // beyond the first TiB of a file, is not remembered.
  std::optional<std::int64_t> Seen(std::string_view question, std::uint64_t h, std::int64_t line) {
    auto offset = static_cast<std::uint64_t>(question.data() - base);
    if (question.size() > Low24 || offset > Low40) return std::nullopt;
    if (exhausted) return std::nullopt;
    if (2 * (count + 1) > capacity && !Grow()) {
      exhausted = true;
      return std::nullopt;
    }
    std::uint64_t place = std::uint64_t{question.size()} << 40 | offset;
    Slot* slots = Slots();
    for (std::size_t i = Home(h);; i = (i + 1) & (capacity - 1)) {
      Slot& s = slots[i];
      if (s.line == 0) {
        s = {h, place, line};
        ++count;
        return std::nullopt;
      }
      if (s.hash == h && s.place >> 40 == question.size() &&
          std::memcmp(base + (s.place & Low40), question.data(), question.size()) == 0) {
        return s.line;
      }
    }
  }

  // Whether memory ran out for the table: later questions are not compared.
  [[nodiscard]] bool Exhausted() const { return exhausted; }

 private:
  static constexpr std::uint64_t Low40 = (std::uint64_t{1} << 40) - 1;
  static constexpr std::uint64_t Low24 = (std::uint64_t{1} << 24) - 1;

  struct Slot {
    std::uint64_t hash;
    std::uint64_t place;  // the text's size in the top 24 bits, its offset below
    std::int64_t line;    // of the first asking; 0: an empty slot
  };

  static std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    h ^= h >> 32;
    return h;
  }

  Slot* Slots() const { return reinterpret_cast<Slot*>(block.data()); }
  std::size_t Home(std::uint64_t h) const { return static_cast<std::size_t>(h & (capacity - 1)); }

  // Doubles the table; false when memory runs out.
  bool Grow() {
    std::size_t bigger = capacity == 0 ? 1024 : 2 * capacity;
    platform::Region old = std::move(block);
    // Fresh pages read as zero: every slot starts empty.
    if (!block.Reserve(bigger * sizeof(Slot))) {
      block = std::move(old);
      return false;
    }
    Slot* slots = Slots();
    const auto* from = reinterpret_cast<const Slot*>(old.data());
    for (std::size_t k = 0; k < capacity; ++k) {
      if (from[k].line == 0) continue;
      std::size_t i = static_cast<std::size_t>(from[k].hash & (bigger - 1));
      while (slots[i].line != 0) i = (i + 1) & (bigger - 1);
      slots[i] = from[k];
    }
    capacity = bigger;
    return true;
  }

  const char* base;
  platform::Region block;
  std::size_t capacity = 0;  // slots, a power of two
  std::size_t count = 0;
  bool exhausted = false;
};

}  // namespace

Summary Check(platform::Reader& reader, const std::function<void(const Finding&)>& report) {
  Summary summary;
  // One finding, its text's memory used again and again: a file can have
  // millions.
  Finding finding;
  auto warn = [&](Position at, auto... text) {
    ++summary.warnings;
    finding.line = at.line;
    finding.column = at.column + 1;
    finding.severity = Severity::Warning;
    finding.text.clear();
    (finding.text.append(text), ...);
    report(finding);
  };
  platform::Contents contents = platform::ReadAll(reader);
  std::span<char> bytes(contents.text.data(), contents.size);
  if (std::string_view(bytes.data(), bytes.size()).starts_with("\xEF\xBB\xBF")) {
    warn({1, 0},
         "the file starts with a byte-order mark, which the quiz takes as part of the first "
         "question");
  }
  csv::RecordReader records(bytes, std::move(contents.error), /*minFields=*/2);
  records.KeepPositions();
  Questions asked(bytes.data());
  bool widthTold = false, exhaustionTold = false;
  // Records are taken a batch at a time: the slots of their questions are
  // asked for at once, then each record is checked in turn, its findings in
  // the order of their places (the question's, the answer's, the fields
  // after) and in file order.
  struct Taken {
    std::string_view question, answer;
    std::size_t width;
    Position at[3];
    std::uint64_t hash;
  };
  std::array<Taken, 32> batch;
  csv::Outcome outcome = csv::Outcome::Record;
  while (outcome == csv::Outcome::Record) {
    std::size_t taken = 0;
    while (taken < batch.size() && (outcome = records.Next()) == csv::Outcome::Record) {
      std::span<const std::string_view> fields = records.Fields();
      std::span<const Position> at = records.Positions();
      Taken& t = batch[taken++];
      t = {fields[0],
           fields[1],
           fields.size(),
           {at[0], at[1], at[std::min<std::size_t>(2, at.size() - 1)]},
           Questions::Hash(fields[0])};
      asked.Prefetch(t.hash);
    }
    for (const Taken& t : std::span(batch.data(), taken)) {
      ++summary.problems;
      if (std::optional<char32_t> c = FirstControl(t.question, true)) {
        warn(t.at[0], *c == 0x1B ? "the question holds an escape character (U+001B): asking it "
                                   "sends an escape sequence to the player's terminal"
                                 : "the question holds a control character (" + CodePoint(*c) +
                                       "), which asking it sends to the player's terminal");
      }
      if (std::optional<std::int64_t> line = asked.Seen(t.question, t.hash, t.at[0].line)) {
        char digits[24];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *line);
        (void)ec;  // 24 characters hold any 64-bit number
        warn(t.at[0], "the same question is asked on line ",
             std::string_view(digits, static_cast<std::size_t>(end - digits)));
      } else if (asked.Exhausted() && !exhaustionTold) {
        exhaustionTold = true;
        warn(t.at[0],
             "no memory is left to remember the questions: from here on, a question asked "
             "again is not found");
      }
      if (std::optional<std::string> why = Untypeable(t.answer)) {
        warn(t.at[1], std::move(*why));
      } else if (std::optional<char32_t> c = FirstControl(t.answer, false)) {
        warn(t.at[1], "the answer holds a control character (" + CodePoint(*c) +
                          "), which players can hardly type");
      }
      if (!widthTold && t.width > 2) {
        widthTold = true;
        warn(t.at[2], "the records have " + std::to_string(t.width) +
                          " fields: the quiz ignores every field after the second");
      }
    }
  }
  if (outcome == csv::Outcome::End) {
    if (summary.problems == 0) {
      warn({1, 0}, "the file holds no problems: the quiz would ask nothing");
    }
    return summary;
  }
  ++summary.errors;
  std::optional<Position> at = records.FaultPosition();
  report({at ? at->line : 0, at ? at->column + 1 : 0, Severity::Error, records.Error()});
  return summary;
}

}  // namespace check
