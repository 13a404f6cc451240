#pragma once

// A text in memory read as a stream, in order or at offsets: a stream that
// cannot be read at offsets (a pipe) but must be read twice, held whole; or
// a document an editor holds. The text must outlive the reader.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/io.h"

namespace platform {

class HeldText final : public Reader {
 public:
  HeldText(std::string_view text, std::string name) : text(text), name(std::move(name)) {}
  // Reads the whole of stream into into; the failure's text when it cannot.
  [[nodiscard]] static std::optional<std::string> ReadAll(Reader& stream, std::string& into);

  [[nodiscard]] ReadResult Read(std::span<char> buf) override;
  [[nodiscard]] std::optional<std::uint64_t> SizeHint() override { return text.size(); }
  [[nodiscard]] std::optional<ReadResult> ReadAt(std::span<char> buf,
                                                 std::uint64_t offset) override;
  [[nodiscard]] bool ReadsAtOffsets() override { return true; }
  [[nodiscard]] std::string_view Name() const override { return name; }

 private:
  std::string_view text;
  std::string name;
  std::size_t position = 0;
};

}  // namespace platform
