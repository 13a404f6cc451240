#pragma once

// The framing of the language server protocol: each message a header of
// "Name: value" lines ending in an empty line, of which Content-Length
// gives the length of the body that follows, a JSON text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io.h"

namespace lsp {

// Reads messages from a stream, as they come.
class MessageReader {
 public:
  // A body longer than largest is skipped, as a fault.
  explicit MessageReader(platform::Reader& in, std::size_t largest = std::size_t{64} << 20)
      : in(in), largest(largest) {}

  enum class Got { Message, Fault, End };
  // The next message's body; or a fault of the framing (a header without a
  // length, a length that is no number or too large), told in fault, after
  // which reading goes on after that header and its body; or the end of the
  // stream, where fault tells a failure to read it or a message it cut
  // short.
  [[nodiscard]] Got Next(std::string& body, std::string& fault);

  // Whether bytes of another message are read already.
  [[nodiscard]] bool HasMore() const { return start < buffer.size(); }

 private:
  // Reads more of the stream; false at its end or on a failure (told in
  // fault).
  bool Fill(std::string& fault);

  platform::Reader& in;
  std::size_t largest;
  std::string buffer;
  std::size_t start = 0;  // of what is not yet taken
};

// A message with its header, for a body.
[[nodiscard]] std::string Framed(std::string_view body);

}  // namespace lsp
