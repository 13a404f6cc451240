#pragma once

// A problem of the quiz, and the list that holds a quiz's problems.

#include <cstddef>
#include <cstdint>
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
[[nodiscard]] Problem New(std::span<const std::string_view> record);

// A quiz's problems in order. Their texts are kept back to back in one block
// and each problem costs two offsets, 16 bytes, however short its texts: a
// file of millions of problems is held in little more than its own size.
// Movable, not copyable; never changed once the quiz is made, so any thread
// may read it.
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

  // Hands back the memory beyond what the problems use.
  void Shrink();

  [[nodiscard]] std::size_t size() const { return count; }
  [[nodiscard]] bool empty() const { return count == 0; }
  [[nodiscard]] Problem operator[](std::size_t i) const;

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Problem;
    using difference_type = std::ptrdiff_t;
    Iterator(const List& list, std::size_t i) : list(&list), i(i) {}
    Problem operator*() const { return (*list)[i]; }
    Iterator& operator++() {
      ++i;
      return *this;
    }
    bool operator==(const Iterator& other) const { return i == other.i; }

   private:
    const List* list;
    std::size_t i;
  };
  [[nodiscard]] Iterator begin() const { return {*this, 0}; }
  [[nodiscard]] Iterator end() const { return {*this, count}; }

 private:
  void Copy(std::string_view s);
  [[nodiscard]] const std::uint64_t* Ends() const {
    return reinterpret_cast<const std::uint64_t*>(index.data());
  }

  platform::Region text;
  std::size_t used = 0;  // bytes of text held
  // Where each question ends, then where its answer ends; a question starts
  // where the previous answer ended.
  platform::Region index;
  std::size_t count = 0;
};

}  // namespace problem
