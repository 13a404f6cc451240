#include "csv/source.h"

#include <cstdint>

#include "platform/thread.h"

namespace csv {

std::optional<WholeFile> ReadInHalves(platform::Reader& stream, std::uint64_t size,
                                      std::size_t middle) {
  if (size >= SIZE_MAX) return std::nullopt;  // GCOVR_EXCL_BR_LINE: 32-bit machines only
  WholeFile whole;
  whole.size = static_cast<std::size_t>(size);
  if (!whole.block.Reserve(whole.size + 1)) return std::nullopt;
  bool firstRead = false, secondRead = false;
  char* text = whole.block.data();
  platform::AtOnce(
      [&] {
        firstRead = platform::ReadAtExactly(stream, {text, middle}, 0);
      },
      [&] {
        secondRead = platform::ReadAtExactly(stream, {text + middle, whole.size - middle}, middle);
      });
  // A file that grew since its size was taken is read in one part, to its end.
  std::optional<platform::ReadResult> after = stream.ReadAt({text + whole.size, 1}, whole.size);
  if (!firstRead || !secondRead || !after || after->error || after->count != 0) {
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
