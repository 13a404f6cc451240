#include "check_cli/file_list.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/folder.h"
#include "platform/thread.h"

namespace cli {
namespace {

// The path of name in the folder at path, as the user would write it.
std::string Joined(const std::string& path, const std::string& name) {
  if (path.empty()) return name;
  return path.ends_with('/') ? path + name : path + "/" + name;
}

// Whether a name is a problem file's: it ends in .csv, in any case, as a
// spreadsheet on another system may write it.
bool IsProblemFileName(const std::string& name) {
  constexpr std::string_view csv = ".csv";
  if (name.size() <= csv.size()) return false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    char c = name[name.size() - csv.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != csv[i]) return false;
  }
  return true;
}

// The files a thread walking a folder may hold open at once: the folders
// it is in, a few deep, and the copy it lists.
constexpr unsigned WalkDescriptors = 8;

// The path with every link followed, or nullopt.
std::optional<std::string> Resolved(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// What a file named is, and whether it is a regular file, where it can be
// looked at.
std::optional<std::pair<dev_t, ino_t>> IdentityOf(const std::string& path, bool& regular) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  regular = S_ISREG(st.st_mode);
  return std::pair(st.st_dev, st.st_ino);
}

// The entry name of folder opened and judged on what was opened: as a file
// listed must be where it is to be rewritten or was found in a folder,
// regular; where it is not, a note for a file found, an error for one named.
OpenedFile OpenedIn(std::shared_ptr<const platform::Descriptor> folder, std::string name,
                    const ListedFile& file) {
  OpenedFile opened;
  opened.folder = std::move(folder);
  opened.name = std::move(name);
  platform::OpenResult read = platform::OpenEntry(opened.folder->Get(), opened.name, file.shown);
  if (read.error) {
    opened.error = std::move(read.error);
    return opened;
  }
  opened.fd = std::move(read.fd);
  if (fstat(opened.fd.Get(), &opened.state) != 0) {
    opened.error = platform::ErrorText("stat", file.shown, errno);
    return opened;
  }
  if (S_ISREG(opened.state.st_mode)) return opened;
  std::string kind(platform::KindOf(opened.state.st_mode));
  if (file.root) {
    opened.skipped = "not read: it is " + kind + ", not a regular file";
  } else {
    opened.error = "--fix rewrites regular files only, and " + file.shown + " is " + kind;
  }
  return opened;
}

}  // namespace

void FileList::Add(const std::string& arg) {
  struct stat st {};
  if (arg == "-" || stat(arg.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    ListedFile file;
    file.shown = arg;
    Identity identity = arg == "-" ? std::nullopt : IdentityOf(arg, file.regular);
    Once(std::move(file), identity);
    return;
  }
  platform::OpenResult folder = platform::OpenFolder(arg);
  std::optional<std::string> path = Resolved(arg);
  if (folder.error || !path) {
    ListedFile file;
    file.shown = arg;
    file.error = folder.error ? *folder.error : platform::ErrorText("open", arg, errno);
    Once(std::move(file), std::nullopt);
    return;
  }
  root = std::make_shared<platform::Descriptor>(std::move(folder.fd));
  rootPath = *path == "/" ? "/" : *path + "/";
  shownRoot = arg;
  walked.clear();
  // The folders in the named one are walked at once, each on a thread of
  // its own where there are several: a tree of many small files takes
  // longer to list than to check on several processors. Each is opened as
  // it is walked, so that no more are open at once than the threads walk.
  Later folders;
  Walk(root->Get(), "", walked, &folders);
  std::vector<Found> beneath(folders.size());
  unsigned threads = platform::ThreadsWithin(WalkDescriptors);
  if (threads < 2 || folders.size() < 2) threads = 0;
  platform::InOrder(
      folders.size(), threads, 1, folders.size(),
      [&](std::size_t i, unsigned) {
        WalkInto(root->Get(), folders[i].first, folders[i].second, beneath[i]);
      },
      [](std::size_t) {});
  // Sorted by path, the files themselves moved once, from where they were
  // found into the list: a tree of many files would otherwise fill fresh
  // memory with them twice.
  std::vector<std::pair<ListedFile, Identity>*> order;
  std::size_t total = walked.size();
  for (const Found& found : beneath) total += found.size();
  order.reserve(total);
  for (auto& found : walked) order.push_back(&found);
  for (Found& found : beneath) {
    for (auto& file : found) order.push_back(&file);
  }
  std::sort(order.begin(), order.end(),
            [](const auto* a, const auto* b) { return a->first.shown < b->first.shown; });
  if (order.empty()) {
    ListedFile file;
    file.shown = arg;
    file.noProblemFiles = "the folder holds no problem file (*.csv) to check";
    Once(std::move(file), std::nullopt);
  }
  // Room made as a vector grows, for a command line of many folders.
  if (std::size_t needed = files.size() + order.size(); needed > files.capacity()) {
    files.reserve(std::max(needed, 2 * files.capacity()));
  }
  for (auto* found : order) Once(std::move(found->first), found->second);
  root.reset();
}

void FileList::Walk(int folder, const std::string& path, Found& found, Later* later) const {
  std::string shown = Joined(shownRoot, path);
  platform::Entries listed = platform::ListFolder(folder, shown);
  auto failed = [&](std::string name, std::string text) {
    ListedFile file;
    file.shown = std::move(name);
    file.error = std::move(text);
    found.emplace_back(std::move(file), std::nullopt);
  };
  if (listed.error) failed(shown, *listed.error);
  for (const platform::Entry& entry : listed.entries) {
    std::string inside = Joined(path, entry.name);
    if (entry.kind == platform::Entry::Kind::Folder) {
      if (later) {
        later->emplace_back(entry.name, inside);
      } else {
        WalkInto(folder, entry.name, inside, found);
      }
      continue;
    }
    if (!IsProblemFileName(entry.name)) continue;
    ListedFile file;
    file.shown = Joined(shown, entry.name);
    file.root = root;
    Identity identity = std::pair(entry.device, entry.inode);
    if (entry.kind == platform::Entry::Kind::Link) {
      // A link is followed where it leads to a file beneath the folder, and
      // that file is then reached, and named, as any other beneath it: the
      // check, the fix and the diff all speak of the file itself, which
      // patch mends where it would refuse a link.
      std::optional<std::string> target = Resolved(rootPath + inside);
      struct stat st {};
      if (!target || !target->starts_with(rootPath) || stat(target->c_str(), &st) != 0 ||
          S_ISDIR(st.st_mode)) {
        continue;
      }
      file.inside = target->substr(rootPath.size());
      file.shown = Joined(shownRoot, file.inside);
      identity = std::pair(st.st_dev, st.st_ino);
    } else {
      file.inside = inside;
    }
    if (entry.kind == platform::Entry::Kind::Other) {
      file.skipped =
          "not read: it is " + std::string(platform::KindOf(entry.mode)) + ", not a regular file";
      identity = std::nullopt;
    }
    found.emplace_back(std::move(file), identity);
  }
}

void FileList::WalkInto(int folder, const std::string& name, const std::string& path,
                        Found& found) const {
  std::string shown = Joined(shownRoot, path);
  platform::OpenResult next =
      platform::OpenAt(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0, "open", shown);
  if (next.error) {
    ListedFile file;
    file.shown = std::move(shown);
    file.error = std::move(next.error);
    found.emplace_back(std::move(file), std::nullopt);
    return;
  }
  Walk(next.fd.Get(), path, found);
}

void FileList::Once(ListedFile file, const Identity& identity) {
  if (identity ? !seen.insert(*identity).second : !seenNames.insert(file.shown).second) return;
  files.push_back(std::move(file));
}

OpenedFile FileList::Open(const ListedFile& file, bool forRewriting) {
  HeldFolder none;
  return Open(file, forRewriting, none);
}

OpenedFile FileList::Open(const ListedFile& file, bool forRewriting, HeldFolder& held) {
  OpenedFile opened;
  if (file.root) {
    std::size_t slash = file.inside.rfind('/');
    std::string_view folder = slash == std::string::npos
                                  ? std::string_view()
                                  : std::string_view(file.inside).substr(0, slash);
    if (!held.fd || held.root != file.root.get() || held.inside != folder) {
      held = {};
      platform::OpenResult reached = platform::OpenBeneath(file.root->Get(), folder, file.shown);
      if (reached.error) {
        opened.error = std::move(reached.error);
        return opened;
      }
      held = {file.root.get(), std::string(folder),
              std::make_shared<const platform::Descriptor>(std::move(reached.fd))};
    }
    return OpenedIn(held.fd, file.inside.substr(slash + 1), file);
  }
  if (!forRewriting) {
    platform::OpenResult read = platform::OpenForReading(file.shown);
    if (read.error) {
      opened.error = std::move(read.error);
      return opened;
    }
    opened.fd = std::move(read.fd);
    // Looked at once, for all that its reading asks; where that fails, each
    // question asks again.
    if (fstat(opened.fd.Get(), &opened.state) != 0) opened.state = {};
    return opened;
  }
  // A file named to be rewritten: what its name leads to, once.
  std::optional<std::string> path = Resolved(file.shown);
  if (!path) {
    opened.error = platform::ErrorText("open", file.shown, errno);
    return opened;
  }
  std::size_t slash = path->rfind('/');
  platform::OpenResult folder = platform::OpenFolder(slash == 0 ? "/" : path->substr(0, slash));
  if (folder.error) {
    opened.error = std::move(folder.error);
    return opened;
  }
  return OpenedIn(std::make_shared<const platform::Descriptor>(std::move(folder.fd)),
                  path->substr(slash + 1), file);
}

OpenedFile FileList::Reopen(const ListedFile& file, const OpenedFile& opened) {
  return OpenedIn(opened.folder, opened.name, file);
}

platform::FdReader FileList::ReaderOf(const ListedFile& file, const OpenedFile& opened) {
  if (file.IsStdin()) return {STDIN_FILENO, "/dev/stdin"};
  // Looked at once opened, it is not looked at again.
  if (opened.state.st_mode != 0) return {opened.fd.Get(), file.shown, opened.state};
  return {opened.fd.Get(), file.shown};
}

}  // namespace cli
