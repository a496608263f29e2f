#pragma once
// The install: the staged copy of an update replaces the installed folder in
// one atomic exchange, recorded before it is made, and the application is
// opened again. In one run it waits for the application to quit, takes the
// install lock beside the folder and tries the shared installation lock,
// settles what a cut-off run left (temporary records, records, ".old"
// copies), refuses a staging that is gone, incomplete or not newer, waits for
// running copies, copies the staging beside the installed folder and checks
// the copy's program and seal, exchanges the two under the swap gate, renames
// to the final name when asked, lets the gate go, removes the previous build
// and the staging, and reopens the application. Whatever step a run is cut
// off at, the next run (or the application's next launch) finds the old
// folder, the new one, or a record that says which move was under way.
#include "QXUSwapHelper/CommandLine.hpp"
#include "QXUSwapHelper/Report.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace qx {

// How long the relaunch waits for the reopened copy, and how often it looks.
inline constexpr double kReopenWaitSeconds = 10;
inline constexpr double kReopenPollSeconds = 0.3;
// Age in seconds past which an empty ".swaplock" folder an old helper left goes.
inline constexpr double kSwapLockStaleAfter = 300;

Outcome installOp(SwapRun& run, const InstallRequest& request, Report& report);

}  // namespace qx
