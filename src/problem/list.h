#pragma once

// The list that holds a quiz's problems, packed.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "platform/region.h"
#include "problem/problem.h"

namespace problem {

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
  [[nodiscard]] bool Append(const Problem& p);

  // Appends the problems of later, whose texts lie in this list's own block
  // behind the texts held: two parts of one file parsed at once are joined
  // so. Returns false, with both lists unchanged, when memory runs out.
  [[nodiscard]] bool Join(List&& later);

  // Makes room for the lengths of the problems of about textBytes of text,
  // so that a large list need not grow step by step.
  [[nodiscard]] bool ReserveFor(std::size_t textBytes);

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
  void Copy(std::string_view s);

  platform::Region text;
  std::size_t used = 0;  // bytes of text held
  // For each problem the length of its question, then of its answer, seven
  // bits to a byte, the high bit set on all but the last byte of a length.
  platform::Region lengths;
  std::size_t lengthsUsed = 0;
  std::size_t count = 0;
};

}  // namespace problem
