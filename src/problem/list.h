#pragma once

// The list that holds a quiz's problems, packed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

#include "platform/region.h"
#include "problem/problem.h"

namespace problem {

// A quiz's problems in order. Their texts are kept back to back in one block,
// and beside it the length of each text, in one to ten bytes as its size needs:
// a file of millions of short problems is held in little more than its own
// size. Read in order, from the first problem to the last. Movable, not
// copyable; never changed once the quiz is made, so any thread may read it.
//
// A list owns its block, or borrows a part of a block that another list owns
// (the part of a file that one thread parses), which it fills but never
// grows, and which is then joined into the owner. One type, not two: both
// append alike, on the hottest path of a load, and a borrowed list's only
// other use is to be taken whole by Join.
class List {
 public:
  List() = default;
  // A list whose texts will be kept in block, which may already hold them:
  // the file reader parses the file in this block and compacts each problem
  // into its front.
  explicit List(platform::Region block)
      : block(std::move(block)), text(this->block.data()), room(this->block.capacity()) {}
  // A list of one part of a block that another list owns and that outlives
  // it: two parts of one file are parsed at once, each compacting its
  // problems into its own front, never beyond its end.
  explicit List(std::span<char> part) : text(part.data()), room(part.size()), borrowed(true) {}

  // Appends p, copying its texts behind those already held. Both texts may
  // lie in the list's own block, in order, at or beyond the end of the texts
  // held. Returns false, with the list unchanged, when memory runs out.
  // Inline, its common case first: loading a file appends millions.
  [[nodiscard]] bool Append(const Problem& p) {
    std::size_t q = p.question.size(), a = p.answer.size();
    if ((used + q + a > room && !GrowText(used + q + a)) ||
        !lengths.Reserve(lengthsUsed + 2 * MaxLengthBytes)) {
      return false;
    }
    // In locals: a store through a char pointer could change any member, as
    // far as the compiler knows, and would have each one loaded again.
    char* to = text + used;
    const char* limit = text + room;
    Move(to, p.question, limit);
    Move(to + q, p.answer, limit);
    used += q + a;
    auto* at = reinterpret_cast<unsigned char*>(lengths.data()) + lengthsUsed;
    if ((q | a) < 0x80) {
      at[0] = static_cast<unsigned char>(q);
      at[1] = static_cast<unsigned char>(a);
      lengthsUsed += 2;
    } else {
      lengthsUsed += PutLengths(at, q, a);
    }
    ++count;
    return true;
  }

  // Appends the problems of later, whose texts lie in this list's own block
  // behind the texts held: two parts of one file parsed at once are joined
  // so. Returns false, with both lists unchanged, when memory runs out.
  [[nodiscard]] bool Join(List&& later);

  // Makes room for the problems of about textBytes of text, so that a large
  // list need not grow step by step.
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
    return {text, reinterpret_cast<const unsigned char*>(lengths.data()), count};
  }
  [[nodiscard]] Iterator end() const { return {nullptr, nullptr, 0}; }

 private:
  static constexpr std::size_t MaxLengthBytes = 10;  // a 64-bit length, seven bits a byte

  // Moves s to to, in a block that ends at limit. s may overlap that place,
  // always from behind: the end of the texts never passes the texts still to
  // come. A short text 16 bytes or more behind its place and before the
  // block's end moves in one 16-byte step: what that writes past the text's
  // end lands in bytes already passed over. The file's problems are moved so,
  // but for the first few.
  static void Move(char* to, std::string_view s, const char* limit) {
    auto from = reinterpret_cast<std::uintptr_t>(s.data());
    if (s.size() <= 16 && from >= reinterpret_cast<std::uintptr_t>(to) + 16 &&
        from + 16 <= reinterpret_cast<std::uintptr_t>(limit)) {
      char bytes[16];
      std::memcpy(bytes, s.data(), 16);
      std::memcpy(to, bytes, 16);
      return;
    }
    MoveAny(to, s);
  }
  static void MoveAny(char* to, std::string_view s);
  // Makes room for n bytes of text in the list's own block; false for a
  // borrowed part, or when memory runs out.
  bool GrowText(std::size_t n);
  // Writes the lengths q and a at at; returns the number of bytes written.
  static std::size_t PutLengths(unsigned char* at, std::size_t q, std::size_t a);

  platform::Region block;  // empty for a borrowed part
  char* text = nullptr;    // the block's bytes, or the part's
  std::size_t room = 0;    // bytes at text
  bool borrowed = false;
  std::size_t used = 0;  // bytes of text held
  // For each problem the length of its question, then of its answer, seven
  // bits to a byte, the high bit set on all but the last byte of a length.
  platform::Region lengths;
  std::size_t lengthsUsed = 0;
  std::size_t count = 0;
};

}  // namespace problem
