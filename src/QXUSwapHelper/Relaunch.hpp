#pragma once
// How the swap helper starts other programs, and how it opens the
// application again after an install: through the opener the application's
// own relaunch uses (QXUSwap/Opener).
#include <optional>
#include <string>
#include <vector>

#include "QXUSwapHelper/CommandLine.hpp"
#include "QXUSwapHelper/Report.hpp"

namespace qx {

class SwapRun;

// The longest a started program may run while the install lock is held: the
// copy of a staged tree, and every other tool.
inline constexpr double kCopyLimitSeconds = 600;
inline constexpr double kToolLimitSeconds = 30;

// Runs `path` with `args` (its standard output and error discarded; its
// input and environment the helper's own) and waits for it at most
// `limitSeconds`: its exit status (128 + the signal that ended it); -1 when it
// could not be started. One still running at the limit is killed (SIGKILL)
// and answers 137.
int spawn(const std::string& path, const std::vector<std::string>& args, double limitSeconds = kToolLimitSeconds);

// The opener's arguments that reopen the install folder `path`; nothing for `none`.
std::vector<std::string> openArguments(Relaunch mode, const std::string& path);

// Opens with `args`: the hook `open` when set (answers true: nothing
// started); the rehearsal's record when it has one (true unless it also
// names a program to start); else the opener, whose status is not looked at
// (false).
bool runOpen(const std::vector<std::string>& args, Report& report, const SwapRun& run);

}  // namespace qx
