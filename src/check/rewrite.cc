#include "check/rewrite.h"

#include <cerrno>
#include <new>
#include <utility>

#include "platform/io.h"
#include "platform/replace.h"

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

}  // namespace

// A fix whose mend takes more memory than there is (the lines of a change
// are held whole) fails as a read does.
FixOutcome FixFile(const ListedFile& file, const OpenedFile& opened, const Fixes& fixes) {
  try {
    return MendInPlace(file, opened, fixes);
  } catch (const std::bad_alloc&) {
    return {platform::ErrorText("read", file.shown, ENOMEM), {}, false};
  }
}

}  // namespace check
