#include "check_cli/rewrite.h"

#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "fix/diff.h"
#include "fix/fix.h"
#include "platform/held_text.h"
#include "platform/io.h"
#include "platform/replace.h"
#include "report/escape.h"
#include "utf8/utf8.h"

namespace cli {
namespace {

using fix::Fixed;

// The failure's text of a fix that could not be made.
std::string Failure(const Fixed& fixed, const std::string& shown) {
  if (fixed.outcome == Fixed::Outcome::Refused) return shown + " changed since it was read";
  return fixed.failure;
}

// Fixes the file in place, where it needs fixing and the quiz does not
// refuse it for a fault that no fix mends.
FixOutcome FixInPlace(const ListedFile& file, const OpenedFile& opened,
                      const check::RuleSet& kept) {
  platform::FdReader reader = FileList::ReaderOf(file, opened);
  Fixed needed = fix::WhatFixesDo(reader, kept);
  if (needed.outcome == Fixed::Outcome::Failed) return {needed.failure, {}, false};
  if (needed.outcome != Fixed::Outcome::Changed) return {};
  platform::Replaced replaced = platform::ReplaceFile(
      opened.folder->Get(), opened.name, opened.fd.Get(), file.shown,
      platform::StateOf(opened.state), [&](platform::Writer& out) -> std::optional<std::string> {
        fix::WriterOutput fixed(out);
        Fixed written = fix::FixText(reader, kept, fixed);
        if (written.outcome != Fixed::Outcome::Changed) return Failure(written, file.shown);
        return fixed.Flush();
      });
  bool rewritten = !replaced.failure;
  return {std::move(replaced.failure), std::move(replaced.notes), rewritten};
}

// Says on err why a file's fixes cannot be shown, or why it is not read.
int Say(platform::Writer& err, const std::string& why, int status) {
  // The status tells, if this cannot be written.
  (void)err.Write("quiz-check: " + report::TextName(why) + "\n");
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

Diffed ShowFixes(const ListedFile& file, const std::string& shown, const check::RuleSet& kept,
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
  platform::FdReader stream = FileList::ReaderOf(file, opened);
  // A stream that cannot be read at offsets (a pipe) is held in memory, to be
  // read twice.
  platform::Reader* reader = &stream;
  std::string text;
  std::optional<platform::HeldText> held;
  if (!stream.ReadsAtOffsets()) {
    if (std::optional<std::string> error = platform::HeldText::ReadAll(stream, text)) {
      return {Say(err, *error, 2)};
    }
    reader = &held.emplace(text, std::string(stream.Name()));
  }
  Fixed needed = fix::WhatFixesDo(*reader, kept);
  if (needed.outcome == Fixed::Outcome::Failed) return {Say(err, needed.failure, 2)};
  if (needed.outcome != Fixed::Outcome::Changed) return {};
  std::optional<std::string> outputFailure;
  fix::UnifiedDiff diff(shown, [&](std::string_view hunk) {
    if (!outputFailure) outputFailure = out.Write(forTerminal ? ForTerminal(hunk) : hunk);
  });
  Fixed shownFixes = fix::FixText(*reader, kept, diff);
  if (shownFixes.outcome == Fixed::Outcome::Changed) diff.Finish();
  if (outputFailure) return {Say(err, *outputFailure, 2), true};
  if (shownFixes.outcome != Fixed::Outcome::Changed) {
    return {Say(err, Failure(shownFixes, file.shown), 2)};
  }
  return {1};
}

}  // namespace

// A fix that takes more memory than there is (the lines of a change
// are held whole) fails as a read does.
FixOutcome FixFile(const ListedFile& file, const OpenedFile& opened, const check::RuleSet& kept) {
  try {
    return FixInPlace(file, opened, kept);
    // GCOVR_EXCL_START: memory cannot be made to run out at a chosen place
  } catch (const std::bad_alloc&) {
    return {platform::ErrorText("read", file.shown, ENOMEM), {}, false};
  }
  // GCOVR_EXCL_STOP
}

// A diff that takes more memory than there is fails as a read does.
Diffed DiffFile(const ListedFile& file, const std::string& shown, const check::RuleSet& kept,
                platform::Writer& out, platform::Writer& err, bool forTerminal) {
  try {
    return ShowFixes(file, shown, kept, out, err, forTerminal);
    // GCOVR_EXCL_START: memory cannot be made to run out at a chosen place
  } catch (const std::bad_alloc&) {
    return {Say(err, platform::ErrorText("read", file.shown, ENOMEM), 2)};
  }
  // GCOVR_EXCL_STOP
}

}  // namespace cli
