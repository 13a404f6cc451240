#include "check/questions.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "check/words.h"

namespace check {
namespace {

// Where a question's text is, in 64 bits: kept in memory or not, its size,
// and its offset in the memory kept or in the file; for a text kept in its
// slot, the low half of its hash in place of the offset.
constexpr std::uint64_t InMemory = std::uint64_t{1} << 63;
constexpr int SizeShift = 39;
constexpr std::uint64_t MostSize = Questions::Longest;
constexpr std::uint64_t MostOffset = (std::uint64_t{1} << SizeShift) - 1;
constexpr std::uint64_t Unremembered = ~std::uint64_t{0};

std::uint64_t Where(bool inMemory, std::size_t size, std::uint64_t offset) {
  return (inMemory ? InMemory : 0) | std::uint64_t{size} << SizeShift | offset;
}
std::size_t SizeOf(std::uint64_t where) {
  return static_cast<std::size_t>((where >> SizeShift) & MostSize);
}
std::uint64_t TextOffset(std::uint64_t where) { return where & MostOffset; }

std::uint32_t Tag(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

// A text of at most this many bytes is told apart from every other of its
// size by its hash alone (see Hash): it is kept in its slot, as the half of
// its hash that the tag leaves out.
constexpr std::size_t MostInSlot = 8;
std::uint64_t InSlot(const Questions::Asked& q) {
  return Where(true, q.text.size(), q.hash & 0xFFFFFFFF);
}

// A value loaded for its cache line alone, kept from the optimizer: loads,
// not prefetches, since on some machines a prefetch whose page is not in the
// TLB is dropped, or waits there.
template <typename T>
void Touch(T value) {
  asm volatile("" : : "r"(value));
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  h ^= h >> 32;
  return h;
}

// Homes for at most 2^32 questions: the tags, which choose the homes, tell
// no more apart. A table is at most 17/20 full, and grows by a quarter: in
// place, so that it never stands twice in memory, and always at least 2/3
// full after it has grown, 24 bytes a question at most.
constexpr std::size_t MostHomes =
    static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{1} << 32, SIZE_MAX / 32));
// What the table may take beyond 24 bytes a question: while it is small, it
// grows by more than a quarter, and so less often.
constexpr std::size_t Allowance = std::size_t{32} << 20;
// Slots beyond the last home, for the run of slots that the last homes start.
constexpr std::size_t Spill = 256;
// The old slots whose new places are worked out at once as the table grows.
constexpr std::size_t Stretch = 4096;

}  // namespace

bool SameText(const char* a, const char* b, std::size_t n) {
  if (n > 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (Load64(a + i) != Load64(b + i)) return false;
    }
    return Load64(a + n - 8) == Load64(b + n - 8);
  }
  // Up to 8 bytes: each word holds every byte at a place of its own.
  return Word(a, n) == Word(b, n);
}

Questions::Questions(std::size_t keep, ReadBack readBack)
    : keepBudget(keep), readBack(std::move(readBack)) {}

std::uint64_t Questions::Hash(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
  if (n <= MostInSlot) return Mix(Mix(h ^ Word(p, n)));
  for (std::size_t i = 0; i + 8 < n; i += 8) h = Mix(h ^ Load64(p + i));
  return Mix(Mix(h ^ Load64(p + n - 8)));
}

void Questions::Look(std::span<const Asked> batch, std::span<std::int64_t> first) {
  // A group of questions at a time: their home slots, then the texts those
  // keep, read together; then each question in turn, in file order. So the
  // table waits for memory twice a group rather than once a question.
  constexpr std::size_t Group = 32;
  for (std::size_t from = 0; from < batch.size(); from += Group) {
    std::span<const Asked> group = batch.subspan(from, std::min(Group, batch.size() - from));
    if (homes > 0) {
      for (const Asked& q : group) {
        const Slot* home = Slots() + Home(Tag(q.hash));
        Touch(home->line);
        // A question's search and the free slot it may take often reach
        // past its home's line: the next lines are fetched too, without
        // waiting for them (on the home's page, whose address the load
        // above has found).
        for (std::size_t line = 1; line < 4; ++line) __builtin_prefetch(home + 4 * line);
      }
      for (const Asked& q : group) {
        const Slot& s = Slots()[Home(Tag(q.hash))];
        if (s.line != 0 && s.tag == Tag(q.hash) && (s.where & InMemory) &&
            SizeOf(s.where) > MostInSlot) {
          Touch(kept.data()[TextOffset(s.where)]);
        }
      }
    }
    for (std::size_t i = 0; i < group.size(); ++i) first[from + i] = LookOne(group[i]);
  }
}

std::int64_t Questions::LookOne(const Asked& q) {
  if (exhausted) return -1;
  if (q.tooLong || q.text.size() > MostSize || q.line > UINT32_MAX) return 0;
  std::uint32_t tag = Tag(q.hash);
  // The table grows when it is full enough, or when the run of slots a
  // question would join reaches its end; then the search starts again.
  for (bool grow = count + 1 > homes / 20 * 17;; grow = true) {
    if (grow && !Grow()) return -1;
    // The slots are in the order of their tags: a question's is among those
    // of its tag, from its home on, and would go after them.
    Slot* s = Slots();
    std::size_t i = Home(tag);
    for (; i < slots && s[i].line != 0 && s[i].tag <= tag; ++i) {
      if (s[i].tag == tag && SizeOf(s[i].where) == q.text.size() && Same(s[i], q)) {
        return s[i].line;
      }
    }
    std::size_t free = i;
    while (free < slots && s[free].line != 0) ++free;
    if (free == slots) continue;
    std::uint64_t where = Keep(q);
    if (where == Unremembered) return exhausted ? -1 : 0;
    std::memmove(s + i + 1, s + i, (free - i) * sizeof(Slot));
    s[i] = {where, tag, static_cast<std::uint32_t>(q.line)};
    ++count;
    return 0;
  }
}

bool Questions::Same(const Slot& s, const Asked& q) {
  std::size_t n = q.text.size();
  if (n <= MostInSlot) return s.where == InSlot(q);
  if (s.where & InMemory) return SameText(kept.data() + TextOffset(s.where), q.text.data(), n);
  if (!scratch.Reserve(n) || !readBack(TextOffset(s.where), {scratch.data(), n})) {
    unreadable = true;
    return false;
  }
  return SameText(scratch.data(), q.text.data(), n);
}

std::uint64_t Questions::Keep(const Asked& q) {
  std::size_t n = q.text.size();
  if (n <= MostInSlot) return InSlot(q);
  bool mustKeep = !readBack || !q.asWritten;
  // A stream that cannot be read again keeps its texts within twice the
  // budget, not without end: past that, no more questions are remembered.
  std::size_t budget = !readBack ? 2 * keepBudget : mustKeep ? SIZE_MAX : keepBudget;
  if (keptSize + n <= budget && kept.Reserve(keptSize + n)) {
    std::memcpy(kept.data() + keptSize, q.text.data(), n);
    keptSize += n;
    return Where(true, n, keptSize - n);
  }
  if (mustKeep) {
    exhausted = true;  // the text must be kept, and no memory is left for it
    return Unremembered;
  }
  return q.offset > MostOffset ? Unremembered : Where(false, n, q.offset);
}

bool Questions::Grow() {
  if (homes >= MostHomes) {
    exhausted = true;
    return false;
  }
  // A quarter more, or as much more as the memory allowed it takes, up to
  // twice as many.
  std::size_t allowed = (Allowance + 24 * count) / sizeof(Slot);
  std::size_t newHomes = std::min(
      {MostHomes,
       std::max({homes + homes / 4, allowed > Spill ? allowed - Spill : 0, std::size_t{1024}}),
       std::max<std::size_t>(2 * homes, 1024)});
  auto newHome = [&](std::uint32_t tag) {
    return static_cast<std::size_t>((std::uint64_t{tag} * newHomes) >> 32);
  };
  // Each slot's new place is its new home, or the slot after the one before
  // it, whichever is further: in order still, and never before its old place,
  // since no home moves back. The slots can then move one by one from the
  // last, each into room already left. First the free slot at the start of
  // each stretch of the old table, and how far the last run reaches.
  Slot* s = Slots();
  nextFree.clear();
  std::size_t next = 0;
  for (std::size_t i = 0; i < slots; ++i) {
    if (i % Stretch == 0) nextFree.push_back(next);
    if (s[i].line != 0) next = std::max(newHome(s[i].tag), next) + 1;
  }
  std::size_t newSlots = std::max(newHomes, next) + Spill;
  if (!table.Reserve(newSlots * sizeof(Slot))) {
    exhausted = true;
    return false;
  }
  // Stretch by stretch from the last: the new places of its slots, then the
  // moves, from its last slot, each old place emptied as it is left. Without
  // a branch on what a slot holds, which no processor could foresee: an
  // empty slot's place is its own, and it is emptied there again; a full
  // one's place is after every slot before it, and before the places of
  // those after it, which have moved already.
  places.resize(std::min(Stretch, slots));
  s = Slots();
  for (std::size_t stretch = nextFree.size(); stretch-- > 0;) {
    std::size_t from = stretch * Stretch, to = std::min(slots, from + Stretch);
    next = nextFree[stretch];
    for (std::size_t i = from; i < to; ++i) {
      bool full = s[i].line != 0;
      std::size_t place = std::max(newHome(s[i].tag), next);
      places[i - from] = full ? place : i;
      next = full ? place + 1 : next;
    }
    for (std::size_t i = to; i-- > from;) {
      Slot slot = s[i];
      s[i] = Slot{};
      s[places[i - from]] = slot;
    }
  }
  homes = newHomes;
  slots = newSlots;
  return true;
}

}  // namespace check
