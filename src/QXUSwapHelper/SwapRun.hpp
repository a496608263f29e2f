#pragma once
// What one run of the swap helper shares between its steps: the command
// line, the report, the fault hooks, the rehearsal switches, the lock roots
// and the locks held, the seal checker with the publisher keys, and the
// helper's own folder. The program makes one at its start and hands it to
// every operation by reference; the self-test makes its own.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/FileLock.hpp"
#include "QXUSwap/ProcStart.hpp"
#include "QXUSwap/Seal.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/FileID.hpp"
#include "QXUSwapHelper/Report.hpp"
#include "QXUSwapHelper/TestHooks.hpp"

namespace qx {

// Switches of a rehearsal build; all off in the released program.
struct RehearsalSwitches {
    bool build = false;
    bool cut = false;
    bool twoRenames = false;
    std::set<std::string> pauseAt{};
    std::optional<std::string> pauseDir{};
    std::optional<std::string> openTool{};
    std::optional<std::string> openRecord{};
    // Names of faults built into a test build.
    std::vector<std::string> sabotages{};
};

// A lock file this run holds open.
struct HeldLockFile {
    std::string path;
    int fd = -1;
};

// The private folder the helper program runs from ("qxu-swap." + ...), as
// found from the program file the kernel started, at the start of the run.
struct OwnFolder {
    std::string path;    // the folder
    std::string parent;  // the folder that holds it
    std::string name;    // its last part
    FileID id;
    std::string program;  // the program file in it the process runs
};

class SwapRun {
    std::vector<std::string> args_;

public:
    SwapRun(std::vector<std::string> args, Seal seal, RehearsalSwitches rehearsal, std::optional<OwnFolder> ownFolder);

    // The command line without the program name.
    const std::vector<std::string>& args() const { return args_; }
    // The value right after the first occurrence of `key`; nullopt when `key`
    // is missing or is the last argument.
    std::optional<std::string> opt(const std::string& key) const;
    // Whether any argument equals `flag`.
    bool flag(const std::string& flag) const;

    TestHooks hooks;
    const RehearsalSwitches rehearsal;
    std::string sharedRoot = SwapPaths::kSharedRoot;
    std::string lockRoot = SwapPaths::kLockRoot;
    // Shared lock files this process created.
    std::set<std::string> createdLockFiles;
    // Every lock held through a HeldLocks: the install locks and swap gates
    // (`liveLocks`) and the shared installation locks (`liveSharedLocks`).
    std::vector<HeldLockFile> liveLocks, liveSharedLocks;
    // Seconds of stall after which the check before a move rescans.
    double stallRescanAfter = 5;
    // The helper's own program file, held shared for the whole run once claimed.
    std::optional<orlen::FileLock> ownFolderLock;
    const std::optional<OwnFolder> ownFolder;
    const Seal seal;
    // UpdaterLog::kShim for "install", UpdaterLog::kHelper otherwise.
    const std::string role;
    Report report;
    // "--pid" (0 when absent or not a 32-bit number) and its start time.
    std::int32_t targetPID = 0;
    std::optional<ProcStart> targetStart;

    // The shared root and the lock root in use: the hooks' when set.
    std::string sharedFolder() const;
    std::string lockFolder() const;
};

}  // namespace qx
