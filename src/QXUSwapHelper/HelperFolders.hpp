#pragma once
// The helper's private folders ("qxu-swap." + the application's key + "." +
// six characters mkdtemp made unique, holding the program as "qxu-swap"). A
// running helper claims its own folder by holding its program file shared for
// the whole run; a sweep removes a sibling folder of the same application
// only while it holds that folder's program exclusively, so a folder whose
// program anyone holds is in use. Neither waits, stops a command or logs.
#include <optional>
#include <string>
#include <vector>

#include "Platform/FileStatus.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace qx {

struct HelperFolders {
    // The program file's name inside a helper folder.
    static constexpr const char* kProgramName = "qxu-swap";
    // Age in seconds past which an unclaimed sibling is swept.
    static constexpr double kStaleAfter = 3600;

    // Claims the run's own folder (found from the program file the kernel
    // started): its program, opened through the folder's descriptor and still
    // the file this process runs, held shared in `run.ownFolderLock`. The
    // folder's path, or nullopt when there is none or it cannot be claimed.
    static std::optional<std::string> holdOwnFolder(SwapRun& run);
    // The same claim for a program file other than this process's own: the
    // file at the folder's program name must be `running` (the self-test's
    // stand-in helpers, whose programs it does not run).
    static std::optional<std::string> holdOwnFolder(SwapRun& run, const std::optional<orlen::FileStatus>& running);

    // Removes the sibling folders of `own` that belong to the same
    // application (as long as its name, beginning with its name without the
    // last six characters), are real folders of this account, last modified
    // more than `olderThan` seconds ago, and whose program opens (never
    // through a link) and can be held exclusively. Removal goes through
    // descriptors and never follows a link. The paths removed, in order.
    static std::vector<std::string> sweepStaleHelperFolders(const std::string& own, double olderThan);
};

}  // namespace qx
