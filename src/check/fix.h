#pragma once

// The safe fixes: the mends of the findings that have exactly one right one.
// A byte-order mark is dropped; the blanks around an answer of one word are
// trimmed; a file exported with semicolons or tabs between its fields is
// written with commas, each field quoted where the quiz's reader needs it.
// Every other byte stays as it stands, and a file that the quiz refuses for
// any other fault is not mended at all.

#include <optional>
#include <string>
#include <string_view>

#include "platform/io.h"

namespace check {

// Takes a mended file in order: the stretches that stand as they were, and
// each change with the bytes it replaces.
class Mends {
 public:
  virtual ~Mends() = default;
  virtual void Same(std::string_view bytes) = 0;
  virtual void Changed(std::string_view before, std::string_view after) = 0;
};

// Writes a mended file to a writer, a large piece at a time.
class MendedWriter final : public Mends {
 public:
  explicit MendedWriter(platform::Writer& out) : out(out) {}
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

// What a mend did.
struct Mended {
  bool changed = false;  // something was mended
  // Why nothing could be: the file could not be read (the failure's text),
  // or the quiz refuses it for a fault that no fix mends (empty).
  std::optional<std::string> failure;
};

// The fixes a mend makes: each but the separator's may be left out, as the
// warning it mends is.
struct Fixes {
  bool byteOrderMark = true;
  bool leadingBlanks = true;
  bool trailingBlanks = true;
};

// Mends the file that file holds, read at offsets from its position (a
// regular file, or a text held in memory), handing the mended file to mends,
// or only finding whether anything needs mending where mends is null. What
// mends was handed is void unless the outcome has no failure.
[[nodiscard]] Mended Mend(platform::Reader& file, Mends* mends, const Fixes& fixes = {});

// A stream's whole text, for a stream that cannot be read at offsets (a
// pipe): held in memory, and read at offsets from there.
class HeldText final : public platform::Reader {
 public:
  explicit HeldText(std::string text, std::string name)
      : text(std::move(text)), name(std::move(name)) {}
  // Reads the whole of stream; the failure's text when it cannot.
  [[nodiscard]] static std::optional<std::string> ReadAll(platform::Reader& stream,
                                                          std::string& into);

  [[nodiscard]] platform::ReadResult Read(std::span<char> buf) override;
  [[nodiscard]] std::optional<std::uint64_t> SizeHint() override { return text.size(); }
  [[nodiscard]] std::optional<platform::ReadResult> ReadAt(std::span<char> buf,
                                                           std::uint64_t offset) override;
  [[nodiscard]] std::string_view Name() const override { return name; }

 private:
  std::string text;
  std::string name;
  std::size_t position = 0;
};

}  // namespace check
