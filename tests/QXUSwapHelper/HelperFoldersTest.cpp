// The helper's private folders: the sweep of stale siblings (only folders of
// the same application and this account, old enough, whose program nobody
// holds and opens without a link), and the built program's claim of its own
// folder before an install or restore.
#include <gtest/gtest.h>

#include "QXUSwapHelper/HelperFolders.hpp"
#include "InstallBed.hpp"
#include "LockTestSupport.hpp"
#include "MoveTestSupport.hpp"

using namespace qx;
using namespace swaptest;

namespace {

// A helper folder `name` in `top` with a program file, last modified `age` ago.
fs::path helperFolder(const fs::path& top, const std::string& name, std::chrono::seconds age,
                      const std::string& program = "#!/bin/sh\n") {
    fs::path folder = top / name;
    writeFile(folder / "qxu-swap", program, fs::perms(0755));
    fs::last_write_time(folder, fs::file_time_type::clock::now() - age);
    return folder;
}

constexpr std::chrono::seconds kTwoHours{7200};

}  // namespace

TEST(HelperFolders, TheSweepRemovesOnlyStaleUnheldFoldersOfTheSameApplication) {
    Scratch scratch;
    const fs::path top = scratch / "tmp";
    fs::create_directory(top);
    const fs::path own = helperFolder(top, "qxu-swap.test-app.AAAAAA", kTwoHours);
    const fs::path stale = helperFolder(top, "qxu-swap.test-app.BBBBBB", kTwoHours);
    const fs::path running = helperFolder(top, "qxu-swap.test-app.CCCCCC", kTwoHours);
    const fs::path fresh = helperFolder(top, "qxu-swap.test-app.DDDDDD", std::chrono::seconds(0));
    const fs::path another = helperFolder(top, "qxu-swap.another-app.EEEEEE", kTwoHours);
    const fs::path closed = helperFolder(top, "qxu-swap.test-app.FFFFFF", kTwoHours);
    ::chmod((closed / "qxu-swap").c_str(), 0);
    fs::last_write_time(closed, fs::file_time_type::clock::now() - kTwoHours);
    // A link named like a sibling, and a sibling whose program is a link.
    const fs::path target = helperFolder(scratch.path(), "elsewhere", kTwoHours);
    fs::create_directory_symlink(target, top / "qxu-swap.test-app.LLLLLL");
    fs::create_directory(top / "qxu-swap.test-app.PPPPPP");
    fs::create_symlink(target / "qxu-swap", top / "qxu-swap.test-app.PPPPPP/qxu-swap");
    fs::last_write_time(top / "qxu-swap.test-app.PPPPPP", fs::file_time_type::clock::now() - kTwoHours);
    Holder runningHelper((running / "qxu-swap").string(), true);

    std::vector<std::string> removed;
    if (canActAsOthers()) {
        // As an unprivileged account, for whom a program of mode 000 cannot be opened.
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it)
            ::lchown(it->path().c_str(), kOtherUid, kGroupB);
        ::lchown(top.c_str(), kOtherUid, kGroupB);
        // A sibling of another account stays too.
        const fs::path theirs = helperFolder(top, "qxu-swap.test-app.TTTTTT", kTwoHours);
        ::chown(theirs.c_str(), kThirdUid, kThirdUid);
        const std::string out = inChild(
            [&] {
                std::string lines;
                for (const auto& p : HelperFolders::sweepStaleHelperFolders(own.string(), HelperFolders::kStaleAfter))
                    lines += p + "\n";
                return lines;
            },
            kOtherUid, {kGroupA, kGroupB});
        removed = linesOf(out);
        EXPECT_TRUE(fs::exists(theirs));
    } else {
        removed = HelperFolders::sweepStaleHelperFolders(own.string(), HelperFolders::kStaleAfter);
    }
    EXPECT_EQ(removed, std::vector<std::string>{stale.string()});
    EXPECT_FALSE(fs::exists(fs::symlink_status(stale)));
    for (const auto& kept : {own, running, fresh, another, closed, top / "qxu-swap.test-app.LLLLLL",
                             top / "qxu-swap.test-app.PPPPPP"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
    EXPECT_TRUE(fs::exists(target / "qxu-swap")) << "nothing behind a link is touched";

    // A name of the prefix and the six characters alone names no application.
    const fs::path bare = helperFolder(top, "qxu-swap.ABCDEF", kTwoHours);
    const fs::path bareSibling = helperFolder(top, "qxu-swap.BCDEFG", kTwoHours);
    EXPECT_TRUE(HelperFolders::sweepStaleHelperFolders(bare.string(), 0).empty());
    EXPECT_TRUE(fs::exists(bareSibling));
    EXPECT_TRUE(HelperFolders::sweepStaleHelperFolders((top / "elsewhere.test-app.AAAAAA").string(), 0).empty());
}

TEST(HelperFolders, TheProgramClaimsItsFolderBeforeAnInstallOrRestoreAndThenSweeps) {
    Scratch scratch;
    const fs::path top = scratch / "tmp";
    const fs::path own = top / "qxu-swap.test-app.GGGGGG";
    fs::create_directories(own);
    fs::copy_file(helperProgram(), own / "qxu-swap");
    const fs::path stale = helperFolder(top, "qxu-swap.test-app.BBBBBB", kTwoHours);
    const std::vector<std::string> install = {(own / "qxu-swap").string(), "install"};
    {
        // A sweep of another helper holds the program exclusively: no claim, no sweep.
        Holder sweeper((own / "qxu-swap").string(), false);
        EXPECT_EQ(test::run(install).status, 64);
        EXPECT_TRUE(fs::exists(stale));
    }
    // Other commands neither claim nor sweep.
    EXPECT_EQ(test::run({(own / "qxu-swap").string(), "lock-path"}).status, 64);
    EXPECT_TRUE(fs::exists(stale));
    // Free: the restore claims its folder and sweeps the stale sibling (its
    // usage exit comes after).
    EXPECT_EQ(test::run({(own / "qxu-swap").string(), "restore"}).status, 64);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(own / "qxu-swap"));

    // A program outside a helper folder sweeps nothing beside it.
    const fs::path plain = top / "plain";
    fs::create_directories(plain);
    fs::copy_file(helperProgram(), plain / "qxu-swap");
    const fs::path beside = helperFolder(top, "qxu-swap.test-app.HHHHHH", kTwoHours);
    EXPECT_EQ(test::run({(plain / "qxu-swap").string(), "install"}).status, 64);
    EXPECT_TRUE(fs::exists(beside));
}

// A real helper running from a two-hour-old sibling folder (a restore waiting
// on a live process, its program held shared all the while): a new helper's
// sweep keeps that folder, and once the helper has ended the next sweep
// removes it.
TEST(HelperFolders, ARunningHelperKeepsItsOldFolderUntilItEnds) {
    Scratch scratch;
    const fs::path top = scratch / "tmp";
    const fs::path running = top / "qxu-swap.test-app.CCCCCC", fresh = top / "qxu-swap.test-app.AAAAAA";
    fs::create_directories(running);
    fs::create_directories(fresh);
    fs::copy_file(helperProgram(), running / "qxu-swap");
    fs::copy_file(helperProgram(), fresh / "qxu-swap");
    const std::vector<std::string> sweep = {(fresh / "qxu-swap").string(), "restore"};

    Child waitedOn({helperProgram(), "--sleep", "120"}, {}, scratch / "sleeper.out");
    Child helper({(running / "qxu-swap").string(), "restore", "--old", (scratch / "gone/T.old").string(), "--dest",
                  (scratch / "gone/T").string(), "--id", "t.app", "--pid", std::to_string(waitedOn.pid()), "--wait",
                  "120"},
                 {}, scratch / "helper.out");
    ASSERT_TRUE(waitFor([&] { return !lockableElsewhere(running / "qxu-swap", false); }))
        << "the running helper never held its program";
    EXPECT_TRUE(lockableElsewhere(running / "qxu-swap", true)) << "the helper holds its program exclusively";
    fs::last_write_time(running, fs::file_time_type::clock::now() - std::chrono::hours(2));

    EXPECT_EQ(test::run(sweep).status, 64);
    EXPECT_TRUE(fs::exists(running / "qxu-swap")) << "a running helper's folder was swept";

    waitedOn.killNow();
    EXPECT_EQ(helper.wait(), 1) << slurp(scratch / "helper.out");
    EXPECT_EQ(test::run(sweep).status, 64);
    EXPECT_FALSE(fs::exists(fs::symlink_status(running))) << "the ended helper's folder was kept";
    EXPECT_TRUE(fs::exists(fresh / "qxu-swap"));
}
