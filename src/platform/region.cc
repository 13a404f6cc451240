#include "platform/region.h"

#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

// ThreadSanitizer does not follow pages that mremap moves: it would take a
// later mapping at their old address, made by another thread, for the same
// memory, and report a race. Its builds copy instead.
#if defined(__SANITIZE_THREAD__)
#define QUIZ_REMAP_COPIES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUIZ_REMAP_COPIES 1
#endif
#endif

namespace platform {
namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

const std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

std::size_t RoundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

// Small blocks keep ordinary pages: asking for huge ones costs more than it
// saves there, and the sample files are small. Advice only: a kernel without
// huge pages refuses it, and the block works the same.
void AdviseHugePages([[maybe_unused]] char* base, [[maybe_unused]] std::size_t length) {
#if QUIZ_HAVE_MADV_HUGEPAGE
  if (length >= HugePage) (void)madvise(base, length, MADV_HUGEPAGE);
#endif
}

// Small blocks freed, kept by their thread for its next ones; unmapped
// when the thread ends.
class Parked {
 public:
  static constexpr std::size_t MostBytes = std::size_t{64} << 10;

  Parked() = default;
  Parked(const Parked&) = delete;
  Parked& operator=(const Parked&) = delete;
  ~Parked() {
    for (std::size_t i = 0; i < count; ++i) munmap(blocks[i].base, blocks[i].length);
  }

  // Keeps a block of at most MostBytes; false when there is no room.
  bool Park(char* base, std::size_t length) {
    if (length > MostBytes || count == blocks.size()) return false;
    blocks[count++] = {base, length};
    return true;
  }
  // A kept block of at least n bytes, zeroed, with its length; nullptr when
  // none is.
  char* Take(std::size_t n, std::size_t& length) {
    for (std::size_t i = 0; i < count; ++i) {
      if (blocks[i].length < n) continue;
      Block b = blocks[i];
      blocks[i] = blocks[--count];
      std::memset(b.base, 0, b.length);
      length = b.length;
      return b.base;
    }
    return nullptr;
  }

 private:
  struct Block {
    char* base;
    std::size_t length;
  };
  std::array<Block, 4> blocks{};
  std::size_t count = 0;
};

thread_local Parked parked;

void* MapAnywhere(std::size_t length) {
  return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

// A block of length bytes; one of a huge page or more starts at a huge
// page's edge, where the kernel can back all of it with huge pages, and
// keep them as it moves. Mapped a huge page longer, then trimmed.
void* Map(std::size_t length) {
  if (length < HugePage) return MapAnywhere(length);
  void* p = MapAnywhere(length + HugePage);
  if (p == MAP_FAILED) return p;
  char* start = static_cast<char*>(p);
  char* aligned =
      start + (HugePage - reinterpret_cast<std::uintptr_t>(start) % HugePage) % HugePage;
  if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
  std::size_t tail = HugePage - static_cast<std::size_t>(aligned - start);
  if (tail > 0) munmap(aligned + length, tail);
  return aligned;
}

// The block at base, of length bytes, made wanted bytes long with its
// contents kept; MAP_FAILED, with the block unchanged, when memory runs out.
void* Remap(char* base, std::size_t length, std::size_t wanted) {
#if QUIZ_HAVE_MREMAP && !QUIZ_REMAP_COPIES
  // Moves the pages instead of copying them: a block at a huge page's edge
  // grows where it is when the addresses after it are free; else a large
  // block moves to such an edge, so that its huge pages move whole rather
  // than split.
  if (wanted < HugePage) return mremap(base, length, wanted, MREMAP_MAYMOVE);
  void* p = MAP_FAILED;
  if (reinterpret_cast<std::uintptr_t>(base) % HugePage == 0) p = mremap(base, length, wanted, 0);
  if (p != MAP_FAILED) return p;
  void* to = Map(wanted);
  if (to == MAP_FAILED) return to;
  p = mremap(base, length, wanted, MREMAP_MAYMOVE | MREMAP_FIXED, to);
  if (p == MAP_FAILED) munmap(to, wanted);
  return p;
#else
  void* p = Map(wanted);
  if (p != MAP_FAILED) {
    std::memcpy(p, base, length);
    munmap(base, length);
  }
  return p;
#endif
}

}  // namespace

Region::Region(Region&& other) noexcept
    : base(std::exchange(other.base, nullptr)), length(std::exchange(other.length, 0)) {}

Region& Region::operator=(Region&& other) noexcept {
  if (this != &other) {
    Region old(std::move(*this));
    base = std::exchange(other.base, nullptr);
    length = std::exchange(other.length, 0);
  }
  return *this;
}

Region::~Region() {
  if (base != nullptr && !parked.Park(base, length)) munmap(base, length);
}

bool Region::Grow(std::size_t n) {
  // Grow at least by half, so that many small steps stay cheap; where pages
  // are remapped, no byte is copied, so this costs address space, not memory.
  std::size_t wanted = RoundUp(std::max(n, length + length / 2), pageSize);
  if (wanted < n) return false;
  if (base == nullptr && wanted <= Parked::MostBytes) {
    if (char* kept = parked.Take(wanted, length)) {
      base = kept;
      return true;
    }
  }
  void* p = base == nullptr ? Map(wanted) : Remap(base, length, wanted);
  if (p == MAP_FAILED) return false;
  base = static_cast<char*>(p);
  length = wanted;
  AdviseHugePages(base, length);
  return true;
}

void Region::Shrink(std::size_t n) {
  std::size_t kept = RoundUp(n, pageSize);
  if (kept >= length) return;
  if (munmap(base + kept, length - kept) != 0) return;
  length = kept;
  if (kept == 0) base = nullptr;
}

}  // namespace platform
