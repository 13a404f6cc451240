#pragma once

// The program's two settings. Start-up fills them from the command line; after
// that they are only read.

#include <cstdint>
#include <string>

// The default time limit, in seconds.
inline constexpr std::int64_t TimerFlagValue = 30;

// The path of the problem file.
extern std::string file;

// The time limit in whole seconds.
extern std::int64_t TimerSeconds;
