// The install lock and swap gate beside an install folder: the folder rule
// for their owner, group and mode (as an unprivileged account with two
// groups), what lies at their names, the refusals, and the waits within their
// caps against holders in other processes.
#include <gtest/gtest.h>

#include "QXUSwap/LockRoot.hpp"
#include "QXUSwapHelper/BesideLocks.hpp"
#include "LockTestSupport.hpp"

using namespace qx;
using namespace swaptest;

namespace {

SwapRun plainRun() { return SwapRun({}, Seal({}), RehearsalSwitches{}, std::nullopt); }

// Opens "name" in `folder` with `hooks` set: "ok" or the reason, then the
// file's mode and group.
std::string openThere(const fs::path& folder, const std::string& name, const std::function<void(TestHooks&)>& hooks = {}) {
    auto handle = Folder::open(folder.string());
    if (!handle) return "no folder";
    SwapRun run = plainRun();
    if (hooks) hooks(run.hooks);
    auto opened = BesideLocks::openBesideLock(run, *handle, name);
    return (opened.file ? std::string("ok") : opened.reason) + " | " + modeAndGroup(folder / name);
}

std::string g(unsigned group) { return std::to_string(group); }

}  // namespace

TEST(BesideLocks, NamesAndRefusals) {
    EXPECT_EQ(SwapPaths::recordName("T.app", BesideLocks::suffix(BesideLock::lock)), ".T.app.qxu-lock");
    EXPECT_EQ(SwapPaths::recordName("T.app", BesideLocks::suffix(BesideLock::gate)), ".T.app.qxu-gate");
    const std::string p = "/Apps/T.app";
    const std::string left = "; standing down, staging left for the next attempt";
    EXPECT_EQ(BesideLocks::sideLockRefusal({}, p), std::nullopt);
    EXPECT_EQ(BesideLocks::gateRefusal({}, p), std::nullopt);
    EXPECT_EQ(BesideLocks::sideLockRefusal({LockWait::Kind::runningCopies, {}}, p),
              "the install lock beside /Apps/T.app is held shared by another process (not an install of this helper)" + left);
    EXPECT_EQ(BesideLocks::sideLockRefusal({LockWait::Kind::anotherSwap, {}}, p),
              "another install holds the install lock beside /Apps/T.app" + left);
    EXPECT_EQ(BesideLocks::sideLockRefusal(LockWait::unavailable("the install lock X is odd"), p),
              "the install lock X is odd" + left);
    EXPECT_EQ(BesideLocks::gateRefusal({LockWait::Kind::runningCopies, {}}, p),
              "a copy of the app at /Apps/T.app is starting (it holds the swap gate beside it in its launch check); "
              "leaving it and the staging alone");
    EXPECT_EQ(BesideLocks::gateRefusal({LockWait::Kind::anotherSwap, {}}, p),
              "another process holds the swap gate beside /Apps/T.app exclusively; installs run again once that "
              "process lets go of it or quits");
    EXPECT_EQ(BesideLocks::gateRefusal(LockWait::unavailable("the swap gate X is odd"), p), "the swap gate X is odd");
}

TEST(BesideLocks, WhatLiesAtTheNameIsNeverFollowedOrWaitedOn) {
    Scratch scratch;
    const std::string notRegular =
        "is not a regular file (this helper only ever makes a regular file there, so whoever put it there has to put "
        "that back)";
    ASSERT_EQ(::mkfifo((scratch / ".F.app.qxu-lock").c_str(), 0600), 0);
    EXPECT_EQ(openThere(scratch.path(), ".F.app.qxu-lock"), notRegular + " | 600 0");
    fs::create_directory(scratch / ".D.app.qxu-lock");
    EXPECT_EQ(openThere(scratch.path(), ".D.app.qxu-lock").substr(0, notRegular.size()), notRegular);
    fs::create_symlink(scratch / "missing-target", scratch / ".L.app.qxu-lock");
    EXPECT_EQ(openThere(scratch.path(), ".L.app.qxu-lock").substr(0, 59),
              "cannot be opened (errno 40: Too many levels of symbolic lin");
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "missing-target"))) << "nothing made at the link's target";

    // The whole take names the file and stands down with the reason.
    auto folder = Folder::open(scratch.path().string());
    ASSERT_TRUE(folder);
    SwapRun run = plainRun();
    HeldLocks held(run);
    auto wait = BesideLocks::takeBesideLocks(run, *folder, {"F.app"}, BesideLock::lock, 0, 0, held);
    EXPECT_EQ(wait, LockWait::unavailable("the install lock " + (scratch / ".F.app.qxu-lock").string() + " " + notRegular));

    // Another account's file: used as it is without the sticky bit, refused with it.
    writeFile(scratch / ".O.app.qxu-gate", "");
    ::chmod((scratch / ".O.app.qxu-gate").c_str(), 0644);
    auto asOther = [](TestHooks& h) { h.besideOwner = kOtherUid; };
    EXPECT_EQ(openThere(scratch.path(), ".O.app.qxu-gate", asOther), "ok | 644 0");
    ::chmod(scratch.path().c_str(), 01777);
    const std::string a = LockRoot::accountName(kOtherUid);
    EXPECT_EQ(openThere(scratch.path(), ".O.app.qxu-gate", asOther),
              "it belongs to the account " + a +
                  " in a folder with the sticky bit, which this account can neither replace nor remove; installs from "
                  "this account run again once the file belongs to it (an administrator's chown), and installs from " +
                  a + " are unaffected | 644 0");
}

TEST(BesideLocks, FilesTakeTheFolderRuleAsAnAccountWithTwoGroups) {
    if (!canActAsOthers()) GTEST_SKIP() << "the owner and group cases need a second account with two groups (root)";
    Scratch scratch;
    const std::vector<unsigned> groups = {kGroupA, kGroupB};  // primary: B
    // A folder of the account, in group A, with `mode`.
    auto folderOf = [&](const std::string& name, unsigned mode) {
        fs::path f = scratch / name;
        fs::create_directory(f);
        ::chown(f.c_str(), kOtherUid, kGroupA);
        ::chmod(f.c_str(), mode);
        return f;
    };
    auto asAccount = [&](const fs::path& folder, const std::string& name, mode_t mask,
                         const std::function<void(TestHooks&)>& hooks = {}) {
        return inChild([&] { return openThere(folder, name, hooks); }, kOtherUid, groups, mask);
    };
    // New files: 0640 in the folder's group when it is group-writable (the
    // account's own group B given up for A), else 0600; whatever the umask.
    for (mode_t mask : {077, 022}) {
        const std::string m = std::to_string(mask);
        EXPECT_EQ(asAccount(folderOf("w" + m, 0775), ".T.app.qxu-lock", mask), "ok | 640 " + g(kGroupA)) << m;
        EXPECT_EQ(asAccount(folderOf("p" + m, 0755), ".T.app.qxu-lock", mask), "ok | 600 " + g(kGroupB)) << m;
    }
    const fs::path shared = folderOf("shared", 0775);
    EXPECT_EQ(asAccount(shared, ".G.app.qxu-lock", 022, [](TestHooks& h) { h.createdGid = kGroupB; }),
              "ok | 640 " + g(kGroupA));
    EXPECT_EQ(asAccount(shared, ".H.app.qxu-lock", 022,
                        [](TestHooks& h) {
                            h.createdGid = kGroupB;
                            h.fchownFails = true;
                        }),
              "ok | 600 " + g(kGroupB))
        << "a group that cannot be set ends without group read";
    // A file that reads back in another group with group read set is refused.
    EXPECT_EQ(asAccount(shared, ".R.app.qxu-lock", 022,
                        [](TestHooks& h) { h.afterSetMode = [](int fd) { (void)::fchown(fd, -1, kGroupB); }; }),
              "it reads back in group " + g(kGroupB) + " with group read set, not the folder's group " + g(kGroupA) +
                  " | 640 " + g(kGroupB));

    // Existing files of the account are only tightened.
    const fs::path plain = folderOf("plain", 0755);
    auto existing = [&](const std::string& name, unsigned mode) {
        writeFile(plain / name, "");
        ::chown((plain / name).c_str(), kOtherUid, kGroupB);
        ::chmod((plain / name).c_str(), mode);
    };
    existing(".W.app.qxu-lock", 0666);
    EXPECT_EQ(asAccount(plain, ".W.app.qxu-lock", 022), "ok | 600 " + g(kGroupB));
    existing(".N.app.qxu-lock", 0400);
    EXPECT_EQ(asAccount(plain, ".N.app.qxu-lock", 022), "ok | 400 " + g(kGroupB));
    existing(".I.app.qxu-lock", 0666);
    EXPECT_EQ(asAccount(plain, ".I.app.qxu-lock", 022, [](TestHooks& h) { h.fchmodIgnored = true; }),
              "its mode reads back as 666, not 600 | 666 " + g(kGroupB));
    EXPECT_EQ(asAccount(plain, ".I.app.qxu-lock", 022, [](TestHooks& h) { h.fchmodFails = true; }),
              "its mode could not be set to 600 (errno 1: Operation not permitted) | 666 " + g(kGroupB));

    // Another account's file this account cannot open: its owner and the fix, never its removal.
    writeFile(plain / ".X.app.qxu-lock", "");
    ::chown((plain / ".X.app.qxu-lock").c_str(), kThirdUid, kThirdUid);
    ::chmod((plain / ".X.app.qxu-lock").c_str(), 0);
    EXPECT_EQ(asAccount(plain, ".X.app.qxu-lock", 022),
              "cannot be opened (errno 13: Permission denied); it belongs to the account " +
                  LockRoot::accountName(kThirdUid) +
                  "; installs run again once its mode lets this account open it (its owner's chmod) | 0 " +
                  g(kThirdUid));
    // No file at all in a folder this account cannot write (a copy owned by root).
    const fs::path closed = scratch / "closed";
    fs::create_directory(closed);
    ::chmod(closed.c_str(), 0755);
    EXPECT_EQ(asAccount(closed, ".T.app.qxu-lock", 022),
              "cannot be opened (errno 13: Permission denied); the folder " + closed.string() +
                  " is not writable by this account, so its owner updates it | missing");
}

TEST(BesideLocks, WaitsEndWithinTheirCapsCountedFromTheStart) {
    Scratch scratch;
    fs::create_directories(scratch / "Apps");
    const std::string bundle = (scratch / "Apps/T.app").string();
    const std::string lock = (scratch / "Apps/.T.app.qxu-lock").string();
    writeFile(lock, "");
    ::chmod(lock.c_str(), 0600);
    auto folder = Folder::open((scratch / "Apps").string());
    ASSERT_TRUE(folder);
    using Kind = LockWait::Kind;
    auto take = [&](SwapRun& run, HeldLocks& held, double brief, double longCap) {
        return BesideLocks::takeBesideLocks(run, *folder, {"T.app", "T.app"}, BesideLock::lock, brief, longCap, held);
    };
    auto seconds = [](auto since) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    };

    {  // Held shared by a process that is not an install: the brief cap, not the long one.
        Holder other(lock, true);
        SwapRun run = plainRun();
        HeldLocks held(run);
        auto began = std::chrono::steady_clock::now();
        auto wait = take(run, held, 0.5, 600);
        EXPECT_EQ(wait.kind, Kind::runningCopies);
        EXPECT_GE(seconds(began), 0.45);
        EXPECT_TRUE(held.fds().empty());
        EXPECT_EQ(*BesideLocks::sideLockRefusal(wait, bundle),
                  "the install lock beside " + bundle +
                      " is held shared by another process (not an install of this helper); standing down, staging "
                      "left for the next attempt");
    }
    {  // Held exclusively by another install: the long cap.
        Holder install(lock, false);
        SwapRun run = plainRun();
        HeldLocks held(run);
        auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(take(run, held, 0, 0.5).kind, Kind::anotherSwap);
        EXPECT_GE(seconds(began), 0.45);
    }
    {  // Let go during the wait (at the second probe, about 0.2 s in): taken.
        auto install = std::make_unique<Holder>(lock, false);
        SwapRun run = plainRun();
        int probes = 0;
        run.hooks.betweenProbes = [&] {
            if (++probes == 2) install.reset();
        };
        HeldLocks held(run);
        EXPECT_EQ(take(run, held, 0.5, 0.5), LockWait{});
        EXPECT_EQ(probes, 2);
        EXPECT_EQ(held.fds().size(), 1u) << "the name given twice is locked once";
        EXPECT_EQ(run.liveLocks.size(), 1u);
        EXPECT_EQ(run.liveLocks[0].path, lock);
        EXPECT_EQ(modeAndGroup(lock).substr(0, 3), "600");
    }
    {  // Let go between the exclusive try and the shared probe: taken in that
       // same cycle, even with caps of 0, never taken for a running copy.
        auto copy = std::make_unique<Holder>(lock, true);
        SwapRun run = plainRun();
        int probes = 0;
        run.hooks.betweenProbes = [&] {
            ++probes;
            copy.reset();
        };
        HeldLocks held(run);
        EXPECT_EQ(take(run, held, 0, 0), LockWait{});
        EXPECT_EQ(probes, 1);
    }
    {  // The file replaced while waiting for it.
        auto install = std::make_unique<Holder>(lock, false);
        SwapRun run = plainRun();
        run.hooks.betweenProbes = [&] {
            if (!install) return;
            fs::rename(lock, lock + ".old");
            writeFile(lock, "");
            install.reset();
        };
        HeldLocks held(run);
        auto wait = take(run, held, 5, 5);
        EXPECT_EQ(wait, LockWait::unavailable("the lock file " + lock + " was replaced while it was being taken"));
        EXPECT_TRUE(run.liveLocks.empty());
        EXPECT_FALSE(Holder::heldByOthers(lock + ".old")) << "the old file is let go";
    }
}

TEST(BesideLocks, ASecondInstallStandsDownAtItsLongCap) {
    Scratch scratch;
    fs::create_directories(scratch / "Apps");
    auto folder = Folder::open((scratch / "Apps").string());
    ASSERT_TRUE(folder);
    SwapRun first = plainRun(), second = plainRun();
    HeldLocks mine(first), theirs(second);
    ASSERT_EQ(BesideLocks::takeBesideLocks(first, *folder, {"B.app", "A.app"}, BesideLock::lock, 20, 1800, mine),
              LockWait{});
    EXPECT_EQ(first.liveLocks.size(), 2u);
    EXPECT_LT(first.liveLocks[0].path, first.liveLocks[1].path) << "taken in ascending order";
    // A separate open of the same file is another holder, even in this process.
    auto wait = BesideLocks::takeBesideLocks(second, *folder, {"A.app"}, BesideLock::lock, 0, 0.3, theirs);
    EXPECT_EQ(*BesideLocks::sideLockRefusal(wait, (scratch / "Apps/A.app").string()),
              "another install holds the install lock beside " + (scratch / "Apps/A.app").string() +
                  "; standing down, staging left for the next attempt");
    // The gate beside the same bundle is a separate file, free.
    EXPECT_EQ(BesideLocks::takeBesideLocks(second, *folder, {"A.app"}, BesideLock::gate, 0, 0, theirs), LockWait{});
    mine.release();
    EXPECT_EQ(BesideLocks::takeBesideLocks(second, *folder, {"A.app"}, BesideLock::lock, 0, 0, theirs), LockWait{});
}
