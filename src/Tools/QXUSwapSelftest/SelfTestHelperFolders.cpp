// The self-test's last scenarios: the sweep of helper folders (only a stale
// sibling of the same application whose program nobody holds goes), the
// claim of a helper's own folder (none while its program is held
// exclusively), and a move whose folder was retargeted through a parent link
// or replaced at its path after the checks (it stays in, or refuses for, the
// folder that was checked).
#include <ctime>
#include <filesystem>
#include <system_error>

#include "Platform/AtomicFile.hpp"
#include "Platform/FileLock.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/FileTimes.hpp"
#include "QXUSwapHelper/BesideLocks.hpp"
#include "QXUSwapHelper/HelperFolders.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapMain.hpp"
#include "QXUSwapHelper/SwapMoves.hpp"

namespace qx {

namespace fs = std::filesystem;

namespace {

// In seconds. It has to exceed HelperFolders::kStaleAfter, or the aged folders would count as
// fresh and the sweep would leave them.
constexpr std::int64_t kTwoHours = 7200;

}  // namespace

// Makes a folder with a one-letter file as its program, which is never run. The age is set last
// because writing the program into the folder renews the folder's modification time.
std::string SelfTest::helperFolder(const std::string& name, bool aged, unsigned programMode) {
    const std::string folder = scratch("tmp/" + name), program = folder + "/" + HelperFolders::kProgramName;
    std::error_code ec;
    fs::create_directories(folder, ec);
    orlen::AtomicFile::write(program, "x", 0644);
    fs::permissions(program, fs::perms(programMode), ec);
    if (aged) orlen::FileTimes::setBoth(folder, static_cast<std::int64_t>(std::time(nullptr)) - kTwoHours);
    return folder;
}

// Only BBBBBB has all that the sweep asks for. Each of the others differs from it in one point
// that must save it: CCCCCC is held, DDDDDD is fresh, EEEEEE belongs to another application and
// FFFFFF has a program of mode 0. AAAAAA is the sweeping helper's own.
void SelfTest::staleHelperFolderScenario() {
    const std::string own = helperFolder("qxu-swap.test-app.AAAAAA", false, 0644);
    const std::string stale = helperFolder("qxu-swap.test-app.BBBBBB", true, 0644);
    const std::string running = helperFolder("qxu-swap.test-app.CCCCCC", true, 0644);
    const std::string fresh = helperFolder("qxu-swap.test-app.DDDDDD", false, 0644);
    const std::string another = helperFolder("qxu-swap.another-app.EEEEEE", true, 0644);
    const std::string unopenable = helperFolder("qxu-swap.test-app.FFFFFF", true, 0);
    // The helper still running from CCCCCC holds its program shared.
    auto held = orlen::FileLock::open(running + "/" + HelperFolders::kProgramName, {});
    if (held) held->tryLock(orlen::FileLock::Kind::shared);
    HelperFolders::sweepStaleHelperFolders(own, HelperFolders::kStaleAfter);
    if (kind(stale) != Kind::missing) fail("decoy: a stale helper folder from an earlier run was left behind");
    if (kind(running) == Kind::missing) fail("decoy: the folder of a helper still running was removed");
    if (kind(fresh) == Kind::missing || kind(another) == Kind::missing || kind(own) == Kind::missing)
        fail("decoy: a fresh folder, another app's folder or its own was removed");
    // A process that passes over modes, as root does, could open the program despite mode 0, so
    // this check counts only where modes hold.
    if (modesHold("a helper folder whose executable cannot be opened") && kind(unopenable) == Kind::missing)
        fail("decoy: a helper folder whose executable could not be opened was removed");
    std::error_code ec;
    fs::permissions(unopenable + "/" + HelperFolders::kProgramName, fs::perms(0644), ec);
    held.reset();
}

// Asks twice for the same folder with the same helper and status; only the lock held from outside
// changes between the two, so the differing answers are due to it.
void SelfTest::ownFolderLockScenario() {
    const std::string folder = helperFolder("qxu-swap.test-app.GGGGGG", false, 0644);
    const std::string program = folder + "/" + HelperFolders::kProgramName;
    auto held = orlen::FileLock::open(program, {});
    if (!held || held->tryLock(orlen::FileLock::Kind::exclusive) != 0) {
        fail("NOT MEASURED: could not hold the test helper's executable");
        return;
    }
    // A helper started from that folder, its program this file.
    SwapRun helper({}, run_.seal, {}, SwapMain::ownFolder(program));
    const auto status = orlen::FileStatus::of(program);
    if (HelperFolders::holdOwnFolder(helper, status))
        fail("decoy: a helper that could not take its own folder's lock still claimed the folder");
    // Drops whatever the first attempt left in the helper, so the second one starts without a lock
    // of its own.
    helper.ownFolderLock.reset();
    held->unlock();
    if (HelperFolders::holdOwnFolder(helper, status) != folder)
        fail("control: a helper whose own lock was free did not claim its folder");
    helper.ownFolderLock.reset();
}

// The builds show where the move went: APPS holds 1 with 2 incoming, the other folder 1 with 9
// incoming. Staying in the checked folder gives 2 in APPS and leaves 1 elsewhere; following the
// retargeted link would touch the other pair.
void SelfTest::parentLinkScenario() {
    const std::string elsewhere = scratch("Elsewhere"), link = scratch("HLink");
    bundle(elsewhere + "/H", "h.app", "1.0", "1");
    bundle(elsewhere + "/.H.incoming", "h.app", "9.0", "9");
    bundle(apps("H"), "h.app", "1.0", "1");
    bundle(apps(".H.incoming"), "h.app", "2.0", "2");
    std::error_code ec;
    fs::create_directory_symlink(appsPath_, link, ec);
    auto folder = Folder::open(appsPath_, link);
    if (ec || !folder) {
        fail("NOT MEASURED: could not open the test folder through its link");
        return;
    }
    HeldLocks locks(run_);
    BesideLocks::takeBesideLocks(run_, *folder, {"H"}, BesideLock::lock, 0.5, 0.5, locks);
    SharedLock::takeExclusive(run_, {link + "/H"}, locks);
    run_.hooks.beforeMove = [&] {
        std::error_code ignored;
        // Removes the link itself, not the folder it points to; a new link of the same name then
        // leads elsewhere.
        fs::remove(link, ignored);
        fs::create_directory_symlink(elsewhere, link, ignored);
    };
    MoveContext ctx;
    ctx.brief = 20;
    ctx.longCap = 60;
    const auto result =
        swapOpDetailed(run_, *folder, ".H.incoming", "H", BundleInfo{"h.app", "2.0", "2"}, ctx, run_.report);
    run_.hooks.beforeMove = nullptr;
    locks.release();
    if (result.outcome != Outcome::done || buildOf(apps("H")) != "2" || buildOf(elsewhere + "/H") != "1")
        fail(std::string("decoy: a parent link retargeted after the checks sent the move to another folder (") +
             caseName(result.outcome) + ", " + last() + ")");
}

// Needs parentLinkScenario() to have run first: the H expected in the moved folder is the build 2
// which that scenario put there. A refused swap must leave it so, with build 3 still waiting.
void SelfTest::replacedFolderScenario() {
    const std::string moved = scratch("Applications-moved");
    bundle(apps(".H.incoming"), "h.app", "3.0", "3");
    run_.hooks.beforeMove = [&] {
        // The opened folder keeps its identity under the new name, while its old path now leads to
        // a new, empty folder.
        movePath(appsPath_, moved);
        std::error_code ignored;
        fs::create_directory(appsPath_, ignored);
    };
    const Outcome outcome = swap(".H.incoming", "H", "3.0", "3", "h.app");
    run_.hooks.beforeMove = nullptr;
    if (outcome != Outcome::refused || buildOf(moved + "/H") != "2" ||
        last().find("no longer the folder checked") == std::string::npos)
        fail(std::string("decoy: a folder replaced at the canonical path after the checks was not refused (") +
             caseName(outcome) + ")");
    // Puts the test folder back for whatever runs next. The test matters: had the first move not
    // taken place, the removal below would delete the real test folder. The empty one has to go
    // first to free the name.
    if (kind(moved) == Kind::realFolder) {
        removePath(appsPath_);
        movePath(moved, appsPath_);
    }
}

}  // namespace qx
