#pragma once

// A listed file mended in place: read, mended where it has one right mend,
// and replaced under its name in its folder.

#include <optional>
#include <string>
#include <vector>

#include "check/file_list.h"
#include "check/fix.h"

namespace check {

// What a file's fix did: its failure, with the file left as it was; or,
// once it is rewritten, what could not be kept of it.
struct FixOutcome {
  std::optional<std::string> failure;
  std::vector<std::string> notes;
  bool rewritten = false;
};

// Mends the file opened for rewriting in place, where it needs mending and
// the quiz does not refuse it for a fault that no fix mends: the mended text
// replaces the entry opened, in the folder opened, or nothing does.
[[nodiscard]] FixOutcome FixFile(const ListedFile& file, const OpenedFile& opened,
                                 const Fixes& fixes);

}  // namespace check
