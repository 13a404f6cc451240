#include "check/check.h"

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

std::string CodePoint(char32_t c) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (int shift = 20; shift >= 0; shift -= 4) hex += digits[(c >> shift) & 0xF];
  std::size_t first = hex.find_first_not_of('0');
  // At least four digits, as U+ numbers are written.
  return "U+" + hex.substr(std::min<std::size_t>(first, hex.size() - 4));
}

// A character that moves the cursor, rings, erases or starts a sequence when
// printed: C0 and C1 controls and DEL. A tab and a line feed print as space
// and as a new line, as a question with them means.
bool IsControl(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F);
}

// The first control character in s, if any.
std::optional<char32_t> FirstControl(std::string_view s, bool blanksToo) {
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
  if (!utf8::Valid(answer)) return "the answer is not valid UTF-8: typing can never produce it";
  bool blankFirst = false, blankLast = false, blankInside = false, anyWord = false;
  bool first = true, sawBlankAfterWord = false;
  for (std::string_view s = answer; !s.empty();) {
    utf8::Rune r = utf8::Decode(s);
    s.remove_prefix(r.size);
    bool blank = scan::IsBlank(r.value);
    if (first) blankFirst = blank;
    first = false;
    if (blank) {
      if (anyWord) sawBlankAfterWord = true;
    } else {
      if (sawBlankAfterWord) blankInside = true;
      anyWord = true;
    }
    blankLast = blank;
  }
  if (!anyWord) return "the answer is only blanks: no typed answer can match it";
  if (blankFirst) {
    return "the answer starts with a blank, which typed answers lose: no typed answer can match it";
  }
  if (blankLast) {
    return "the answer ends with a blank, which typed answers lose: no typed answer can match it";
  }
  if (blankInside) {
    return "the answer is two words or more, and a typed line of two words ends the quiz: no typed "
           "answer can match it";
  }
  return std::nullopt;
}

// The questions met so far, to find one asked twice: an open-addressed table
// of their hashes, each with the place of the question's first asking. The
// table lives in a block with huge pages: a file of millions of questions
// probes it at random, and ordinary pages would miss the TLB at every probe.
class Questions {
 public:
  // The line on which question was asked before, or nullopt (and it is
  // remembered as asked on line). Its text must stay where it is.
  std::optional<std::int64_t> Seen(std::string_view question, std::int64_t line) {
    if (2 * (count + 1) > capacity && !Grow()) return std::nullopt;
    std::uint64_t h = Hash(question);
    Slot* slots = Slots();
    for (std::size_t i = h & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
      Slot& s = slots[i];
      if (s.line == 0) {
        s = {h, question.data(), question.size(), line};
        ++count;
        return std::nullopt;
      }
      if (s.hash == h && std::string_view(s.text, s.size) == question) return s.line;
    }
  }

 private:
  struct Slot {
    std::uint64_t hash;
    const char* text;
    std::size_t size;
    std::int64_t line;  // 0: empty
  };

  Slot* Slots() const { return reinterpret_cast<Slot*>(block.data()); }

  static std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    h ^= h >> 32;
    return h;
  }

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

  // Doubles the table; false when memory runs out, and questions are then no
  // longer compared (the check goes on without them).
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
      std::size_t i = from[k].hash & (bigger - 1);
      while (slots[i].line != 0) i = (i + 1) & (bigger - 1);
      slots[i] = from[k];
    }
    capacity = bigger;
    return true;
  }

  platform::Region block;
  std::size_t capacity = 0;  // slots, a power of two
  std::size_t count = 0;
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
  Questions asked;
  bool widthTold = false;
  for (;;) {
    switch (records.Next()) {
      case csv::Outcome::End:
        if (summary.problems == 0)
          warn({1, 0}, "the file holds no problems: the quiz would ask nothing");
        return summary;
      case csv::Outcome::Error: {
        ++summary.errors;
        std::optional<Position> at = records.FaultPosition();
        report({at ? at->line : 0, at ? at->column + 1 : 0, Severity::Error, records.Error()});
        return summary;
      }
      case csv::Outcome::Record: break;
    }
    ++summary.problems;
    std::span<const std::string_view> fields = records.Fields();
    // Findings in the order of their places: the question's, the answer's,
    // then the fields after.
    std::span<const Position> at = records.Positions();
    std::string_view question = fields[0], answer = fields[1];
    if (std::optional<char32_t> c = FirstControl(question, true)) {
      warn(at[0], *c == 0x1B ? "the question holds an escape character (U+001B): asking it sends "
                               "an escape sequence to the player's terminal"
                             : "the question holds a control character (" + CodePoint(*c) +
                                   "), which asking it sends to the player's terminal");
    }
    if (std::optional<std::int64_t> line = asked.Seen(question, at[0].line)) {
      char digits[24];
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *line);
      (void)ec;  // 24 characters hold any 64-bit number
      warn(at[0], "the same question is asked on line ",
           std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    if (std::optional<std::string> why = Untypeable(answer)) {
      warn(at[1], std::move(*why));
    } else if (std::optional<char32_t> c = FirstControl(answer, false)) {
      warn(at[1], "the answer holds a control character (" + CodePoint(*c) +
                      "), which players can hardly type");
    }
    if (!widthTold && fields.size() > 2) {
      widthTold = true;
      warn(at[2], "the records have " + std::to_string(fields.size()) +
                      " fields: the quiz ignores every field after the second");
    }
  }
}

}  // namespace check
