#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform {

OpenResult OpenFolder(const std::string& path) {
  return OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY, 0, "open", path);
}

OpenResult OpenBeneath(int folder, std::string_view relative, std::string_view shown) {
  OpenResult at;
  int from = folder;
  while (!relative.empty()) {
    std::size_t slash = relative.find('/');
    std::string name(relative.substr(0, slash));
    relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
    if (name.empty() || name == ".") continue;
    // ".." would climb out, and a link may lead anywhere: neither is a step
    // down.
    if (name == "..") return {Descriptor(), ErrorText("open", shown, ELOOP), ELOOP};
    at = OpenAt(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0, "open", shown);
    if (at.error) return at;
    from = at.fd.Get();
  }
  // No step down: a descriptor of folder itself, for the caller to own.
  if (from == folder) return OpenAt(folder, ".", O_RDONLY | O_DIRECTORY, 0, "open", shown);
  return at;
}

OpenResult OpenEntry(int folder, const std::string& name, std::string_view shown) {
  // Non-blocking it stays: a regular file's reads never wait, so that
  // changes nothing for the one kind of file read from here.
  return OpenAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, "open", shown);
}

Entries ListFolder(int folder, std::string_view shown) {
  Entries listed;
  // The stream owns the descriptor it reads: a copy of the folder's.
  OpenResult copy = OpenAt(folder, ".", O_RDONLY | O_DIRECTORY, 0, "read", shown);
  if (copy.error) return {{}, std::move(copy.error)};
  DIR* stream = fdopendir(copy.fd.Get());
  if (stream == nullptr) return {{}, ErrorText("read", shown, errno)};
  (void)copy.fd.Release();
#if QUIZ_HAVE_DIRENT_TYPE
  // Where the folder says what an entry is, it is not looked up again: a
  // folder of thousands of files would take a lookup of each by name. Its
  // files are on the folder's device; a folder beneath it may not be.
  struct stat self {};
  bool typed = fstat(folder, &self) == 0;
#endif
  for (;;) {
    errno = 0;
    const dirent* d = readdir(stream);
    if (d == nullptr) {
      // A folder that cannot be read on is one on a failing disk.
      if (errno != 0) listed.error = ErrorText("read", shown, errno);  // GCOVR_EXCL_BR_LINE
      break;
    }
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    Entry entry;
    entry.name = d->d_name;
    struct stat st {};
#if QUIZ_HAVE_DIRENT_TYPE
    if (typed && d->d_type != DT_UNKNOWN && d->d_type != DT_DIR) {
      st.st_dev = self.st_dev;
      st.st_ino = d->d_ino;
      st.st_mode = static_cast<mode_t>(DTTOIF(d->d_type));
    }
    // An entry gone since the folder was read is no entry.
    if (st.st_mode == 0 && fstatat(folder, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
#else
    // An entry gone since the folder was read is no entry.
    if (fstatat(folder, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
#endif
    entry.device = st.st_dev;
    entry.inode = st.st_ino;
    entry.mode = st.st_mode;
    if (S_ISREG(st.st_mode)) {
      entry.kind = Entry::Kind::File;
    } else if (S_ISDIR(st.st_mode)) {
      entry.kind = Entry::Kind::Folder;
    } else if (S_ISLNK(st.st_mode)) {
      entry.kind = Entry::Kind::Link;
    }
    listed.entries.push_back(std::move(entry));
  }
  (void)closedir(stream);  // read from only: nothing can be lost
  return listed;
}

bool NamesOtherThanFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

std::string_view KindOf(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a file of an unknown kind";
}

}  // namespace platform
