#pragma once
// The swap helper's in-process fault hooks. Every field starts inert (no
// callback, off, 0, no value); only the self-test sets them, around one case
// at a time, on its own run. Each operation reads a field at the moment it
// uses it, so a hook may change later hooks of the same operation.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QXUSwap/ProcStart.hpp"
#include "QXUSwapHelper/ProcRecord.hpp"

namespace qx {

struct TestHooks {
    // Called with the name of every pause point, first thing.
    std::function<void(const std::string&)> pause;
    // Called with the opener's arguments in place of starting it.
    std::function<void(const std::vector<std::string>&)> open;
    // Taken as the owner of an existing file beside an install folder.
    std::optional<std::uint32_t> besideOwner;
    // While above 0, a removal of the swap record fails with EPERM (counting down).
    int recordUnlinkFailures = 0;
    // The swap record's temporary file fails its fsync with EIO.
    bool tempSyncFails = false;
    // Called after each failed exclusive probe, before the shared probe.
    std::function<void()> betweenProbes;
    // Called before the extra scan for copies when the shared lock is held.
    std::function<void()> afterFinalScan;
    // Called once the swap gate is held, before the checks that precede a move.
    std::function<void()> beforeMove;
    // Called right after the move call, before the identities are read back.
    std::function<void()> afterMove;
    // The move call is not made; it reads as failed with ENOTSUP.
    bool noExchange = false;
    // Called right before an item in the way is removed.
    std::function<void()> beforeClear;
    // A process record query for this id (never 0) reads as unavailable.
    std::int32_t unreadablePid = 0;
    // Answers a process record query: outer nullopt passes the id on to the
    // kernel; inner nullopt reads as unavailable.
    std::function<std::optional<std::optional<ProcRecord>>(std::int32_t)> procRecord;
    // Reported as the owner of a complete swap record.
    std::optional<std::uint32_t> recordOwner;
    // (shared root, lock root) in place of the machine's.
    std::optional<std::pair<std::string, std::string>> lockFolders;
    // The folder sync after the record's rename reads as failed with this errno.
    std::optional<std::int32_t> folderSyncErrno;
    // The swap record's write reads as failed.
    bool recordWriteFails = false;
    // This process's executable path reads as unavailable in the scan for copies.
    std::int32_t unreadablePathPid = 0;
    // Answers the kernel's short name of a process (outer and inner nullopt as procRecord).
    std::function<std::optional<std::optional<std::string>>(std::int32_t)> kernelName;
    // A new file's fchown to the folder's group reads as failed with EPERM.
    bool fchownFails = false;
    // A needed fchmod reads as failed with EPERM.
    bool fchmodFails = false;
    // A needed fchmod is skipped and reads as succeeded.
    bool fchmodIgnored = false;
    // Called with the path of the written temporary swap record.
    std::function<void(const std::string&)> recordTempMade;
    // A just-created file first takes this group.
    std::optional<std::uint32_t> createdGid;
    // Taken as this helper's own start time.
    std::optional<ProcStart> helperStart;
    // Called with each process id before its kernel name is read.
    std::function<void(std::int32_t)> beforeKernelName;
    // Called with the install folder at the start of a scan for copies.
    std::function<void(const std::string&)> scanning;
    // Taken out and called once the process list of a scan has been read (one shot).
    std::function<void()> inScan;
    // The process list of a scan reads as unreadable.
    bool listFails = false;
    // The stall bound before a move, in place of the run's.
    std::optional<double> stallAfter;
    // The clock the stall bound is measured on (seconds), in place of the
    // raw monotonic one.
    std::function<double()> moveClock;
    // Called with the descriptor of a file beside the install folder after its mode step.
    std::function<void(int)> afterSetMode;
};

}  // namespace qx
