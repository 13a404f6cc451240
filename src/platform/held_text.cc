/*
 * Serves a text from memory through the stream interface, with one position that only in-order
 * reads advance.
 */
#include "platform/held_text.h"

#include <vector>

namespace platform {

// Appends to into; what was read before a failure stays there.
std::optional<std::string> HeldText::ReadAll(Reader& stream, std::string& into) {
  std::vector<char> buffer(std::size_t{64} << 10);
  for (;;) {
    ReadResult r = stream.Read(buffer);
    if (r.error) return r.error;
    if (r.count == 0) return std::nullopt;
    into.append(buffer.data(), r.count);
  }
}

ReadResult HeldText::Read(std::span<char> buf) {
  std::size_t n = text.copy(buf.data(), buf.size(), position);
  position += n;
  return {n, std::nullopt};
}

std::optional<ReadResult> HeldText::ReadAt(std::span<char> buf, std::uint64_t offset) {
  // Offsets count from the current position: after 10 bytes read, offset 5 means byte 15.
  std::uint64_t at = position + offset;
  if (at >= text.size()) return ReadResult{};
  return ReadResult{text.copy(buf.data(), buf.size(), static_cast<std::size_t>(at)), std::nullopt};
}

}  // namespace platform
