#include "platform/halves.h"

#include "platform/thread.h"

namespace platform {

std::optional<Halves> ReadInHalves(Reader& reader, std::uint64_t size) {
  if (size >= SIZE_MAX) return std::nullopt;
  Halves whole;
  whole.size = static_cast<std::size_t>(size);
  if (!whole.block.Reserve(whole.size + 1)) return std::nullopt;
  std::size_t middle = whole.size / 2;
  bool firstRead = false, secondRead = false;
  char* text = whole.block.data();
  AtOnce(
      [&] {
        firstRead = ReadAtExactly(reader, {text, middle}, 0);
      },
      [&] {
        secondRead = ReadAtExactly(reader, {text + middle, whole.size - middle}, middle);
      });
  // A file that grew since its size was taken is read in one part, to its end.
  std::optional<ReadResult> after = reader.ReadAt({text + whole.size, 1}, whole.size);
  if (!firstRead || !secondRead || !after || after->error || after->count != 0) {
    return std::nullopt;
  }
  return whole;
}

}  // namespace platform
