/*
 * Turns command-line arguments into a list of files without repeats. Add passes a plain argument
 * straight to Once, but has Walk gather a folder's files first and sorts them, since directory
 * iteration has no set order. Once compares canonical paths and keeps the name given first.
 */
#include "check/file_list.h"

#include <algorithm>
#include <system_error>

namespace check {

void FileList::Add(const std::string& arg) {
  std::error_code error;
  if (arg != "-" && std::filesystem::is_directory(arg, error)) {
    std::filesystem::path root = std::filesystem::canonical(arg, error);
    std::vector<std::string> found;
    // The slash keeps siblings out: with root /a/b/, a link to /a/bc/x.csv fails the prefix test.
    Walk(arg, root.string() + "/", found);
    std::sort(found.begin(), found.end());
    for (const std::string& file : found) Once(file);
    return;
  }
  Once(arg);
}

void FileList::Walk(const std::filesystem::path& folder, const std::string& root,
                    std::vector<std::string>& found) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) {
    found.push_back(folder.string());
    return;
  }
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::directory_entry& entry = *entries;
    if (entry.is_symlink(error)) {
      std::filesystem::path target = std::filesystem::canonical(entry.path(), error);
      if (error || !target.string().starts_with(root) || entry.is_directory(error)) continue;
    } else if (entry.is_directory(error)) {
      Walk(entry.path(), root, found);
      continue;
    }
    if (entry.path().extension() == ".csv") found.push_back(entry.path().string());
  }
  // A failed increment makes the iterator the end one, so the loop stops with its error still set.
  if (error) found.push_back(folder.string());
}

void FileList::Once(const std::string& file) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(file, error);
  // A name that cannot be resolved serves as its own key.
  if (!seen.insert(error ? file : canonical.string()).second) return;
  files.push_back(file);
}

}  // namespace check
