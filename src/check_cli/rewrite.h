#pragma once

// A listed file fixed in place: read, fixed where its findings carry fixes,
// and replaced under its name in its folder; or its fixes shown as a diff.

#include <optional>
#include <string>
#include <vector>

#include "check/rules.h"
#include "check_cli/file_list.h"
#include "platform/io.h"

namespace cli {

// What a file's fix did: its failure, with the file left as it was; or,
// once it is rewritten, what could not be kept of it.
struct FixOutcome {
  std::optional<std::string> failure;
  std::vector<std::string> notes;
  bool rewritten = false;
};

// Fixes the file opened for rewriting in place, where the findings of the
// rules kept carry fixes and the quiz does not refuse it for a fault that no
// fix mends: the fixed text replaces the entry opened, in the folder opened,
// or nothing does.
[[nodiscard]] FixOutcome FixFile(const ListedFile& file, const OpenedFile& opened,
                                 const check::RuleSet& kept);

// What showing a file's fixes did: status 1 where it would change, 0 where
// not or where it is not read (a note says why), 2 where it cannot be read;
// outputFailed where the diff could not be written, which is then told.
struct Diffed {
  int status = 0;
  bool outputFailed = false;
};

// Writes the unified diff of what FixFile would change in the file to out,
// its header naming it shown; failures and notes go to err, one line each.
// Standard input is read whole first, as any stream that cannot be read at
// offsets is. For a terminal, the control characters of the file's lines
// but the tab are written as escapes (\\xHH, \\u0085), to be seen rather
// than obeyed; a diff for patch goes to a pipe or a file, byte for byte.
[[nodiscard]] Diffed DiffFile(const ListedFile& file, const std::string& shown,
                              const check::RuleSet& kept, platform::Writer& out,
                              platform::Writer& err, bool forTerminal);

}  // namespace cli
