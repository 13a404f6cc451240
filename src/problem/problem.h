#pragma once

// A problem of the quiz, and the list that holds a quiz's problems.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

#include "platform/io.h"
#include "platform/region.h"

namespace problem {

// One question and its expected answer, exactly as the problem file holds
// them: not trimmed, not case-folded, not checked for valid UTF-8. A plain
// value; its texts belong to the List it came from.
struct Problem {
  std::string_view question;
  std::string_view answer;

  // Prints the prompt "<question>: " on w in one write, the question's bytes
  // unchanged. A failed write ends the process: "Could not ask the question".
  void AskQuestion(platform::Writer& w) const;

  // Reads one answer line from r and tells whether the answer equals answer,
  // byte for byte. A line that does not hold exactly one word, or cannot be
  // read, ends the process: "Error reading in answer".
  [[nodiscard]] bool CheckAnswer(platform::Reader& r) const;
};

// The problem of a record: field 1 is the question, field 2 the answer; later
// fields are ignored. The record must hold at least two fields.
[[nodiscard]] inline Problem New(std::span<const std::string_view> record) {
  return {record[0], record[1]};
}

// A quiz's problems in order. Their texts are kept back to back in one block,
// and beside it the length of each text, in one to ten bytes as its size needs:
// a file of millions of short problems is held in little more than its own
// size. Read in order, from the first problem to the last. Movable, not
// copyable; never changed once the quiz is made, so any thread may read it.
class List {
 public:
  List() = default;
  // A list whose texts will be kept in block, which may already hold them:
  // the file reader parses the file in this block and compacts each problem
  // into its front.
  explicit List(platform::Region block) : text(std::move(block)) {}

  // Appends p, copying its texts behind those already held. Both texts may
  // lie in the list's own block, in order, at or beyond the end of the texts
  // held. Returns false, with the list unchanged, when memory runs out.
  [[nodiscard]] bool Append(const Problem& p) {
    std::size_t need = used + p.question.size() + p.answer.size();
    if (!text.Reserve(need) || !lengths.Reserve(lengthsUsed + 2 * MaxLengthBytes)) return false;
    Copy(p.question);
    Copy(p.answer);
    auto* at = reinterpret_cast<unsigned char*>(lengths.data()) + lengthsUsed;
    unsigned char* after = PutLength(PutLength(at, p.question.size()), p.answer.size());
    lengthsUsed += static_cast<std::size_t>(after - at);
    ++count;
    return true;
  }

  // Makes room for the lengths of the problems of about textBytes of text,
  // so that a large list need not grow step by step.
  [[nodiscard]] bool ReserveFor(std::size_t textBytes) {
    return lengths.Reserve(textBytes / 4 + 2 * MaxLengthBytes);
  }

  // Hands back the memory beyond what the problems use.
  void Shrink();

  [[nodiscard]] std::size_t size() const { return count; }
  [[nodiscard]] bool empty() const { return count == 0; }

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Problem;
    using difference_type = std::ptrdiff_t;
    Iterator(const char* text, const unsigned char* lengths, std::size_t left)
        : text(text), lengths(lengths), left(left) {
      Load();
    }
    const Problem& operator*() const { return current; }
    const Problem* operator->() const { return &current; }
    Iterator& operator++() {
      text += current.question.size() + current.answer.size();
      --left;
      Load();
      return *this;
    }
    bool operator==(const Iterator& other) const { return left == other.left; }

   private:
    void Load();
    const char* text;
    const unsigned char* lengths;
    std::size_t left;
    Problem current;
  };
  [[nodiscard]] Iterator begin() const {
    return {text.data(), reinterpret_cast<const unsigned char*>(lengths.data()), count};
  }
  [[nodiscard]] Iterator end() const { return {nullptr, nullptr, 0}; }

 private:
  static constexpr std::size_t MaxLengthBytes = 10;  // a 64-bit length, seven bits a byte

  static unsigned char* PutLength(unsigned char* out, std::uint64_t n) {
    while (n >= 0x80) {
      *out++ = static_cast<unsigned char>(n | 0x80);
      n >>= 7;
    }
    *out++ = static_cast<unsigned char>(n);
    return out;
  }

  // Moves s to the end of the texts held. s may overlap that place, always
  // from behind: the end of the texts never passes the texts still to come.
  void Copy(std::string_view s) {
    char* to = text.data() + used;
    const char* from = s.data();
    std::size_t n = s.size();
    used += n;
    // Most texts are short: every load comes before any store, so that an
    // overlap cannot hurt, and nothing is written past the text's end.
    if (n >= 8 && n <= 16) {
      std::uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
      std::uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + n - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0 && n < 4) {
      char first = from[0], middle = from[n / 2], last = from[n - 1];
      to[0] = first;
      to[n / 2] = middle;
      to[n - 1] = last;
    } else if (n > 16 && to != from) {
      std::memmove(to, from, n);
    }
  }

  platform::Region text;
  std::size_t used = 0;  // bytes of text held
  // For each problem the length of its question, then of its answer, seven
  // bits to a byte, the high bit set on all but the last byte of a length.
  platform::Region lengths;
  std::size_t lengthsUsed = 0;
  std::size_t count = 0;
};

}  // namespace problem
