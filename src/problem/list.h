#pragma once

// The list that holds a quiz's problems, packed.

#include <algorithm>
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
// each problem's behind a byte for the length of its question and one for its
// answer (a text of Long bytes or more has its length in a short list of its
// own), but for the first few problems, whose lengths are kept aside. So a
// file of millions of short problems is held in its own size: a record holds
// at least two bytes besides its texts (the comma between them and the line
// feed after), which become a later problem's lengths, and the first few
// records leave room enough that each text can be moved in one step. Read in
// order, from the first problem to the last. Movable, not copyable; never
// changed once the quiz is made, so any thread may read it.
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

  // Appends p, copying its texts and their lengths behind those already held.
  // Both texts may lie in the list's own block, in order, the question at
  // least two bytes beyond the end of what is held (at or beyond it while
  // the list holds fewer than Aside problems), as a file's records do.
  // Returns false, with the list unchanged, when memory runs out. Inline, its
  // common case first: loading a file appends millions.
  [[nodiscard]] bool Append(Problem p) {
    if (count < Aside) return AppendAside(p.question, p.answer);
    std::size_t q = p.question.size(), a = p.answer.size();
    std::size_t end = used + 2 + q + a;
    if ((end > room && !GrowText(end)) || (std::max(q, a) >= Long && !KeepLong(q, a))) {
      return false;
    }
    // In locals: a store through a char pointer could change any member, as
    // far as the compiler knows, and would have each one loaded again.
    char* to = text + used;
    const char* limit = text + room;
    to[0] = static_cast<char>(q < Long ? q : Long);
    to[1] = static_cast<char>(a < Long ? a : Long);
    Move(to + 2, p.question, limit);
    Move(to + 2 + q, p.answer, limit);
    used = end;
    ++count;
    return true;
  }

  // Appends the problems of later, whose texts lie in this list's own block
  // behind the texts held, with room between for the lengths of those of its
  // first problems that this list does not keep aside: two parts of one file
  // parsed at once are joined so. Returns false, with both lists unchanged,
  // when memory runs out or the texts lie elsewhere.
  [[nodiscard]] bool Join(List&& later);

  // Makes room for the problems of about textBytes of records, so that a
  // large list need not grow step by step.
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
    Iterator(const char* text, const std::size_t* aside, const std::size_t* longs, std::size_t left)
        : next(text), aside(aside), longs(longs), left(left) {
      if (left > 0) Load();
    }
    const Problem& operator*() const { return current; }
    const Problem* operator->() const { return &current; }
    Iterator& operator++() {
      if (--left > 0) Load();
      return *this;
    }
    bool operator==(const Iterator& other) const { return left == other.left; }

   private:
    void Load();
    const char* next;  // the next problem's lengths, or its texts if kept aside
    const std::size_t* aside;
    std::size_t asideLeft = Aside;
    const std::size_t* longs;
    std::size_t left;
    Problem current;
  };
  [[nodiscard]] Iterator begin() const {
    return {text, aside, reinterpret_cast<const std::size_t*>(longs.data()), count};
  }
  [[nodiscard]] Iterator end() const { return {nullptr, nullptr, nullptr, 0}; }

 private:
  // A length byte of this value says that the text's length is the next one
  // in the list of long lengths.
  static constexpr std::size_t Long = 0xFF;
  // The number of problems whose lengths are kept aside: those of later
  // problems then find at least 2 x Aside bytes between what is held and
  // their question, enough to move a short text in one 16-byte step.
  static constexpr std::size_t Aside = 9;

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
  // One of the first Aside problems, whose lengths are kept aside.
  bool AppendAside(std::string_view question, std::string_view answer);
  // Makes room for n bytes of text in the list's own block; false for a
  // borrowed part, or when memory runs out.
  bool GrowText(std::size_t n);
  // Adds to the long lengths each of q and a that is one; false when memory
  // runs out, with nothing added.
  bool KeepLong(std::size_t q, std::size_t a);

  platform::Region block;  // empty for a borrowed part
  char* text = nullptr;    // the block's bytes, or the part's
  std::size_t room = 0;    // bytes at text
  bool borrowed = false;
  std::size_t used = 0;               // bytes of texts and lengths held
  std::size_t aside[2 * Aside] = {};  // the first problems' lengths
  // The lengths of Long bytes or more, in order, but those kept aside.
  platform::Region longs;
  std::size_t longsUsed = 0;  // bytes
  std::size_t count = 0;
};

}  // namespace problem
