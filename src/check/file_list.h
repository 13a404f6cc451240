#pragma once

// The files a command line names, each once, a folder standing for the
// problem files beneath it.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace check {

// The files named, in order, each once: a file as it is named, standard
// input as "-", and for a folder every *.csv beneath it, sorted by path.
class FileList {
 public:
  // Adds a file, "-" or a folder, as named on the command line.
  void Add(const std::string& arg);

  [[nodiscard]] const std::vector<std::string>& Files() const { return files; }

 private:
  // The problem files beneath folder, through no symbolic link to a folder,
  // and through a link to a file only where it stays inside root. A folder
  // that cannot be read is named itself: opening it says why.
  static void Walk(const std::filesystem::path& folder, const std::string& root,
                   std::vector<std::string>& found);

  // Adds a file unless it was named before, under any name.
  void Once(const std::string& file);

  std::vector<std::string> files;
  std::set<std::string> seen;
};

}  // namespace check
