#include "csv/source.h"

#include <algorithm>
#include <cstdint>

#include "platform/thread.h"

namespace csv {

std::size_t PartsOf(std::uint64_t size) {
  if (platform::UsableCores() == 1) return 1;
  return static_cast<std::size_t>(std::max<std::uint64_t>(size / PartSize, 2));
}

unsigned ThreadsFor(std::size_t parts) {
  return static_cast<unsigned>(
      std::min<std::size_t>({parts, MostThreads, platform::UsableCores()}));
}

std::vector<std::size_t> MiddlesOf(std::size_t size, std::size_t parts) {
  std::vector<std::size_t> middles;
  for (std::size_t i = 1; i < parts; ++i) {
    // size / parts * i, without the product's overflow.
    middles.push_back(size / parts * i + size % parts * i / parts);
  }
  return middles;
}

std::optional<WholeFile> ReadInParts(platform::Reader& stream, std::uint64_t size,
                                     std::span<const std::size_t> middles) {
  if (size >= SIZE_MAX) return std::nullopt;  // GCOVR_EXCL_BR_LINE: 32-bit machines only
  WholeFile whole;
  whole.size = static_cast<std::size_t>(size);
  if (!whole.block.Reserve(whole.size + 1)) return std::nullopt;
  char* text = whole.block.data();
  // Each part's outcome in a byte of its own: a bool of a vector would share
  // one with others' outcomes.
  std::vector<unsigned char> read(middles.size() + 1, 0);
  platform::AtOnce(read.size(), ThreadsFor(read.size()), [&](std::size_t i) {
    std::size_t from = i == 0 ? 0 : std::min(middles[i - 1], whole.size);
    std::size_t to = i == middles.size() ? whole.size : std::min(middles[i], whole.size);
    read[i] = to <= from || platform::ReadAtExactly(stream, {text + from, to - from}, from);
  });
  // A file that grew since its size was taken is read in one part, to its end.
  std::optional<platform::ReadResult> after = stream.ReadAt({text + whole.size, 1}, whole.size);
  if (std::find(read.begin(), read.end(), 0) != read.end() || !after || after->error ||
      after->count != 0) {
    return std::nullopt;
  }
  return whole;
}

Source::Source(platform::Reader& stream, std::size_t minFields, std::size_t blockSize)
    : stream(stream),
      minFields(minFields),
      blockSize(blockSize),
      atOffsets(stream.ReadsAtOffsets()) {}

Ending Source::OutOfMemory() const {
  Ending ending;
  ending.kind = Ending::Kind::OutOfMemory;
  ending.text = platform::OutOfMemory(stream);
  return ending;
}

bool Source::ReadAgain(std::uint64_t offset, std::span<char> into) const {
  return platform::ReadAtExactly(stream, into, offset);
}

}  // namespace csv
