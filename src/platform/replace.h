#pragma once

// A file rewritten in place, atomically: whoever reads it finds either the
// old text or the whole new one, and a failure at any step leaves the old.

#include <sys/types.h>
#include <functional>
#include <optional>
#include <string>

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

// The state of the open file fd; the failure's text ("stat <name>: ...")
// when it cannot be had.
struct StateResult {
  FileState state;
  std::optional<std::string> error;
};
[[nodiscard]] StateResult StateOf(int fd, std::string_view name);

// Replaces the file at path (a symbolic link's target, for a link), which
// was as state says when it was read, with what write writes: into a new
// file beside it (".NAME.PID.tmp", or the first number after the process ID
// that is free), with the old one's permissions and, where the system
// allows, its owner; flushed to the disk, and renamed over the old one once
// that is found unchanged. write returns its failure's text, or nullopt.
// Returns the text of the first failure, with the file as it was and
// nothing left beside it; nullopt once the file is replaced.
[[nodiscard]] std::optional<std::string> ReplaceFile(
    const std::string& path, const FileState& state,
    const std::function<std::optional<std::string>(Writer&)>& write);

}  // namespace platform
