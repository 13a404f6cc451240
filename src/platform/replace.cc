#include "platform/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

bool Same(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the file at path is still the one of state, unchanged.
bool Unchanged(const std::string& path, const FileState& state) {
  struct stat now {};
  return stat(path.c_str(), &now) == 0 && now.st_dev == state.device && now.st_ino == state.inode &&
         now.st_size == state.size && Same(now.st_mtim, state.modified) &&
         Same(now.st_ctim, state.changed);
}

// A new file beside path, named after it, open for writing; removed again
// unless kept.
class NewFile {
 public:
  explicit NewFile(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash + 1);
    std::string base = path.substr(slash + 1);
    // A name no one else uses: the process's own, or the next number free.
    auto seed = static_cast<unsigned long>(getpid());
    for (int attempt = 0;; ++attempt) {
      name.assign(folder).append(".").append(base).append(".");
      name.append(std::to_string(seed + static_cast<unsigned>(attempt))).append(".tmp");
      OpenResult made = CreateNew(name);
      if (!made.error) {
        fd = std::move(made.fd);
        return;
      }
      if (made.code != EEXIST || attempt == 100) {
        error = std::move(made.error);
        name.clear();
        return;
      }
    }
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (!kept && !name.empty()) (void)unlink(name.c_str());  // a leftover is all it can leave
  }

  std::string name;
  Descriptor fd;
  std::optional<std::string> error;
  bool kept = false;
};

}  // namespace

StateResult StateOf(int fd, std::string_view name) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return {{}, ErrorText("stat", name, errno)};
  return {
      {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, st.st_mode, st.st_uid, st.st_gid},
      std::nullopt};
}

std::optional<std::string> ReplaceFile(
    const std::string& path, const FileState& state,
    const std::function<std::optional<std::string>(Writer&)>& write) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return ErrorText("open", path, errno);
  std::string target = resolved.get();
  NewFile made(target);
  if (made.error) return made.error;
  int fd = made.fd.Get();
  // The owner first: a change of owner may drop the set-user-ID bits that
  // the mode then puts back. Only root may give a file away, and a user only
  // to a group of theirs: where that is refused, the file is the user's.
  bool given = fchown(fd, state.owner, state.group) == 0;
  (void)given;
  if (fchmod(fd, state.mode & 07777) != 0) return ErrorText("chmod", made.name, errno);
  FdWriter writer(fd, made.name);
  if (std::optional<std::string> error = write(writer)) return error;
  if (fsync(fd) != 0) return ErrorText("fsync", made.name, errno);
  if (close(made.fd.Release()) != 0) return ErrorText("close", made.name, errno);
  if (!Unchanged(target, state)) return path + " changed since it was read";
  if (rename(made.name.c_str(), target.c_str()) != 0) {
    return ErrorText("rename", made.name, errno);
  }
  made.kept = true;
  // The rename itself reaches the disk with its folder; that the file was
  // replaced stands even where this fails.
  OpenResult folder = OpenForReading(target.substr(0, target.rfind('/') + 1));
  if (!folder.error) (void)fsync(folder.fd.Get());
  return std::nullopt;
}

}  // namespace platform
