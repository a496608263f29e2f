#pragma once
// The shared installation lock as the swap helper tries it, and what all of
// the helper's locks share: the holder of the locks one step takes
// (`HeldLocks`), the check that a held lock still names its path, and the
// wait for an exclusive lock within two caps (`waitExclusive`).
//
// Running copies of the application hold the shared installation lock
// shared. For the helper it is a hint only: whatever a try finds becomes one
// line ending "; a hint only, relying on the process checks", and taking it
// never waits, never refuses and never stops an operation.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FileLock.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace qx {

// The state of one shared installation lock after one try.
struct SharedState {
    enum class Kind {
        unusable,       // it cannot be used; `why` says why
        taken,          // this process holds it exclusively
        heldShared,     // shared holders only: a running copy
        heldExclusive,  // another open file description holds it exclusively
        replaced,       // the file at the path is no longer the one opened
    };
    Kind kind = Kind::taken;
    std::string why;

    static SharedState unusable(std::string why) { return {Kind::unusable, std::move(why)}; }
    // The words of the hint line for this state (empty for `taken`).
    std::string hintText() const;
    bool operator==(const SharedState&) const = default;
};

// The result of taking a lock.
struct LockWait {
    enum class Kind {
        unavailable,    // the lock cannot be used at all; `text` names the file and why
        taken,          // this process now holds it
        runningCopies,  // the cap ran out while only shared holders held it
        anotherSwap,    // the cap ran out while another held it exclusively
    };
    Kind kind = Kind::taken;
    std::string text;

    static LockWait unavailable(std::string text) { return {Kind::unavailable, std::move(text)}; }
    bool operator==(const LockWait&) const = default;
};

// The locks one step of an operation takes, held until `release` (run again
// when the holder goes). Every lock is also listed in the run's registries
// while it is held.
class HeldLocks {
public:
    struct SharedEntry {
        std::string path;
        SharedState state;
    };

    explicit HeldLocks(SwapRun& run) : run_(run) {}
    HeldLocks(const HeldLocks&) = delete;
    HeldLocks& operator=(const HeldLocks&) = delete;
    ~HeldLocks() { release(); }

    // Keeps `file`, locked exclusively (an install lock or swap gate), under `path`.
    void add(orlen::FileLock file, const std::string& path);
    // Keeps `file`, a shared installation lock this process took, under `path`.
    void addShared(orlen::FileLock file, const std::string& path);
    // Unlocks and closes every lock held (the exclusive ones first, each in
    // the order taken) and drops them from the registries; `hints` and
    // `shared` stay. Any number of times.
    void release();

    // Whether some shared installation lock tried was held shared.
    bool sharedHolder() const;
    std::vector<int> fds() const;
    std::vector<int> sharedFds() const;

    // One line for every shared installation lock not taken, in lock order.
    std::vector<std::string> hints;
    // Every shared installation lock tried, in lock order.
    std::vector<SharedEntry> shared;

private:
    SwapRun& run_;
    std::vector<orlen::FileLock> held_, heldShared_;
};

struct SharedLock {
    static constexpr const char* kHintEnd = "; a hint only, relying on the process checks";
    // Seconds between two probes of a wait.
    static constexpr std::chrono::milliseconds kPoll{200};

    // The lock file of `bundle` in the run's lock root.
    static std::string lockPath(const SwapRun& run, const std::string& bundle);

    // Tries each distinct shared installation lock of `bundles` once, in
    // ascending order of their paths, noting each outcome in `held`'s
    // `shared` and `hints`; answers `taken` in every case.
    static LockWait takeExclusive(SwapRun& run, const std::vector<std::string>& bundles, HeldLocks& held);

    // Whether `fd` and the entry at `path` (not followed) are the same file.
    static bool lockStillNamed(int fd, const std::string& path);
    // The first path of `registry` whose descriptor no longer names it.
    static std::optional<std::string> replacedLockPath(const std::vector<HeldLockFile>& registry);

    // Takes `file` (open on `path`) exclusively, probing every 0.2 s; the
    // caps are seconds from `start`, the whole wait's beginning, and each
    // cycle's cap is chosen from what its probe saw: `brief` while only
    // shared holders remain, `longCap` while another holds it exclusively.
    // On `taken` the file belongs to `held`; otherwise it is closed.
    static LockWait waitExclusive(SwapRun& run, orlen::FileLock file, const std::string& path,
                                  std::chrono::steady_clock::time_point start, double brief, double longCap,
                                  HeldLocks& held);

    // The "lock-path --probe" line for `bundle`: its shared installation
    // lock tried alone and let go at once.
    static std::string probeLine(SwapRun& run, const std::string& bundle);
};

}  // namespace qx
