#pragma once
// The install lock and the swap gate beside an install folder: small files in
// the folder that holds it, "." + its name + ".qxu-lock" (held exclusively by
// an install or restore for its whole run) and + ".qxu-gate" (held
// exclusively around the moves; a starting copy holds it shared). Unlike the
// shared installation lock these are binding: an operation that cannot take
// them stands down.
//
// Every file beside an install folder (the swap record too) follows the
// folder's rule: a regular file; mode 0640 when the folder is group-writable
// and the file is in the folder's group, else 0600; a file this helper makes
// gets exactly that (and the folder's group when this account may set it);
// an existing file of this account is only tightened; another account's file
// is left alone, and refused where the sticky bit keeps this account from
// replacing it.
#include <optional>
#include <string>
#include <vector>

#include "Platform/FileLock.hpp"
#include "QXUSwapHelper/Folder.hpp"
#include "QXUSwapHelper/SharedLock.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace qx {

// Which of the two lock files a take is about.
enum class BesideLock { lock, gate };

struct BesideLocks {
    static const char* suffix(BesideLock which);
    // "install lock" or "swap gate".
    static const char* words(BesideLock which);
    // The mode a file beside an install folder is made with in a folder of
    // mode `folderMode`: 0640 when the folder is group-writable, else 0600.
    static unsigned madeMode(unsigned folderMode);

    struct Opened {
        std::optional<orlen::FileLock> file;
        std::string reason;  // why there is no file
    };
    // Opens the file `name` in `folder`, creating it when missing, never
    // through a link and never waiting on a FIFO, and brings it to the
    // folder's rule.
    static Opened openBesideLock(SwapRun& run, const Folder& folder, const std::string& name);
    // Brings the file open as `descriptor` in `folder` to the folder's rule;
    // nullopt when it holds, else the reason. `created`: this helper has just
    // made it.
    static std::optional<std::string> settleBesideFile(SwapRun& run, const Folder& folder, int descriptor,
                                                       bool created);

    // Takes `which` beside every install folder named in `names` (each name
    // once, in ascending order, all against one start time) into `held`.
    // Locks taken before a failing name stay in `held`.
    static LockWait takeBesideLocks(SwapRun& run, const Folder& folder, const std::vector<std::string>& names,
                                    BesideLock which, double brief, double longCap, HeldLocks& held);

    // The refusal for the install lock and for the swap gate beside `bundle`;
    // nullopt for `taken`.
    static std::optional<std::string> sideLockRefusal(const LockWait& wait, const std::string& bundle);
    static std::optional<std::string> gateRefusal(const LockWait& wait, const std::string& bundle);
};

}  // namespace qx
