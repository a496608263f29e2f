#pragma once
// The swap helper's built-in self-test ("qxu-swap --selftest"): on
// disposable install folders in a private scratch folder it rebuilds the
// situations the helper's rules are meant for, runs the helper's real
// operations on them (in process, and as child processes of a copy of the
// helper itself) and answers two lists of lines, failures and notes.
//
// Every failure line begins "control: " (an ordinary case that must work did
// not), "decoy: " (a hazard the helper must refuse or notice was not) or
// "NOT MEASURED: " (a case could not be set up: it counts as a failure, so a
// run that could not measure everything never passes). Notes describe the
// machine and never fail the run; among them the cases built on a file of
// mode 000 where this run passes over modes (root that could not set aside
// the capabilities that let it), each "NOT MEASURED: ...".
//
// The frame (SelfTest.cpp) makes the scratch folder, the test installation
// folder ("Applications") and the shared lock folder, runs the scenario
// groups in order (one file each) and, on every way out, removes the scratch
// folder and the lock files the run made and puts the hooks back. The hooks
// live in the self-test's own SwapRun, never in the program's.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/DirectoryHandle.hpp"
#include "Platform/FileLock.hpp"
#include "Platform/Process.hpp"
#include "QXUSwap/Seal.hpp"
#include "QXUSwapHelper/BesideLocks.hpp"
#include "QXUSwapHelper/CommandLine.hpp"
#include "QXUSwapHelper/Folder.hpp"
#include "QXUSwapHelper/Report.hpp"
#include "QXUSwapHelper/SharedLock.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace qx {

struct MarkerState;
struct RecordWrite;

class SelfTest {
public:
    struct Result {
        std::vector<std::string> failures, notes;
    };

    // `program`: the run that was asked for the self-test; the self-test
    // takes its rehearsal switches and its publisher keys, and adds a
    // publisher key of its own, made for this run, for the team cases.
    explicit SelfTest(const SwapRun& program);
    SelfTest(const SelfTest&) = delete;
    SelfTest& operator=(const SelfTest&) = delete;

    Result run();
    // A whole run for `program`, as the program's "--selftest" answers it:
    // (failures, notes).
    static std::pair<std::vector<std::string>, std::vector<std::string>> of(const SwapRun& program);

    // What each scenario group of the last run took, in run order, beside
    // the fixed pauses and the bounded waits that ran their full length in
    // it: what the group cannot be faster than.
    struct GroupTime {
        std::string group;
        double seconds = 0;  // the group's whole time
        double pauses = 0;   // of which fixed pauses and waits that ran out
        double fixtures = 0;  // the time its test trees took to write and seal
    };
    const std::vector<GroupTime>& groupTimes() const { return times_; }

    // A child program's end and output (`capture`, `captureWithin`).
    struct Captured {
        int status = -1;  // -1: it could not be started
        std::string output;
        bool killed = false;  // it ran past its limit and was killed
    };

private:
    // The frame's set-up: false when the run ends at once (its one failure said).
    bool prepare();
    void cleanUp();
    void group(const std::string& name, void (SelfTest::*scenarios)());

    // Scenario groups, in run order.
    void exchangeScenarios();  // in-place exchange and its guards (SelfTestExchange.cpp)
    void lockScenarios();      // lock folder, lock file, gate and lock key (SelfTestLocks.cpp)
    void processScenarios();   // process records and pid waits (SelfTestProcesses.cpp)
    void copyScenarios();      // the helper copy, and a folder a process runs from (SelfTestCopies.cpp)
    void restoreScenarios();   // busy folder and the restore checks (SelfTestRestore.cpp)
    void landingScenarios();   // exchanges, landings and unreadable processes (SelfTestLanding.cpp)
    void recordScenarios();    // the record: modes, owners, unreadable and contradictory (SelfTestRecords.cpp)
    void lockFileScenarios();  // a FIFO probed, lock files replaced before the move (SelfTestLockFiles.cpp)
    void removalScenarios();   // a removal after its folder was replaced (SelfTestRecords.cpp)
    void stagingScenarios();   // staging places, seals, versions, the final name (SelfTestStaging.cpp)
    void nameScenarios();      // the names beside the bundle (SelfTestRecords.cpp)
    void heldLockScenarios();  // unusable and held locks, as children and in process (SelfTestLockFiles.cpp)
    void doubtScenarios();     // the fingerprint, records kept in doubt, writes by descriptor (SelfTestRecords.cpp)
    // The second block: record writes, folder syncs and temporary record
    // files (SelfTestSyncs.cpp), and settling interrupted swaps
    // (SelfTestSettling.cpp), one group per place in the block's run order.
    void recordTempScenario();     // TS: old temporary record files swept, fresh ones kept
    // The install locks (SelfTestInstallLocks.cpp).
    void unusableLockFolderScenarios();  // RR, RR2: the shared lock folder a plain file
    void heldFinalLockScenarios();       // G6, H6: the install lock beside the final name, the destination
    void heldOldLockScenario();          // O6: the install lock beside the destination's ".old" name
    // File modes and a lock let go mid-wait (SelfTestModes.cpp).
    void modeScenarios();          // S1: the mode rule, and the umask grid over two folder modes
    void existingModeScenario();   // S1t: an existing lock and record of this account brought to the mode
    void stickyOwnerScenario();    // S1s: another account's lock in a sticky folder refused
    void releasedLockScenario();   // S5: a lock let go between the exclusive try and the shared probe
    // The install lock and the swap gate along one install (SelfTestGate.cpp).
    void gateTimelineScenario();   // S3: which of the two is held at each step and at the reopen
    void secondInstallScenarios(); // T8: a second install while the first waits at each step
    // Running copies the final scan must see (SelfTestRunningCopies.cpp).
    void extraPassScenario();      // XS: a copy started after the final scan, found on the extra pass
    void runningCopyScenarios();   // the H1 family, in its order: H1a, H1b, H1c, H1t, H1n, H1 L2
    void deletedProgramScenarios();  // H1a, H1b, H1c: deleted programs at an install and its reopen
    void unlinkedNameScenarios();  // H1t, H1n: unlinked sleepers named like the bundle's programs
    void unreadableNameScenario();  // H1 L2: neither path nor kernel name readable, or another's name
    void recordStepCopyScenarios();  // H2, H2r: copies started at the record step of an install, a restore
    void dataVolumeScenarios();          // S7, S7i: not applicable on Linux (two notes)
    void folderSyncScenario();     // FS: a folder sync that fails (EIO, EINVAL), a failed write
    void failedSyncScenarios();    // EIO, EIS: the install after a refused sync, a record stuck on one
    void neverMovedScenario();     // NV: a record whose incoming copy is gone
    void leftRecordScenario();     // CL: a landed swap whose record could not be removed
    void tempSyncScenario();       // TF: the record's temporary file cannot be synced
    void sweepScenario();          // SW: two sweeps through one opened folder
    void renamedFolderScenario();  // S8: a record whose folder was renamed after a cut
    void afterMoveScenarios();     // H4, H4r: a doubt after the move keeps the record
    void postponedRenameScenario();  // H5: the rename to the final name, postponed and completed
    // The third block, in its run order. The files beside a bundle
    // (SelfTestBeside.cpp), the final scan (SelfTestFinalScan.cpp), what
    // counts as a running copy (SelfTestCopyCounts.cpp) and the helper
    // folders and replaced folders (SelfTestHelperFolders.cpp).
    void unremovableRecordScenario();  // H6s: a refused restore whose record cannot be removed
    void groupModeScenarios();     // H7, H7f, H7m, H7r: the folder's group and mode, or why not
    void stickyGateScenario();     // H7s: another account's gate in a sticky folder
    void unopenableLockScenario();  // H9: a lock file this account cannot open
    void postScanStallScenario();  // H8: a copy started in a 6 s stall after the final scan
    void staleAndParkedScenarios();  // R8s, R8p: a process named like the app, before and after the install began
    void endedBeforeNameScenario();  // H2 (round 8): a pid that ends before its kernel name is read
    void gateDuringScanScenarios();  // R8g, R8gr: the gate held during every final scan
    void inScanStallScenarios();   // R8t, R8tr, R8m: stalls inside the final scan and after it
    void renameGateScenario();     // R8r: the gate held across the rename to the final name
    void hintedRenameScenario();   // R8h: with the shared lock a hint, the rename still scans
    void renamedOldBuildScenario();  // R8x: a copy of the old build whose program was renamed
    void unlistableFolderScenarios();  // R8u: program folders that cannot be listed
    void nestedProgramScenarios();  // R8n: programs nested below libexec
    void prefixNameScenarios();    // PREFIX: names sharing a prefix do not count
    void unicodeFormScenario();    // NONORM: either Unicode spelling counts
    void longAndHelperNameScenarios();  // R8i: a helper's name and a long main name
    void refusedRestoreRecordScenarios();  // R8q, R8c: refused restores whose record cannot be removed
    void unreadableListScenarios();  // R8l, R8lr: a process list that cannot be read
    void groupReadBackScenarios();  // GIDREAD, R8rb: a file in another group, a record's mode read back
    void foreignLockOwnerScenario();  // R8own: whose unopenable lock file it is
    void staleHelperFolderScenario();  // the sweep of helper folders
    void ownFolderLockScenario();  // a helper's claim of its own folder
    void parentLinkScenario();     // a parent link retargeted after the checks
    void replacedFolderScenario();  // a folder replaced at its path after the checks

    // Fixtures (SelfTestFixtures.cpp).
    // A test install folder at `path`: share/orlen-player/bundle.json with
    // the identity (and "executable" when one is given, copied into bin/
    // under its own name), and with `sentinel` share/orlen-player/sentinel
    // (the path, the identifier, the build and a fresh UUID). False when it
    // could not be written.
    bool bundle(const std::string& path, const std::string& id, const std::string& v, const std::string& b,
                const std::optional<std::string>& executable = std::nullopt, bool sentinel = false);
    // Seals the install folder with a fresh key (valid, no team).
    bool sign(const std::string& path);
    // Build 1 (version 1.0) of `id` at `dest` and build 2 (2.0) at `staged`,
    // each with the helper copy as its program, both sealed.
    void signedBuilds(const std::string& dest, const std::string& staged, const std::string& id);
    // The in-process install step on two names in APPS, as an install takes
    // its locks (0.5 s at most each kind).
    Outcome swap(const std::string& incoming, const std::string& dest, const std::string& v, const std::string& b,
                 const std::string& id);
    // The restore command on two names in APPS: pid 0, wait 1 s, lock waits 0.5 s.
    Outcome restore(const std::string& old, const std::string& dest, const std::string& id,
                    const std::optional<std::string>& team);
    InstallRequest request(const std::string& staged, const std::string& dest, const std::string& final,
                           const std::string& id) const;
    static std::vector<std::string> installArgs(const std::string& staged, const std::string& dest,
                                                const std::string& id);
    // The install locks beside `names` in APPS (0.5 s), then their shared
    // installation locks, into `held`.
    LockWait lockIt(const std::vector<std::string>& names, HeldLocks& held);
    // Runs `program` with `args` (and `env`, "NAME=VALUE", over this
    // process's environment), its output read from a scratch file; with a
    // limit it is polled every 50 ms and killed (signal 9) at the limit.
    Captured capture(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {});
    Captured captureWithin(double seconds, const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env = {});
    // The file `name` in APPS (created 0600 when missing, never through a
    // link) on a description of its own, locked as `kind` without waiting:
    // the locked file, or nullopt.
    std::optional<orlen::FileLock> holdBeside(const std::string& name, orlen::FileLock::Kind kind);
    // The report's last line, or "".
    std::string last() const;
    // Whether a report line from line `from` on holds every one of `fragments`.
    bool saidSince(std::size_t from, const std::vector<std::string>& fragments) const;
    // A record's state as a failure line prints it: its case, then its
    // reason quoted.
    static std::string printed(const MarkerState& state);
    // A lock wait as a failure line prints it: its case, then its text quoted.
    static std::string printed(const LockWait& wait);
    // A Kind as a failure line prints it: "missing", "realFolder", "other".
    static const char* kindName(Kind k);
    // The temporary record files of `name` in APPS, read afresh, as an array
    // of names prints ("[]" when the folder cannot be listed).
    std::string recordTemps(const std::string& name) const;
    // Plants the temporary record file of `name` in APPS with `suffix`,
    // holding "{", and, when `aged`, both its times two hours back.
    void plantRecordTemp(const std::string& name, const std::string& suffix, bool aged) const;
    // One line per path: the path, its Kind, its identity ("-" when none
    // reads), describe() of its identity, and " sentinel " with the base64
    // of its sentinel file ("-" when none): two bundles never read the same.
    static std::vector<std::string> snapshot(const std::vector<std::string>& paths);
    // A record's JSON as a writer of its own would spell it: "op" "swap",
    // "folder" APPS, and the names and identity texts given.
    std::string recordJSON(const std::string& dest, const std::string& other, const std::string& destID,
                           const std::string& otherID) const;
    // Writes `fields` (string values, "qxu-swap-record" 1 added) as the
    // record beside `name` in APPS, mode 0644.
    void rawRecord(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields);
    // Plants `bytes` as the record beside `name`, installs over it and
    // demands that the install refuses with `reason` said and changes none of
    // `objects` (beside APPS/name) nor the record.
    void keptAsDoubt(const std::string& name, const std::string& label, const std::optional<std::string>& bytes,
                     const std::string& reason, const std::vector<std::string>& objects);
    // Clears a lock path: unlinked, or removed as an empty folder.
    static void unsquat(const std::string& path);
    // A child's result for a failure line: "killed after 5 s", or "exit N: "
    // and the first `n` characters of its output.
    static std::string childResult(const Captured& child, std::size_t n);
    // The environment of an install child: a home of its own in scratch.
    std::vector<std::string> childEnv() const;

    // The third block's fixtures.
    // Build 1 of `name` in APPS and build 2 staged in SCRATCH/QXUpdate-name,
    // both sealed, the helper copy their program (the staged one `stagedExe`
    // when given); the identifier is the name in small letters + ".app".
    struct R8App {
        std::string dest, staged, id;
    };
    R8App r8app(const std::string& name, const std::optional<std::string>& stagedExe = std::nullopt);
    // Whether the swap gate beside `name` in APPS is held: opened anew (never
    // made) and tried exclusively without waiting; a file that does not open
    // reads as free.
    bool gateHeld(const std::string& name);
    // SCRATCH/H7, mode 0775 in the account's first supplementary group
    // (`group`), opened; `foreign` is its second. No folder when it cannot be
    // made so (the groups then 20 and 80, or the account's when it has them).
    struct GroupFolder {
        std::unique_ptr<Folder> folder;
        unsigned group = 20, foreign = 80;
    };
    GroupFolder groupFolder();
    // Whether `outcome` is doubt and the last line names the record of
    // `name` as one that "could not be removed".
    bool doubtNamingRecord(Outcome outcome, const std::string& name) const;
    // Another account's (uid 1) `which` file in SCRATCH/`name`, a sticky
    // folder, must be refused naming its owner and the sticky bit; else
    // `failure` + the take + ")".
    void stickyForeignFile(const std::string& name, BesideLock which, const std::string& failure);
    // A "move" record of `name` in `folder` (the folder's own identity as the other's).
    RecordWrite testRecord(const Folder& folder, const std::string& name, Report* report);
    static std::string printed(const RecordWrite& write);
    // Why `pid` counts as running from `bundle` (the scan's reason for that
    // process among all it finds: another run's processes may come first);
    // nullopt when it does not count.
    std::optional<std::string> runningWhy(const std::string& bundle, int pid);
    // What became of `pid`, for a line that says why a case proves nothing.
    std::string fate(int pid);
    // A helper folder SCRATCH/tmp/`name` holding its program ("x", `programMode`),
    // two hours old when `aged`.
    std::string helperFolder(const std::string& name, bool aged, unsigned programMode);
    // SCRATCH/`name`, a sticky shared folder whose "locks" is a plain file,
    // so that no lock folder can be made in it: its path.
    std::string unusableLockRoot(const std::string& name) const;
    // `value` in octal digits.
    static std::string modeText(unsigned value);

    // Small helpers the scenarios share.
    std::string apps(const std::string& name) const { return appsPath_ + "/" + name; }
    std::string scratch(const std::string& name) const { return scratch_ + "/" + name; }
    // The build an install folder states, or "" when none reads.
    static std::string buildOf(const std::string& path);
    static std::string idOf(const std::string& path);
    void fail(const std::string& line) { result_.failures.push_back(line); }
    void note(const std::string& line) { result_.notes.push_back(line); }
    // A fixed pause of the scenarios (counted for the group's timing).
    void pause(double seconds);
    // A bounded wait that ran its full length, counted as a pause.
    void waited(double seconds) { pauses_ += seconds; }
    // Removes a path and what is below it; failures are ignored.
    static void removePath(const std::string& path);
    // Moves `from` to `to` (one rename, replacing nothing); failures ignored.
    static void movePath(const std::string& from, const std::string& to);
    // The program a child process runs as the application: the helper copy
    // once made, else the running helper's own program file.
    const std::string& helperCopy() const { return helperCopy_.empty() ? program_ : helperCopy_; }
    // A copy of the helper named `name`, started sleeping and unlinked once
    // the kernel names it: its pid, or -1 with why in `why`.
    int unlinkedSleeper(const std::string& name, std::string& why);
    // The helper copy in the sealed install folder `bundlePath` (bin/ and
    // its name), started sleeping 30 s: its pid once it runs, or -1 with why
    // in `why`. An unsealed folder also adds its own NOT MEASURED line.
    int startCopy(const std::string& bundlePath, std::string& why);
    // Whether `pid` still runs: its process record reads, and not as a zombie.
    bool alive(int pid) const;
    // Waits up to 20 s until the child `pid` runs the program `name` (the
    // kernel names it so): true, or false with why in `why` and the child
    // gone and reaped.
    bool runningAs(int pid, const std::string& name, std::string& why);
    // Starts `argv` quietly; its pid or -1.
    static int start(const std::vector<std::string>& argv);
    // Ends a child this run started, and reaps it.
    static void stop(int pid);
    // What the record beside `name` in APPS reads as: its op, the reason of
    // an unreadable or malformed one, or "none".
    std::string recordBox(const std::string& name);

    Seal::KeyPair publisher_;
    SwapRun run_;
    std::string program_;     // the running helper's program file, resolved
    std::string scratch_;     // the scratch folder
    std::string appsPath_;    // scratch + "/Applications"
    std::string helperCopy_;  // scratch + "/qxusw-" + pid, once made
    std::unique_ptr<Folder> apps_;
    std::optional<orlen::DirectoryHandle> lockRoot_;
    // The busy-copy set-up signed S.app.old (the restore checks need it).
    bool restoreCopySigned_ = false;
    // Started as root: the capabilities that pass over file modes, set aside
    // for the run, so the cases built on a file of mode 000 are measured.
    std::optional<orlen::ModeOverridesSetAside> modeOverrides_;
    // Whether a file of mode 000 stays closed to this run (it does for any
    // account but one that passes over modes, and for root once set aside).
    bool modesHold_ = true;
    // Whether the helpers the cases start meet modes too: they do unless
    // this run is root's and setpriv(1), which starts them without the
    // capabilities set aside, cannot be run.
    bool childrenMeetModes_ = true;
    static constexpr const char* kWithoutModeOverrides[] = {
        "/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"};
    // The cases built on a file of mode 000 ask first (`byAChild`: the file
    // is met by a helper the case starts): false, with a note
    // "NOT MEASURED: <what>: ..." that does not fail the run, where it would
    // be passed over.
    bool modesHold(const std::string& what, bool byAChild = false);
    Result result_;
    std::vector<GroupTime> times_;
    double pauses_ = 0;
    double fixtures_ = 0;
};

}  // namespace qx
