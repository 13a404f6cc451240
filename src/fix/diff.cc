#include "fix/diff.h"

#include <algorithm>

namespace fix {
namespace {

// Calls each with every line of text, its line feed included; the last
// line may have none.
template <typename Each>
void Lines(std::string_view text, Each each) {
  while (!text.empty()) {
    std::size_t n = std::min(text.find('\n'), text.size() - 1) + 1;
    each(text.substr(0, n));
    text.remove_prefix(n);
  }
}

// A hunk's range of lines in one text, as diff writes it: the first line
// alone for one line, and the line before the hunk for none.
std::string Range(std::int64_t first, std::int64_t count) {
  if (count == 1) return std::to_string(first);
  return std::to_string(count == 0 ? first - 1 : first) + "," + std::to_string(count);
}

// A path without its "." components and empty ones ("./a.csv", "q//b.csv"),
// which name the same file: git apply refuses them, and patch takes the
// path as it is. A path of nothing but those is ".", and no path stays none.
std::string Tidy(std::string_view path) {
  if (path.empty()) return {};
  std::string tidy = path.starts_with('/') ? "/" : "";
  while (!path.empty()) {
    std::string_view part = path.substr(0, path.find('/'));
    path.remove_prefix(std::min(path.size(), part.size() + 1));
    if (part.empty() || part == ".") continue;
    if (!tidy.empty() && tidy.back() != '/') tidy += '/';
    tidy.append(part);
  }
  return tidy.empty() ? "." : tidy;
}

// A name as a diff's header gives it: as it stands, or where a reader
// could take it for something else (it holds a blank, which patch takes for
// its end, a control character, a quote or a backslash), in double quotes
// with C's escapes, as git writes such names and patch and git apply read
// them.
std::string HeaderName(std::string_view name) {
  bool plain = !name.empty();
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F || c == '"' || c == '\\') plain = false;
  }
  if (plain) return std::string(name);
  std::string quoted = "\"";
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\a': quoted += "\\a"; break;
      case '\b': quoted += "\\b"; break;
      case '\t': quoted += "\\t"; break;
      case '\n': quoted += "\\n"; break;
      case '\v': quoted += "\\v"; break;
      case '\f': quoted += "\\f"; break;
      case '\r': quoted += "\\r"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          quoted += '\\';
          quoted += static_cast<char>('0' + (b >> 6));
          quoted += static_cast<char>('0' + ((b >> 3) & 7));
          quoted += static_cast<char>('0' + (b & 7));
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

}  // namespace

void UnifiedDiff::Same(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t lineFeed = bytes.find('\n');
    std::size_t n = lineFeed == std::string_view::npos ? bytes.size() : lineFeed + 1;
    oldText.append(bytes.substr(0, n));
    newText.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (lineFeed != std::string_view::npos) EndLines();
  }
}

void UnifiedDiff::Changed(std::string_view before, std::string_view after) {
  oldText.append(before);
  newText.append(after);
  changed = true;
}

void UnifiedDiff::Finish() {
  if (!oldText.empty() || !newText.empty()) EndLines();
  if (inHunk) CloseHunk(std::min(context.size(), Context));
}

void UnifiedDiff::EndLines() {
  if (changed && oldText != newText) {
    Change(oldText, newText);
  } else {
    Lines(oldText, [this](std::string_view line) { Unchanged(std::string(line)); });
  }
  oldText.clear();
  newText.clear();
  changed = false;
}

void UnifiedDiff::Unchanged(std::string line) {
  context.push_back(std::move(line));
  ++oldLine;
  ++newLine;
  if (!inHunk) {
    if (context.size() > Context) context.erase(context.begin());
  } else if (context.size() > 2 * Context) {
    // Too far from the next change to join its hunk.
    CloseHunk(Context);
  }
}

void UnifiedDiff::Change(std::string_view before, std::string_view after) {
  auto lines = static_cast<std::int64_t>(context.size());
  if (!inHunk) {
    inHunk = true;
    hunk.clear();
    hunkOld = oldLine - lines;
    hunkNew = newLine - lines;
    oldCount = newCount = 0;
  }
  // Changes on lines one after another stay one change.
  if (!context.empty()) AddContext(context.size());
  context.clear();
  Lines(before, [this](std::string_view line) {
    AppendLine(removed, '-', line);
    ++oldCount;
    ++oldLine;
  });
  Lines(after, [this](std::string_view line) {
    AppendLine(added, '+', line);
    ++newCount;
    ++newLine;
  });
}

// Puts the lines of the changes since the last line as it stands into the
// hunk, the removed ones first, as diff does, then the first lines of
// context.
void UnifiedDiff::AddContext(std::size_t lines) {
  hunk.append(removed).append(added);
  removed.clear();
  added.clear();
  for (std::size_t i = 0; i < lines; ++i) AppendLine(hunk, ' ', context[i]);
  oldCount += static_cast<std::int64_t>(lines);
  newCount += static_cast<std::int64_t>(lines);
}

void UnifiedDiff::CloseHunk(std::size_t trailing) {
  AddContext(trailing);
  std::string text;
  if (!headerWritten) {
    std::string shown = HeaderName(Tidy(name));
    text.append("--- ").append(shown).append("\n+++ ").append(shown).append("\n");
  }
  headerWritten = true;
  text.append("@@ -").append(Range(hunkOld, oldCount)).append(" +");
  text.append(Range(hunkNew, newCount)).append(" @@\n").append(hunk);
  write(text);
  context.erase(context.begin(),
                context.end() - static_cast<std::ptrdiff_t>(std::min(context.size(), Context)));
  inHunk = false;
}

void UnifiedDiff::AppendLine(std::string& into, char sign, std::string_view line) {
  into += sign;
  into.append(line);
  if (!line.ends_with('\n')) into.append("\n\\ No newline at end of file\n");
}

}  // namespace fix
