/*
 * Builds a private scratch area, runs the scenario groups one after another against the helper's
 * own operations, and collects their failure and note lines. Control starts in the static of(),
 * which makes a test object and calls run(); that calls prepare() and then passes each scenario
 * method to group(). The groups share one SwapRun, one scratch folder and one result, so hooks are
 * reset between them, while files a scenario leaves behind stay until cleanUp(). prepare() must
 * succeed first, because it opens the folders and finds out whether file modes bind this process
 * and its children.
 */
#include "QXUSwapSelftest/SelfTest.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "Platform/AtomicFile.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Process.hpp"
#include "QXUSwap/LockRoot.hpp"

namespace qx {

namespace {

// The list is taken by value, so the extra key goes into a copy and the calling program's own list
// of publishers stays as it was.
std::vector<Seal::PublicKey> withKey(std::vector<Seal::PublicKey> keys, const Seal::PublicKey& key) {
    keys.push_back(key);
    return keys;
}

// The running program's file, as the kernel names it (a " (deleted)" tail cut).
std::string runningProgram() {
    std::string path = orlen::Process::executablePath().value_or("");
    const std::string deleted = " (deleted)";
    // The size test keeps the subtraction from wrapping on short paths. For example,
    // "/opt/qxu-swap (deleted)" becomes "/opt/qxu-swap", while an empty path from a failed lookup
    // passes through unchanged.
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return realpathOrSelf(path);
}

}  // namespace

// The publisher key pair has to exist before the run that lists its public half. Members are
// initialised in the order the class declares them, so publisher_ must stay declared ahead of
// run_. Of the program's run, only the publisher keys, the rehearsal value and the three fields
// set in the body are carried over.
SelfTest::SelfTest(const SwapRun& program)
    : publisher_(Seal::KeyPair::generate()),
      run_({"--selftest"}, Seal(withKey(program.seal.publisherKeys(), publisher_.publicKey)), program.rehearsal,
           std::nullopt) {
    run_.sharedRoot = program.sharedRoot;
    run_.lockRoot = program.lockRoot;
    run_.stallRescanAfter = program.stallRescanAfter;
}

std::pair<std::vector<std::string>, std::vector<std::string>> SelfTest::of(const SwapRun& program) {
    SelfTest test(program);
    auto result = test.run();
    return {std::move(result.failures), std::move(result.notes)};
}

// The returned result is copied from the member before the local clean-up object is destroyed, so
// a line added during cleanUp() would not reach the caller.
SelfTest::Result SelfTest::run() {
    result_ = {};
    times_.clear();
    // Whatever way the run ends, the frame's clean-up runs.
    struct Finally {
        SelfTest& test;
        ~Finally() { test.cleanUp(); }
    } finally{*this};
    // Root opens a file whatever its mode; without the capabilities that let
    // it, it meets modes as the accounts the helper runs for do.
    if (orlen::Process::effectiveUserID() == 0) modeOverrides_.emplace();
    if (!prepare()) return result_;
    group("exchange", &SelfTest::exchangeScenarios);
    group("locks", &SelfTest::lockScenarios);
    group("processes", &SelfTest::processScenarios);
    group("copies", &SelfTest::copyScenarios);
    group("restore", &SelfTest::restoreScenarios);
    group("landing", &SelfTest::landingScenarios);
    group("records", &SelfTest::recordScenarios);
    group("lockfiles", &SelfTest::lockFileScenarios);
    group("removal", &SelfTest::removalScenarios);
    group("staging", &SelfTest::stagingScenarios);
    group("names", &SelfTest::nameScenarios);
    group("heldlocks", &SelfTest::heldLockScenarios);
    group("doubts", &SelfTest::doubtScenarios);
    // The second block, in its run order.
    group("ts", &SelfTest::recordTempScenario);  // 1
    group("rr", &SelfTest::unusableLockFolderScenarios);  // 2
    group("g6", &SelfTest::heldFinalLockScenarios);  // 3
    group("o6", &SelfTest::heldOldLockScenario);  // 4
    group("fs", &SelfTest::folderSyncScenario);  // 5
    group("s1", &SelfTest::modeScenarios);  // 6
    group("s1t", &SelfTest::existingModeScenario);  // 7
    group("s1s", &SelfTest::stickyOwnerScenario);  // 8
    group("xs", &SelfTest::extraPassScenario);  // 9
    group("s3", &SelfTest::gateTimelineScenario);  // 10
    group("t8", &SelfTest::secondInstallScenarios);  // 11
    group("eio", &SelfTest::failedSyncScenarios);  // 12
    group("nv", &SelfTest::neverMovedScenario);  // 13
    group("cl", &SelfTest::leftRecordScenario);  // 14
    group("tf", &SelfTest::tempSyncScenario);  // 15
    group("s5", &SelfTest::releasedLockScenario);  // 16
    group("sw", &SelfTest::sweepScenario);  // 17
    group("s7", &SelfTest::dataVolumeScenarios);  // 18
    group("s8", &SelfTest::renamedFolderScenario);  // 19
    group("h1", &SelfTest::runningCopyScenarios);  // 20
    group("h2", &SelfTest::recordStepCopyScenarios);  // 21
    group("h4", &SelfTest::afterMoveScenarios);  // 22
    group("h5", &SelfTest::postponedRenameScenario);  // 23
    // The third block, in its run order.
    group("h6s", &SelfTest::unremovableRecordScenario);  // 1
    group("h7", &SelfTest::groupModeScenarios);  // 2
    group("h7s", &SelfTest::stickyGateScenario);  // 3
    group("h9", &SelfTest::unopenableLockScenario);  // 4
    group("h8", &SelfTest::postScanStallScenario);  // 5
    group("r8s", &SelfTest::staleAndParkedScenarios);  // 6, 7
    group("h2b", &SelfTest::endedBeforeNameScenario);  // 8
    group("r8g", &SelfTest::gateDuringScanScenarios);  // 9, 10
    group("r8t", &SelfTest::inScanStallScenarios);  // 11 to 13
    group("r8r", &SelfTest::renameGateScenario);  // 14
    group("r8h", &SelfTest::hintedRenameScenario);  // 15
    group("r8x", &SelfTest::renamedOldBuildScenario);  // 16
    group("r8u", &SelfTest::unlistableFolderScenarios);  // 17
    group("r8n", &SelfTest::nestedProgramScenarios);  // 18
    group("prefix", &SelfTest::prefixNameScenarios);  // 19
    group("nonorm", &SelfTest::unicodeFormScenario);  // 20
    group("r8i", &SelfTest::longAndHelperNameScenarios);  // 21
    group("r8q", &SelfTest::refusedRestoreRecordScenarios);  // 22, 23
    group("r8l", &SelfTest::unreadableListScenarios);  // 24, 25
    group("gidread", &SelfTest::groupReadBackScenarios);  // 26
    group("r8own", &SelfTest::foreignLockOwnerScenario);  // 27
    group("sweep", &SelfTest::staleHelperFolderScenario);  // 28
    group("ownlock", &SelfTest::ownFolderLockScenario);  // 29
    group("hlink", &SelfTest::parentLinkScenario);  // 30
    group("replaced", &SelfTest::replacedFolderScenario);  // 31
    return result_;
}

// Makes what the scenarios stand on, in order of need: scratch folder, installation folder, lock
// folder, then the mode probe. Each early return adds one failure line first, and the caller's
// clean-up takes away whatever was made up to there.
bool SelfTest::prepare() {
    program_ = runningProgram();
    // A folder of this account alone, under a name nobody could have guessed
    // and made first.
    int error = 0;
    const std::string prefix = "qxu-swap-selftest-" + std::to_string(orlen::Process::id()) + "-";
    auto made = orlen::FileSystem::makeTemporaryFolder(prefix, &error);
    if (!made) {
        fail("NOT MEASURED: the scratch folder cannot be made (" + errnoText(error) + ")");
        return false;
    }
    const std::string path = realpathOrSelf(made->string());
    auto st = orlen::FileStatus::ofEntry(path);
    // The mask includes the set-ID and sticky bits, so a folder that inherited set-group-ID and
    // reads 02700 is refused as well as one at 0755.
    if (!st || !st->isFolder() || st->owner != orlen::Process::effectiveUserID() || (st->mode & 07777) != 0700) {
        fail("NOT MEASURED: the scratch folder " + path + " is not a folder of this account with mode 0700");
        return false;
    }
    // Set only once the checks have passed: cleanUp() removes whatever path stands here, so a path
    // that failed them is never deleted recursively.
    scratch_ = path;
    appsPath_ = scratch_ + "/Applications";
    std::error_code ec;
    // The error is not looked at here; if the folder is missing, opening it further down fails and
    // reports it.
    std::filesystem::create_directory(appsPath_, ec);

    auto prepared = LockRoot::prepareLockRoot(run_.sharedFolder(), run_.lockFolder());
    if (!prepared.folder) {
        fail("NOT MEASURED: the lock folder cannot be prepared: " + prepared.refusal.value_or("it cannot be opened"));
        return false;
    }
    lockRoot_ = std::move(prepared.folder);

    apps_ = Folder::open(appsPath_);
    if (!apps_) {
        fail("NOT MEASURED: cannot open " + appsPath_);
        return false;
    }
    // A file of mode 000: whether it stays closed to this run.
    const std::string probe = scratch("mode-probe");
    orlen::AtomicFile::write(probe, "", 0600);
    std::filesystem::permissions(probe, std::filesystem::perms(0), ec);
    modesHold_ = !std::ifstream(probe).is_open();
    if (modeOverrides_) {
        // setpriv(1) without the right to narrow what it starts still starts
        // the program: the file itself says whether it stayed closed.
        childrenMeetModes_ = false;
        std::vector<std::string> args(std::begin(kWithoutModeOverrides) + 1, std::end(kWithoutModeOverrides));
        args.insert(args.end(), {"/usr/bin/test", "-r", probe});
        // The first array element is the program and the rest precede the test command, giving
        // setpriv, its options, "--", then "/usr/bin/test -r" on the probe. Only status 1 means
        // the file was found unreadable: 0 means it could be read, and -1 that nothing started, so
        // both leave the flag false.
        childrenMeetModes_ = capture(kWithoutModeOverrides[0], args).status == 1;
    }
    std::filesystem::remove(probe, ec);
    if (modesHold_ && modeOverrides_)
        note(std::string("started as root: the capabilities that pass over file modes are set aside for the run") +
             (childrenMeetModes_ ? " and the helpers it starts"
                                 : "; the helpers it starts keep them (setpriv could not narrow them)"));
    if (!modesHold_)
        note(std::string("this run passes over file modes (") +
             (modeOverrides_ ? "root, and its capabilities could not be set aside" : "its capabilities") +
             "): the cases built on a file of mode 000 are not measured");
    return true;
}

// Take a root run whose own capabilities were set aside but whose setpriv could not narrow its
// children: a case that opens the file in process goes ahead, while one with byAChild true is
// skipped with a note.
bool SelfTest::modesHold(const std::string& what, bool byAChild) {
    if (modesHold_ && (!byAChild || childrenMeetModes_)) return true;
    note("NOT MEASURED: " + what + ": this run passes over file modes");
    return false;
}

// Open handles and lock files go first and the scratch tree last, since removal needs the path
// that is then cleared. A second call finds everything empty and does no harm.
void SelfTest::cleanUp() {
    apps_.reset();
    for (const auto& path : run_.createdLockFiles) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    run_.createdLockFiles.clear();
    lockRoot_.reset();
    // Root's removal passes over what a case left at mode 000.
    modeOverrides_.reset();
    if (!scratch_.empty()) removePath(scratch_);
    scratch_.clear();
    // group() resets the hooks only when its scenario returns normally; this covers a run left by
    // an exception.
    run_.hooks = TestHooks{};
}

// Both counters restart at zero so that each entry holds its own group's share. The total includes
// them: two pauses of 0.5 s and an exhausted wait of 5 s give 6 s of pauses within the group's
// seconds.
void SelfTest::group(const std::string& name, void (SelfTest::*scenarios)()) {
    pauses_ = 0;
    fixtures_ = 0;
    const auto begun = std::chrono::steady_clock::now();
    (this->*scenarios)();
    // A scenario sets a hook for one operation only; none outlives its group.
    run_.hooks = TestHooks{};
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begun;
    times_.push_back({name, took.count(), pauses_, fixtures_});
}

void SelfTest::pause(double seconds) {
    // Counts the requested length; the sleep itself may last longer, and that excess shows only in
    // the group's total.
    pauses_ += seconds;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace qx
