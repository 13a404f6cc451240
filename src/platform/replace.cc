#include "platform/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <random>
#include <string_view>

#if QUIZ_HAVE_GETRANDOM
#include <sys/random.h>
#endif
#if QUIZ_HAVE_XATTR
#include <sys/xattr.h>
#endif
#if QUIZ_HAVE_FS_FLAGS
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace platform {
namespace {

bool Same(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Why the entry name of folder is no longer the file of state, unchanged;
// nullopt where it is.
std::optional<std::string> Changed(int folder, const std::string& name, std::string_view shown,
                                   const FileState& state) {
  struct stat now {};
  if (fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::string(shown) + " changed since it was read";
    return ErrorText("stat", shown, errno);
  }
  if (S_ISREG(now.st_mode) && now.st_dev == state.device && now.st_ino == state.inode &&
      now.st_size == state.size && Same(now.st_mtim, state.modified) &&
      Same(now.st_ctim, state.changed)) {
    return std::nullopt;
  }
  return std::string(shown) + " changed since it was read";
}

// Bits no one else can foresee, for a name: the system's, or where it has
// none to give, the clock's nanoseconds, the process and where its stack
// lies. The name is made only if it is free, so this is about others not
// taking it first, not about safety.
std::uint64_t Seed() {
  std::uint64_t seed = 0;
#if QUIZ_HAVE_GETRANDOM
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) {
    return seed;
  }
#endif
  timespec now{};
  (void)clock_gettime(CLOCK_REALTIME, &now);  // a clock that fails leaves the rest
  return seed ^ static_cast<std::uint64_t>(now.tv_nsec) ^
         (static_cast<std::uint64_t>(now.tv_sec) << 32) ^
         (static_cast<std::uint64_t>(getpid()) << 16) ^ reinterpret_cast<std::uintptr_t>(&now);
}

// The longest name a folder's entry may have, where the system cannot say.
constexpr std::size_t LongestName = 255;

// A new file in folder, named after name, open for writing and readable by
// its owner alone; removed again unless kept.
class NewFile {
 public:
  NewFile(int folder, const std::string& name, std::string_view shown) : folder(folder) {
    // ".NAME.XXXXXXXXXXXX.tmp", the name cut where the whole would be too
    // long; the part in the middle random, so that no one else in the folder
    // can take it first.
    constexpr std::size_t added = 1 + 1 + 12 + 4;
    long longest = fpathconf(folder, _PC_NAME_MAX);
    std::size_t room = longest > 0 ? static_cast<std::size_t>(longest)  // GCOVR_EXCL_BR_LINE
                                   : LongestName;  // every Linux file system says
    std::string kept = name.substr(0, room > added ? room - added : 0);
    std::mt19937_64 random(Seed());
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    for (int attempt = 0;; ++attempt) {
      std::uint64_t bits = random();
      std::string part;
      for (int i = 0; i < 12; ++i, bits >>= 6) part += letters[bits & 63];
      this->name.assign(".").append(kept).append(".").append(part).append(".tmp");
      shownName.assign(shown.substr(0, shown.rfind('/') + 1)).append(this->name);
      OpenResult made = OpenAt(folder, this->name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                               S_IRUSR | S_IWUSR, "create", shownName);
      if (!made.error) {
        fd = std::move(made.fd);
        return;
      }
      // A hundred random names taken would take someone else in the folder.
      if (made.code != EEXIST || attempt == 100) {  // GCOVR_EXCL_BR_LINE
        error = std::move(made.error);
        this->name.clear();
        return;
      }
    }
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Removes the file again; where it cannot be, what is left and why.
  [[nodiscard]] std::optional<std::string> Remove(std::string_view shown) const {
    if (unlinkat(folder, name.c_str(), 0) == 0) return std::nullopt;
    return "; the new file is left beside it: " + ErrorText("unlink", shown, errno);
  }

  int folder;
  std::string name;       // in the folder
  std::string shownName;  // beside the old one's, as texts name it
  Descriptor fd;
  std::optional<std::string> error;
};

// Why the folder, which may let files be made but not removed or renamed
// (append-only, or immutable), cannot take a replacement; nullopt where it
// can, or cannot say.
std::optional<std::string> FolderRefuses(int folder, std::string_view shown) {
#if QUIZ_HAVE_FS_FLAGS
  int flags = 0;
  // Not every file system keeps the flags.
  if (ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 &&  // GCOVR_EXCL_BR_LINE
      (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) {
    return "rename " + std::string(shown) + ": its folder is " +
           ((flags & FS_IMMUTABLE_FL) != 0 ? "immutable" : "append-only") +
           ", and no file in it can be replaced";
  }
#else
  (void)folder;  // no way to ask here
  (void)shown;
#endif
  return std::nullopt;
}

// Whether the user may write to the entry name of folder: the file says
// so, with its access control list; root may write to anything but a file
// with no write permission for anyone.
bool Writable(int folder, const std::string& name, const FileState& state) {
  if ((state.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  if (faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0) return true;
  return errno != EACCES;  // a file gone meanwhile is found changed later
}

#if QUIZ_HAVE_XATTR
// The names of the extended attributes of fd, or nullopt.
std::optional<std::vector<std::string>> AttributeNames(int fd) {
  for (;;) {
    ssize_t size = flistxattr(fd, nullptr, 0);
    // A file system without attributes (ENOTSUP) is not one the tests run on.
    if (size < 0) {
      return errno == ENOTSUP ? std::optional(std::vector<std::string>())  // GCOVR_EXCL_BR_LINE
                              : std::nullopt;
    }
    std::string list(static_cast<std::size_t>(size), '\0');
    ssize_t got = flistxattr(fd, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // GCOVR_EXCL_BR_LINE: it grew meanwhile
    if (got < 0) return std::nullopt;
    std::vector<std::string> names;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      std::size_t end = list.find('\0', at);
      names.push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return names;
  }
}
#endif

// Gives the new file at to the extended attributes of the old one at from,
// its access control list among them, and takes away any it got from its
// folder that the old one has not; the failure's text.
std::optional<std::string> CopyAttributes(int from, int to, std::string_view shown,
                                          const std::string& newName) {
#if QUIZ_HAVE_XATTR
  std::optional<std::vector<std::string>> names = AttributeNames(from);
  if (!names) return ErrorText("list the extended attributes of", shown, errno);
  std::optional<std::vector<std::string>> inherited = AttributeNames(to);
  if (!inherited) return ErrorText("list the extended attributes of", newName, errno);
  for (const std::string& name : *inherited) {
    if (std::find(names->begin(), names->end(), name) != names->end()) continue;
    if (fremovexattr(to, name.c_str()) != 0) {
      return ErrorText("remove the extended attribute " + name + " of", newName, errno);
    }
  }
  for (const std::string& name : *names) {
    std::string value;
    for (;;) {
      ssize_t size = fgetxattr(from, name.c_str(), nullptr, 0);
      if (size < 0) return ErrorText("read the extended attribute " + name + " of", shown, errno);
      value.resize(static_cast<std::size_t>(size));
      ssize_t got = fgetxattr(from, name.c_str(), value.data(), value.size());
      if (got < 0 && errno == ERANGE) continue;  // GCOVR_EXCL_BR_LINE: it grew meanwhile
      if (got < 0) return ErrorText("read the extended attribute " + name + " of", shown, errno);
      value.resize(static_cast<std::size_t>(got));
      break;
    }
    if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
      return ErrorText("give the extended attribute " + name + " to", newName, errno);
    }
  }
#else
  (void)from;  // the system keeps no attributes beyond the mode
  (void)to;
  (void)shown;
  (void)newName;
#endif
  return std::nullopt;
}

}  // namespace

bool KeepsAttributes() { return QUIZ_HAVE_XATTR; }
bool KnowsFolderFlags() { return QUIZ_HAVE_FS_FLAGS; }

FileState StateOf(const struct stat& st) {
  return {st.st_dev,  st.st_ino,  st.st_size, st.st_mtim,
          st.st_ctim, st.st_mode, st.st_uid,  st.st_gid};
}

namespace {

// Writes the new file, gives it the old one's owner, attributes and mode,
// and renames it over name; the failure's text where a step fails, with the
// new file still there.
Replaced WriteAndRename(int folder, const std::string& name, int old, std::string_view shown,
                        const FileState& state, NewFile& made, const std::string& newName,
                        const std::function<std::optional<std::string>(Writer&)>& write) {
  Replaced result;
  int fd = made.fd.Get();
  FdWriter writer(fd, newName);
  if ((result.failure = write(writer))) return result;
  // The owner and group, then the attributes, then the mode: a change of
  // owner drops the set-user-ID and set-group-ID bits, and so does a write.
  // Only root may give a file away, and a user only to a group of theirs:
  // what is refused is said, and the file is the user's.
  if (fchown(fd, state.owner, state.group) != 0) {
    int err = errno;
    if (fchown(fd, static_cast<uid_t>(-1), state.group) != 0) {
      result.notes.push_back("its group (" + std::to_string(state.group) +
                             ") could not be kept: " + Reason(errno));
    }
    if (state.owner != geteuid()) {
      result.notes.push_back("its owner (user " + std::to_string(state.owner) +
                             ") could not be kept: " + Reason(err) + ": the file is now yours");
    }
  }
  if ((result.failure = CopyAttributes(old, fd, shown, newName))) return result;
  if (fchmod(fd, state.mode & 07777) != 0) {
    result.failure = ErrorText("chmod", newName, errno);
    return result;
  }
  if (fsync(fd) != 0) {
    result.failure = ErrorText("fsync", newName, errno);
    return result;
  }
  if (close(made.fd.Release()) != 0) {
    result.failure = ErrorText("close", newName, errno);
    return result;
  }
  if ((result.failure = Changed(folder, name, shown, state))) return result;
  if (renameat(folder, made.name.c_str(), folder, name.c_str()) != 0) {
    result.failure = ErrorText("rename", newName, errno);
    return result;
  }
  // The rename itself reaches the disk with its folder.
  if (fsync(folder) != 0) {
    result.notes.push_back(ErrorText("fsync the folder of", shown, errno) +
                           ": the file is replaced, but a crash may yet undo that");
  }
  return result;
}

}  // namespace

Replaced ReplaceFile(int folder, const std::string& name, int old, std::string_view shown,
                     const FileState& state,
                     const std::function<std::optional<std::string>(Writer&)>& write) {
  Replaced result;
  if (!Writable(folder, name, state)) {
    result.failure = std::string(shown) + " is read-only: its permissions do not let it be written";
    return result;
  }
  if ((result.failure = FolderRefuses(folder, shown))) return result;
  NewFile made(folder, name, shown);
  if (made.error) {
    result.failure = made.error;
    return result;
  }
  result = WriteAndRename(folder, name, old, shown, state, made, made.shownName, write);
  if (result.failure) {
    made.fd = Descriptor();
    if (std::optional<std::string> left = made.Remove(made.shownName)) *result.failure += *left;
  }
  return result;
}

}  // namespace platform
