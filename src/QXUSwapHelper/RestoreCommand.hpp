#pragma once
// The restore command: puts back at the installed path the previous copy a
// cut-off swap left beside it under another name, with one exclusive move,
// under the same install locks, shared-lock hints and swap record rules as an
// install. It never replaces anything at the installed path and never starts
// the application.
#include "QXUSwapHelper/CommandLine.hpp"
#include "QXUSwapHelper/Report.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace qx {

Outcome restoreCommand(SwapRun& run, const RestoreRequest& request, Report& report);

}  // namespace qx
