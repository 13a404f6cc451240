#pragma once

// The traps of one problem, and the table that finds a question asked again:
// what both ways of checking a file share, so that they find and word the
// same things.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/region.h"

namespace check {

// Why no typed line can match an answer.
enum class Trap : std::uint8_t { Empty, OnlyBlanks, BlankFirst, BlankLast, Words, NotUtf8 };

// What is wrong with one problem: at most one finding for its question's
// characters and one for its answer.
struct Traps {
  std::optional<char32_t> questionControl;  // the first control in the question
  std::optional<Trap> answer;
  std::optional<char32_t> answerControl;  // when the answer can be typed but for it

  [[nodiscard]] bool Any() const { return questionControl || answer || answerControl; }
};

[[nodiscard]] Traps Inspect(std::string_view question, std::string_view answer);

// The finding's text for each trap.
[[nodiscard]] std::string QuestionControlText(char32_t c);
[[nodiscard]] std::string_view TrapText(Trap trap);
[[nodiscard]] std::string AnswerControlText(char32_t c);
[[nodiscard]] std::string WidthText(std::size_t fields);
inline constexpr std::string_view ByteOrderMarkText =
    "the file starts with a byte-order mark, which the quiz takes as part of the first question";
inline constexpr std::string_view NoProblemsText =
    "the file holds no problems: the quiz would ask nothing";
inline constexpr std::string_view ExhaustedText =
    "no memory is left to remember the questions: from here on, a question asked again is not "
    "found";
inline constexpr std::string_view RepeatText = "the same question is asked on line ";

// Whether the n bytes at a and at b are the same. Most questions are short:
// they are compared in words, two of them overlapping for the last bytes,
// rather than by the library, whose masked loads of short texts stall on
// some processors as long as the miss that fetched them.
[[nodiscard]] bool SameText(const char* a, const char* b, std::size_t n);

// The questions met so far, to find one asked twice: an open-addressed table
// of slots that each hold a question's place in the text, a tag of its hash
// and the line of its first asking. The table lives in a block with huge
// pages: a file of millions of questions probes it at random, and ordinary
// pages would miss the TLB at every probe.
class Questions {
 public:
  // The questions lie in the text that starts at base, and stay there.
  explicit Questions(const char* base) : base(base) {}

  [[nodiscard]] static std::uint64_t Hash(std::string_view s);

  // Where a question lies in the text that starts at base, in 64 bits: its
  // size in the top 24, its offset below; Unremembered for a question the
  // table never remembers (16 MiB or more, or beyond the first TiB).
  static constexpr std::uint64_t Unremembered = ~std::uint64_t{0};
  [[nodiscard]] static std::uint64_t Place(std::string_view question, const char* base);
  // The question a place stands for.
  [[nodiscard]] static std::string_view At(std::uint64_t place, const char* base) {
    return {base + static_cast<std::size_t>(place & Low40), static_cast<std::size_t>(place >> 40)};
  }

  // Reads the slot where a question of hash h is looked for first, so that
  // a run of lookups waits for memory once rather than once each; then,
  // once that slot is at hand, the text of the question it holds, when that
  // may be the same question. Loads, not prefetches: on some machines a
  // prefetch whose page is not in the TLB is dropped, or waits there.
  void Fetch(std::uint64_t h) const {
    if (capacity > 0) Keep(Slots()[Home(Tag(h))].line);
  }
  void FetchText(std::uint64_t h) const {
    if (capacity == 0) return;
    const Slot& s = Slots()[Home(Tag(h))];
    if (s.line != 0 && s.tag == Tag(h) && s.place >> 40 != 0) Keep(*At(s.place, base).data());
  }

  // Makes room for n more questions at once, rather than by doubling as they
  // come; false when memory runs out (the table then grows as before).
  bool Expect(std::size_t n);

  // The line on which question, of hash h, was asked first, or nullopt (and
  // it is remembered as asked on line). A question of 16 MiB or more, one
  // beyond the first TiB of a file or first asked beyond its 4,294,967,295th
  // line is not remembered, nor any once memory has run out.
  std::optional<std::int64_t> Seen(std::string_view question, std::uint64_t h, std::int64_t line);

  // The questions remembered.
  [[nodiscard]] std::size_t Size() const { return count; }

  // Whether memory ran out for the table: later questions are not compared.
  [[nodiscard]] bool Exhausted() const { return exhausted; }

 private:
  static constexpr std::uint64_t Low40 = (std::uint64_t{1} << 40) - 1;
  static constexpr std::uint64_t Low24 = (std::uint64_t{1} << 24) - 1;

  struct Slot {
    std::uint64_t place;  // of the text, as Place gives it
    std::uint32_t tag;    // the hash's high half, which chooses the slot
    std::uint32_t line;   // of the first asking; 0: an empty slot
  };

  // A value loaded for its cache line alone, kept from the optimizer.
  template <typename T>
  static void Keep(T value) {
    asm volatile("" : : "r"(value));
  }
  static std::uint32_t Tag(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }
  [[nodiscard]] Slot* Slots() const { return reinterpret_cast<Slot*>(block.data()); }
  // The tag, taken as a fraction of 2^32, of the table: slots for any
  // number of questions, not only for powers of two.
  [[nodiscard]] std::size_t Home(std::uint32_t tag) const {
    return static_cast<std::size_t>((std::uint64_t{tag} * capacity) >> 32);
  }
  // Makes the table `slots` slots; false when memory runs out.
  bool Resize(std::size_t slots);

  const char* base;
  platform::Region block;
  std::size_t capacity = 0;  // slots
  std::size_t count = 0;
  bool exhausted = false;
};

}  // namespace check
