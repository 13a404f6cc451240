#pragma once

// Ending the process: the fatal report and the immediate exit.

#include <ctime>
#include <string>
#include <string_view>

namespace platform {

// Makes the process ready for the quiz: a broken pipe on standard output must
// end the process by its signal, even when the parent left SIGPIPE ignored.
void Init();

// Has each large block of memory (a MiB or more) mapped for itself, and so
// handed back to the system as soon as it is freed rather than kept by the
// allocator for later: for a process that lives long and holds large texts
// a while (the language server). Does nothing where the allocator cannot be
// told.
void HandLargeBlocksBack();

// Ends the process at once with status: no clean-up runs and no other thread
// is waited for.
[[noreturn]] void Exit(int status);

// Throws away what was typed at the terminal on standard input and not yet
// read: once the quiz has ended, the rest of an answer line would otherwise
// reach the shell, which runs it as a command. Does nothing when standard
// input is no terminal, or belongs to another foreground job.
void DiscardTypedInput();

// The fatal report's line: "YYYY/MM/DD HH:MM:SS <message> <err>\n", stamped with
// the given local time.
[[nodiscard]] std::string FatalLine(std::string_view message, std::string_view err,
                                    const std::tm& local);

// Writes the fatal report, stamped with the local time now, to standard error
// in one write and ends the process with status 1. Any thread may call it.
[[noreturn]] void Fatal(std::string_view message, std::string_view err);

}  // namespace platform
