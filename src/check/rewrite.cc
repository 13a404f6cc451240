#include "check/rewrite.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <memory>
#include <new>
#include <utility>

#include "check/diff.h"
#include "check/report.h"
#include "platform/io.h"
#include "platform/replace.h"
#include "utf8/utf8.h"

namespace check {
namespace {

// Mends the file in place, where it needs mending and the quiz does not
// refuse it for a fault that no fix mends.
FixOutcome MendInPlace(const ListedFile& file, const OpenedFile& opened, const Fixes& fixes) {
  platform::FdReader reader(opened.fd.Get(), file.shown);
  Mended needed = Mend(reader, nullptr, fixes);
  if (needed.failure && !needed.failure->empty()) return {needed.failure, {}, false};
  if (needed.failure || !needed.changed) return {};
  platform::Replaced replaced = platform::ReplaceFile(
      opened.folder.Get(), opened.name, opened.fd.Get(), file.shown,
      platform::StateOf(opened.state),
      [&reader, &fixes](platform::Writer& out) -> std::optional<std::string> {
        MendedWriter mended(out);
        if (std::optional<std::string> failure = Mend(reader, &mended, fixes).failure) {
          if (failure->empty()) return std::string(reader.Name()) + " changed since it was read";
          return failure;
        }
        return mended.Flush();
      });
  bool rewritten = !replaced.failure;
  return {std::move(replaced.failure), std::move(replaced.notes), rewritten};
}

// Says on err why a file's mends cannot be shown, or why it is not read.
int Say(platform::Writer& err, const std::string& why, int status) {
  (void)err.Write("quiz-check: " + TextName(why) + "\n");  // the status tells, if this cannot
  return status;
}

// A diff's text as a terminal should show it: every control character but
// the tab and the line feed as an escape.
std::string ForTerminal(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string shown;
  while (!text.empty()) {
    auto b = static_cast<unsigned char>(text[0]);
    std::size_t size = 1;
    if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) {
      shown.append("\\x").append(1, hex[b >> 4]).append(1, hex[b & 0xF]);
    } else if (utf8::Rune r = utf8::Decode(text); r.value >= 0x80 && r.value <= 0x9F) {
      size = r.size;
      shown.append("\\u00").append(1, hex[r.value >> 4]).append(1, hex[r.value & 0xF]);
    } else {
      size = r.size;
      shown.append(text.substr(0, size));
    }
    text.remove_prefix(size);
  }
  return shown;
}

Diffed ShowMends(const ListedFile& file, const std::string& shown, const Fixes& fixes,
                 platform::Writer& out, platform::Writer& err, bool forTerminal) {
  if (file.error) return {Say(err, *file.error, 2)};
  if (file.noProblemFiles || file.skipped) {
    return {Say(err, shown + ": " + (file.skipped ? *file.skipped : *file.noProblemFiles), 0)};
  }
  bool input = file.IsStdin();
  OpenedFile opened;
  if (!input) opened = FileList::Open(file, false);
  if (opened.error) return {Say(err, *opened.error, 2)};
  if (opened.skipped) return {Say(err, shown + ": " + *opened.skipped, 0)};
  int fd = input ? STDIN_FILENO : opened.fd.Get();
  platform::FdReader stream(fd, input ? "/dev/stdin" : file.shown);
  // A stream that cannot be read at offsets (a pipe) is held in memory, to be
  // read twice.
  platform::Reader* reader = &stream;
  std::unique_ptr<HeldText> held;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::string text;
    if (std::optional<std::string> error = HeldText::ReadAll(stream, text)) {
      return {Say(err, *error, 2)};
    }
    held = std::make_unique<HeldText>(std::move(text), std::string(stream.Name()));
    reader = held.get();
  }
  Mended needed = Mend(*reader, nullptr, fixes);
  if (needed.failure && !needed.failure->empty()) return {Say(err, *needed.failure, 2)};
  if (needed.failure || !needed.changed) return {};
  std::optional<std::string> outputFailure;
  UnifiedDiff diff(shown, [&](std::string_view hunk) {
    if (!outputFailure) outputFailure = out.Write(forTerminal ? ForTerminal(hunk) : hunk);
  });
  std::optional<std::string> failure = Mend(*reader, &diff, fixes).failure;
  if (!failure) diff.Finish();
  if (outputFailure) return {Say(err, *outputFailure, 2), true};
  if (failure)
    return {Say(err, failure->empty() ? file.shown + " changed since it was read" : *failure, 2)};
  return {1};
}

}  // namespace

// A fix whose mend takes more memory than there is (the lines of a change
// are held whole) fails as a read does.
FixOutcome FixFile(const ListedFile& file, const OpenedFile& opened, const Fixes& fixes) {
  try {
    return MendInPlace(file, opened, fixes);
    // GCOVR_EXCL_START: memory cannot be made to run out at a chosen place
  } catch (const std::bad_alloc&) {
    return {platform::ErrorText("read", file.shown, ENOMEM), {}, false};
  }
  // GCOVR_EXCL_STOP
}

// A diff whose mend takes more memory than there is fails as a read does.
Diffed DiffFile(const ListedFile& file, const std::string& shown, const Fixes& fixes,
                platform::Writer& out, platform::Writer& err, bool forTerminal) {
  try {
    return ShowMends(file, shown, fixes, out, err, forTerminal);
    // GCOVR_EXCL_START: memory cannot be made to run out at a chosen place
  } catch (const std::bad_alloc&) {
    return {Say(err, platform::ErrorText("read", file.shown, ENOMEM), 2)};
  }
  // GCOVR_EXCL_STOP
}

}  // namespace check
