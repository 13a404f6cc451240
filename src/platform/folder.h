#pragma once

// Folders held open and the files in them reached by name from there: a
// folder that others can write to may change its entries at any moment, so
// a file is opened once, judged on what was opened, and never reached
// through a symbolic link that was not followed on purpose.

#include <sys/stat.h>
#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io.h"

namespace platform {

// Opens the folder at path, following links (a folder named by the user).
[[nodiscard]] OpenResult OpenFolder(const std::string& path);

// Opens the folder at relative (names separated by '/', "" for folder
// itself) beneath folder, one name at a time, each a folder itself and none
// a symbolic link: whatever happens to the names meanwhile, the folder opened
// lies beneath folder. shown names the path in the error's text.
[[nodiscard]] OpenResult OpenBeneath(int folder, std::string_view relative, std::string_view shown);

// Opens the entry name of folder for reading, not through a symbolic link
// and without waiting for a writer where it is a FIFO: non-blocking, which
// only a regular file's reads may be. shown names it in the error's text.
[[nodiscard]] OpenResult OpenEntry(int folder, const std::string& name, std::string_view shown);

// An entry of a folder, as it was when the folder was read.
struct Entry {
  enum class Kind { File, Folder, Link, Other };
  std::string name;
  Kind kind = Kind::Other;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;  // its type, for an Other
};

// The entries of the open folder, but "." and "..", in no order; the
// failure's text ("read <shown>: ...") when it cannot be read to its end.
struct Entries {
  std::vector<Entry> entries;
  std::optional<std::string> error;
};
[[nodiscard]] Entries ListFolder(int folder, std::string_view shown);

// What a file of type mode is, in words ("a FIFO", "a character device").
[[nodiscard]] std::string_view KindOf(mode_t mode);

// Whether path names something other than a regular file, links followed:
// false where it is one, or cannot be looked at (opening it will say why).
[[nodiscard]] bool NamesOtherThanFile(const std::string& path);

}  // namespace platform
