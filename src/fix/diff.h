#pragma once

// A unified diff of a file and its fixed form, as patch and git apply read
// it: three lines of context around each change.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fix/output.h"

namespace fix {

// Takes a fixed file in order and writes its diff, a hunk at a time, to
// write; nothing at all where nothing changed. Call Finish after the last
// piece.
class UnifiedDiff final : public Output {
 public:
  UnifiedDiff(std::string name, std::function<void(std::string_view)> write)
      : name(std::move(name)), write(std::move(write)) {}

  void Same(std::string_view bytes) override;
  void Changed(std::string_view before, std::string_view after) override;
  void Finish();

  // Whether anything was written.
  [[nodiscard]] bool Written() const { return headerWritten; }

 private:
  static constexpr std::size_t Context = 3;

  // The lines that end where both texts are at a line's end: one line as it
  // stands, or the lines a change replaced and those that replace them.
  void EndLines();
  void Unchanged(std::string line);
  void Change(std::string_view before, std::string_view after);
  void CloseHunk(std::size_t trailing);
  void AddContext(std::size_t lines);
  static void AppendLine(std::string& into, char sign, std::string_view line);

  std::string name;
  std::function<void(std::string_view)> write;
  std::string oldText, newText;           // since both were last at a line's end
  bool changed = false;                   // whether they differ
  std::int64_t oldLine = 1, newLine = 1;  // the number of the next line of each
  // Before a hunk, the last lines as they stand; in one, those since its last change.
  std::vector<std::string> context;
  bool inHunk = false;
  std::string hunk;                       // its lines
  std::string removed, added;             // its last change's lines, not yet in it
  std::int64_t hunkOld = 0, hunkNew = 0;  // the first line of each in it
  std::int64_t oldCount = 0, newCount = 0;
  bool headerWritten = false;
};

}  // namespace fix
