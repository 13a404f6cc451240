#pragma once

// The files a command line names, each once, a folder standing for the
// problem files beneath it; and each opened once, on what it is when opened.
//
// A folder may belong to someone else, who can rename, replace and link its
// entries while it is checked: what is found beneath a folder is reached
// from the folder's own descriptor, one real folder at a time, so that it is
// never anything outside the folder.

#include <sys/stat.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/io.h"

namespace cli {

// A file to check, as the command line gave it or as a folder's walk found
// it.
struct ListedFile {
  std::string shown;  // its name in reports: as named, or its path beneath a named folder
  // The named folder it was found beneath, and its path there: for a link,
  // its target's. Null for a file named itself.
  std::shared_ptr<platform::Descriptor> root;
  std::string inside;
  // Why it is not read, where the walk found it no regular file (a note), or
  // it holds no problem file (a folder) or could not be read (an error).
  std::optional<std::string> skipped, noProblemFiles, error;
  // For a file named: whether it was a regular file when it was listed.
  bool regular = false;

  // Whether it stands for standard input: "-" named itself.
  [[nodiscard]] bool IsStdin() const { return !root && shown == "-"; }
  // Whether it is a file to open: not standard input, nor one whose
  // listing said all there is (an error, no regular file, no problem file).
  [[nodiscard]] bool IsToOpen() const {
    return !IsStdin() && !error && !skipped && !noProblemFiles;
  }
};

// A listed file opened for reading: for a file found beneath a folder, or
// one named to be rewritten, also the folder that holds it and its name
// there, which is what a rewrite replaces.
struct OpenedFile {
  platform::Descriptor fd;
  std::shared_ptr<const platform::Descriptor> folder;  // null where not held
  std::string name;
  struct stat state {};  // as fstat gave it once opened; zero where it could not
  // It could not be opened (an error's text), or was found no regular file
  // where one was needed (a note's text, for a file found in a folder; for a
  // file named, an error's).
  std::optional<std::string> error, skipped;
};

// The files named, in order, each once: a file as it is named, standard
// input as "-", and for a folder every *.csv beneath it (in any case:
// .CSV too), sorted by path.
class FileList {
 public:
  // Adds a file, "-" or a folder, as named on the command line.
  void Add(const std::string& arg);

  [[nodiscard]] const std::vector<ListedFile>& Files() const { return files; }

  // Opens a listed file other than "-"; for rewriting, a file named is
  // opened through its folder too, after the links of its name are followed.
  [[nodiscard]] static OpenedFile Open(const ListedFile& file, bool forRewriting);
  // The same, the folder of a file found beneath a named folder opened
  // through held, or taken from it where it holds that folder already; held
  // then holds the file's folder, open, for the next file.
  struct HeldFolder {
    const platform::Descriptor* root = nullptr;
    std::string inside;
    std::shared_ptr<const platform::Descriptor> fd;
  };
  [[nodiscard]] static OpenedFile Open(const ListedFile& file, bool forRewriting, HeldFolder& held);
  // Opens the file again, by its name in its folder, once it was rewritten.
  [[nodiscard]] static OpenedFile Reopen(const ListedFile& file, const OpenedFile& opened);
  // The stream of a file opened, or of standard input: the one way either
  // is read.
  [[nodiscard]] static platform::FdReader ReaderOf(const ListedFile& file,
                                                   const OpenedFile& opened);

 private:
  // Lists the problem files of folder, reached at path beneath the named
  // folder: its entries that are *.csv files, and those beneath its
  // folders; links to files that stay beneath the named folder, never a
  // link to a folder.
  using Identity = std::optional<std::pair<dev_t, ino_t>>;
  using Found = std::vector<std::pair<ListedFile, Identity>>;
  // The folders met are walked in turn, or, where later is given, left
  // there (their names in folder, and their paths) for the caller to walk.
  using Later = std::vector<std::pair<std::string, std::string>>;
  void Walk(int folder, const std::string& path, Found& found, Later* later = nullptr) const;
  // Opens the folder name of folder, reached at path, and walks it.
  void WalkInto(int folder, const std::string& name, const std::string& path, Found& found) const;

  // Adds a file unless it was listed before, under any name: the same file
  // is the same device and inode.
  void Once(ListedFile file, const Identity& identity);

  // Of the folder being walked: its descriptor and its path without links.
  std::shared_ptr<platform::Descriptor> root;
  std::string rootPath, shownRoot;
  Found walked;

  std::vector<ListedFile> files;
  std::set<std::pair<dev_t, ino_t>> seen;
  std::set<std::string> seenNames;  // of files with no identity: they cannot be opened
};

}  // namespace cli
