#pragma once

// Where a fixed file goes: its bytes in order, those that stand as they
// were and each change with the bytes it replaces.

#include <optional>
#include <string>
#include <string_view>

#include "platform/io.h"

namespace fix {

class Output {
 public:
  virtual ~Output() = default;
  virtual void Same(std::string_view bytes) = 0;
  virtual void Changed(std::string_view before, std::string_view after) = 0;
};

// Writes a fixed file to a writer, a large piece at a time.
class WriterOutput final : public Output {
 public:
  explicit WriterOutput(platform::Writer& out) : out(out) {}
  void Same(std::string_view bytes) override { Append(bytes); }
  void Changed(std::string_view before, std::string_view after) override {
    (void)before;  // gone from the file
    Append(after);
  }
  // Writes what is left; the first failure's text, or nullopt.
  [[nodiscard]] std::optional<std::string> Flush();

 private:
  void Append(std::string_view bytes);

  platform::Writer& out;
  std::string buffer;
  std::optional<std::string> failure;
};

// Keeps a fixed file as one text.
class TextOutput final : public Output {
 public:
  void Same(std::string_view bytes) override { text.append(bytes); }
  void Changed(std::string_view before, std::string_view after) override {
    (void)before;  // gone from the file
    text.append(after);
  }
  std::string text;
};

}  // namespace fix
