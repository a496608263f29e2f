#pragma once
// Entries beside an install folder that an install empties or sweeps: a name
// cleared before a copy goes there (what cannot be removed is set aside as
// name + ".stuck." + the helper's pid), and the copies set aside so that an
// earlier run could not remove, swept once they are an hour old.
#include <string>
#include <vector>

#include "QXUSwapHelper/Folder.hpp"
#include "QXUSwapHelper/Report.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace qx {

// The part after which a set-aside copy carries the pid of the helper that set it aside.
inline constexpr const char* kStuckMark = ".stuck.";
// Age in seconds past which a set-aside copy is swept.
inline constexpr double kStuckSweepAfter = 3600;

// Empties the name `name` in `folder`, through its descriptor and never
// following a link: removed, or else renamed aside. True when the name is free.
bool clearOrStop(SwapRun& run, const Folder& folder, const std::string& name, Report& report);

// Removes the copies set aside beside `dest` (".dest.incoming.stuck.<pid>"
// and "dest.old.stuck.<pid>") that this account owns and that were last
// changed more than `olderThan` seconds ago, each through the folder's
// descriptor; says one line for each it tried. The paths removed.
std::vector<std::string> sweepStuckCopies(const Folder& folder, const std::string& dest, double olderThan,
                                          Report& report);

}  // namespace qx
