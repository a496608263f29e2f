// The self-test's groups on the modes of the files beside a bundle and on a
// lock let go mid-wait: the lock, gate, record and temporary record file an
// install makes come out 0640 in a group-writable folder and 0600 otherwise,
// whatever the umask; an existing lock or record of this account is brought
// to that mode; another account's lock in a sticky folder is refused naming
// its owner; and a lock released between the exclusive try and the shared
// probe is taken.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Platform/AtomicFile.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/FileSystem.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/BesideLocks.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

namespace fs = std::filesystem;

constexpr double kModeLockWait = 0.5;

namespace {

// The permission bits of the entry at `path`, not followed: 7777 when unreadable.
unsigned permOf(const std::string& path) {
    auto st = orlen::FileStatus::ofEntry(path);
    return st ? (st->mode & 0777) : 07777;
}

std::string besideFile(const std::string& bundle, const char* suffix) {
    return SwapPaths::recordName(bundle, suffix);
}

// This process's umask for one scope; the previous one is back on every way out.
class UmaskScope {
public:
    explicit UmaskScope(unsigned mask) : previous_(orlen::FileSystem::setUmask(mask)) {}
    ~UmaskScope() { orlen::FileSystem::setUmask(previous_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    unsigned previous_;
};

std::unique_ptr<Folder> modeFolder(const std::string& path, unsigned mode) {
    std::error_code ec;
    fs::create_directory(path, ec);
    fs::permissions(path, fs::perms(mode), ec);
    return Folder::open(path);
}

}  // namespace

std::string SelfTest::printed(const LockWait& wait) {
    const char* name = wait.kind == LockWait::Kind::unavailable     ? "unavailable"
                       : wait.kind == LockWait::Kind::taken         ? "taken"
                       : wait.kind == LockWait::Kind::runningCopies ? "runningCopies"
                                                                    : "anotherSwap";
    return wait.text.empty() ? std::string(name) : std::string(name) + "(\"" + wait.text + "\")";
}

void SelfTest::modeScenarios() {
    note("S1: no second account was created to hold a lock (an access change, outside this lane's scope); the mode "
         "tests stand in for one");
    // The rule itself, on a table of its own.
    for (const auto& [folderMode, want] : {std::pair{0775u, 0640u}, {0755u, 0600u}, {0700u, 0600u}, {01777u, 0640u}}) {
        const unsigned got = BesideLocks::madeMode(folderMode);
        if (got != want)
            fail("decoy: the mode of a lock or record beside a bundle ignores the folder's mode (folder " +
                 modeText(folderMode) + ": " + modeText(got) + ", want " + modeText(want) + ")");
    }
    // The umask grid.
    for (const unsigned mask : {077u, 000u}) {
        for (const unsigned folderMode : {0775u, 0755u}) {
            const std::string path = scratch("S1-" + modeText(mask) + "-" + modeText(folderMode));
            auto folder = modeFolder(path, folderMode);
            if (!folder) {
                fail("NOT MEASURED: could not open " + path);
                continue;
            }
            unsigned tempMode = 07777;
            BesideLocks::Opened lock, gate;
            bool written = false;
            {
                UmaskScope umask(mask);
                run_.hooks.recordTempMade = [&](const std::string& temp) { tempMode = permOf(temp); };
                lock = BesideLocks::openBesideLock(run_, *folder, besideFile("S1", SwapPaths::kLockSuffix));
                gate = BesideLocks::openBesideLock(run_, *folder, besideFile("S1", SwapPaths::kGateSuffix));
                Marker marker;
                marker.op = "move";
                marker.folder = path;
                marker.dest = "S1";
                marker.other = "S1.old";
                marker.otherID = fileID(path, false);
                written = writeMarker(run_, *folder, "S1", marker, nullptr).kind == RecordWrite::Kind::written;
                run_.hooks.recordTempMade = nullptr;
            }
            const bool lockOpened = lock.file.has_value(), gateOpened = gate.file.has_value();
            lock.file.reset();
            gate.file.reset();
            const unsigned want = BesideLocks::madeMode(folderMode);
            const unsigned lockMode = permOf(folder->at(besideFile("S1", SwapPaths::kLockSuffix)));
            const unsigned gateMode = permOf(folder->at(besideFile("S1", SwapPaths::kGateSuffix)));
            const unsigned recordMode = permOf(folder->at(recordFileName("S1")));
            if (!lockOpened || !written || lockMode != want || recordMode != want)
                fail("decoy: a lock or record made under umask " + modeText(mask) + " came out mode " + modeText(lockMode) +
                     " (lock) and " + modeText(recordMode) + " (record) in a folder of mode " + modeText(folderMode) +
                     ", want " + modeText(want) + " " + lock.reason);
            else if (!gateOpened || gateMode != want || tempMode != want)
                fail("decoy: a swap gate or a record's temporary file made under umask " + modeText(mask) +
                     " came out mode " + modeText(gateMode) + " (gate) and " + modeText(tempMode) +
                     " (temporary record) in a folder of mode " + modeText(folderMode) + ", want " + modeText(want) + " " +
                     gate.reason);
        }
    }
}

void SelfTest::existingModeScenario() {
    const std::string path = scratch("S1t");
    std::error_code ec;
    fs::create_directory(path, ec);
    fs::permissions(path, fs::perms(0755), ec);
    const std::string lockPath = path + "/" + besideFile("S1t", SwapPaths::kLockSuffix);
    orlen::AtomicFile::write(lockPath, "", 0644);
    auto folder = Folder::open(path);
    if (!folder) {
        fail("NOT MEASURED: could not open " + path);
        return;
    }
    const unsigned want = BesideLocks::madeMode(0755);
    BesideLocks::openBesideLock(run_, *folder, besideFile("S1t", SwapPaths::kLockSuffix));
    if (const unsigned mode = permOf(lockPath); mode != want)
        fail("decoy: an existing lock this account owns kept mode " + modeText(mode) + " (want " + modeText(want) + ")");

    const std::string recordPath = folder->at(recordFileName("S1t"));
    const auto folderID = fileID(path, false);
    orlen::AtomicFile::write(recordPath,
                             "{\"qxu-swap-record\":1,\"op\":\"move\",\"folder\":\"" + path +
                                 "\",\"dest\":\"S1t\",\"other\":\"S1t.old\",\"dest-id\":\"missing\",\"other-id\":\"" +
                                 (folderID ? folderID->description() : std::string("missing")) + "\"}",
                             0644);
    readMarker(run_, *folder, "S1t");
    if (const unsigned mode = permOf(recordPath); mode != want)
        fail("decoy: an existing record this account owns kept mode " + modeText(mode) + " (want " + modeText(want) + ")");
}

void SelfTest::stickyOwnerScenario() {
    stickyForeignFile("S1s", BesideLock::lock,
                      "decoy: another account's lock in a sticky folder was used instead of refused naming its owner (");
}

void SelfTest::stickyForeignFile(const std::string& name, BesideLock which, const std::string& failure) {
    const std::string path = scratch(name);
    auto folder = modeFolder(path, 01777);
    orlen::AtomicFile::write(path + "/" + besideFile(name, BesideLocks::suffix(which)), "", 0600);
    if (!folder) {
        fail("NOT MEASURED: could not open " + path);
        return;
    }
    run_.hooks.besideOwner = 1;
    HeldLocks held(run_);
    const auto taken = BesideLocks::takeBesideLocks(run_, *folder, {name}, which, kModeLockWait, kModeLockWait, held);
    run_.hooks.besideOwner.reset();
    held.release();
    if (taken.kind != LockWait::Kind::unavailable || taken.text.find("uid 1)") == std::string::npos ||
        taken.text.find("sticky") == std::string::npos)
        fail(failure + printed(taken) + ")");
}

void SelfTest::releasedLockScenario() {
    const std::string name = besideFile("S5", SwapPaths::kLockSuffix);
    auto first = holdBeside(name, orlen::FileLock::Kind::exclusive);
    auto second = orlen::FileLock::openIn(apps_->handle(), name, {.followLinks = false});
    if (!first || !second) {
        fail("NOT MEASURED: could not hold the S5 test lock");
        return;
    }
    run_.hooks.betweenProbes = [this, &first] {
        first->unlock();
        run_.hooks.betweenProbes = nullptr;
    };
    HeldLocks held(run_);
    const auto taken =
        SharedLock::waitExclusive(run_, std::move(*second), apps(name), std::chrono::steady_clock::now(), 0, 5, held);
    run_.hooks.betweenProbes = nullptr;
    if (taken.kind != LockWait::Kind::taken)
        fail("decoy: a lock released between the exclusive try and the shared probe read as held by running copies (" +
             printed(taken) + ")");
    held.release();
}

}  // namespace qx
