#pragma once

// A file rewritten in place, atomically: whoever reads it finds either the
// old text or the whole new one, and a failure at any step leaves the old.

#include <sys/stat.h>
#include <sys/types.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/io.h"

namespace platform {

// What a file was when it was read: it changed since when any of it did.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  struct timespec changed {};
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// Whether this system lets a replacement keep what lies beyond the mode: the
// extended attributes (an access control list among them), and the flags
// that keep a folder's files from being replaced. Where it does not, they
// are neither copied nor looked at.
[[nodiscard]] bool KeepsAttributes();
[[nodiscard]] bool KnowsFolderFlags();

// The state of a file, as fstat gave it.
[[nodiscard]] FileState StateOf(const struct stat& st);

// The outcome of a replacement: the first failure's text, with the file as
// it was and nothing left beside it; or, once it is replaced, what of the
// old file's could not be kept (its owner, say) and whether the replacement
// could not be flushed to the disk.
struct Replaced {
  std::optional<std::string> failure;
  std::vector<std::string> notes;
};

// Replaces the entry name of the open folder folder, the file open as old,
// which was as state says when it was read, with what write writes: into a
// new file beside it, named after it with a part no one can guess, private
// until it is complete; then given the old file's owner and group (or the
// group alone where only that is allowed), its extended attributes (its
// access control list among them) and, after the last write, its mode;
// flushed to the disk, and renamed over the entry once that is found to be
// the old file, unchanged. Only the entry is replaced: a link there is
// replaced, not followed, and nothing outside the folder is written. A file
// that its user may not write to is refused. shown names the file in texts.
// write returns its failure's text, or nullopt.
[[nodiscard]] Replaced ReplaceFile(int folder, const std::string& name, int old,
                                   std::string_view shown, const FileState& state,
                                   const std::function<std::optional<std::string>(Writer&)>& write);

}  // namespace platform
