// The install, end to end: the built helper replaces a sealed installed
// application folder with the staged update and reopens it, refuses what it
// must, and leaves a whole tree behind whatever moment it is killed at.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "InstallBed.hpp"
#include "LockTestSupport.hpp"
#include "MoveTestSupport.hpp"

using namespace swaptest;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The positions of `parts` in `text`, in order; false when one is missing or out of order.
bool inOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const auto& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) return false;
    }
    return true;
}

}  // namespace

TEST(Install, LandsUnderTheNewNameRewritesTheDesktopEntryAndReopensInTheBackground) {
    InstallBed bed;
    const pid_t app = startDetached({bed.program(bed.dest()).string(), "1"}, {});
    ASSERT_GT(app, 0);
    const int status =
        bed.run(bed.install(helperProgram(), {"--relaunch", "background"}, app), bed.env());
    const std::string log = bed.logText();
    EXPECT_EQ(status, 0) << bed.summary();
    EXPECT_TRUE(inOrder(log, {"pid " + std::to_string(app) + " exited; swapping",
                              "installed " + bed.dest().string() + " in one atomic swap (build 2): ",
                              "renamed " + bed.dest().string() + " to " + bed.final().string(),
                              "done; reopened " + bed.final().string()}))
        << log;
    EXPECT_TRUE(has(log, "released the swap gate beside " + bed.final().string() + " at ")) << log;
    auto now = bed.installed();
    EXPECT_EQ(now.build, "2") << now.problem;
    EXPECT_TRUE(fs::is_directory(bed.final()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(bed.incoming()))) << "the previous build goes";
    EXPECT_FALSE(fs::exists(bed.container())) << "the staging goes after the exchange";

    const std::string entry = slurp(bed.entries() / "orlen-test.desktop");
    EXPECT_TRUE(has(entry, "Exec=\"" + bed.program(bed.final()).string() + "\" %U")) << entry;
    EXPECT_TRUE(has(entry, "TryExec=" + bed.program(bed.final()).string())) << entry;
    EXPECT_TRUE(has(entry, "Icon=" + (bed.final() / "share/icon.png").string())) << entry;
    EXPECT_TRUE(has(entry, "Comment=" + bed.dest().string() + " stays")) << "only the path keys move";

    // The reopened copy runs the new folder's program with the background mark.
    auto copies = bed.copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(runsFrom(copies[0], bed.program(bed.final())));
    const std::string record = slurp(bed.appRecord());
    EXPECT_TRUE(has(record, std::to_string(copies[0]) + "\tenv=QX_BACKGROUND_LAUNCH=1")) << record;
    EXPECT_TRUE(bed.launchGatePasses());
}

TEST(Install, GuardsEndTheRunAsTheyShould) {
    {  // A final name in another folder: nothing is touched.
        InstallBed bed;
        auto argv = bed.install(helperProgram());
        argv[std::find(argv.begin(), argv.end(), "--final") - argv.begin() + 1] = (bed.top() / "Elsewhere").string();
        EXPECT_EQ(bed.run(argv, bed.env()), 1);
        EXPECT_TRUE(has(bed.summary(), " is not beside " + bed.dest().string() + "; nothing changed"));
        EXPECT_EQ(bed.installed().build, "1");
        EXPECT_TRUE(fs::exists(bed.staged()));
    }
    {  // The application does not quit within --wait.
        InstallBed bed;
        const pid_t app = startDetached({bed.program(bed.dest()).string(), "60"}, {});
        auto argv = bed.install(helperProgram(), {}, app);
        argv[std::find(argv.begin(), argv.end(), "--wait") - argv.begin() + 1] = "1";
        EXPECT_EQ(bed.run(argv, bed.env()), 3);
        EXPECT_TRUE(has(bed.summary(), "pid " + std::to_string(app) +
                                           " still alive after 1s; swap abandoned, staging left for the next attempt"));
        ::kill(app, SIGKILL);
        EXPECT_EQ(bed.installed().build, "1");
    }
    {  // The same build stands down, and the installed application is still reopened.
        InstallBed bed;
        fs::remove_all(bed.staged());
        bed.makeApp(bed.staged(), "1");
        const fs::path opened = bed.top() / "opened";
        auto argv = bed.install(rehearsalProgram(), {"--relaunch", "front"});
        argv[std::find(argv.begin(), argv.end(), "--final") - argv.begin() + 1] = bed.dest().string();
        EXPECT_EQ(bed.run(argv, bed.env({{"QXU_REHEARSAL_OPEN_RECORD", opened.string()}})), 1);
        const std::string log = bed.logText();
        EXPECT_TRUE(inOrder(log, {"installed build 1 is already at or ahead of staged 1. Standing down.",
                                  "; asked to reopen " + bed.dest().string()}))
            << log;
        const std::string record = slurp(opened);
        EXPECT_EQ(record.rfind("open ", 0), 0u) << record;
        EXPECT_TRUE(has(record, "-a\t" + bed.dest().string() + "\n")) << record;
        EXPECT_TRUE(bed.copies().empty()) << "a recorded relaunch starts nothing";
        EXPECT_EQ(bed.installed().build, "1");
    }
}

TEST(Install, TheCopyAndItsSealAreCheckedBeforeAnythingMoves) {
    struct Case {
        const char* what;
        std::function<void(InstallBed&)> spoil;
        std::vector<std::string> extra;
        std::string line;
        bool withoutDacOverride = false;
    } cases[] = {
        {"a file the helper may not read",
         [](InstallBed& bed) { ::chmod((bed.staged() / "share/icon.png").c_str(), 0); }, {},
         "copy FAILED (exit 13", true},
        {"a sealed file changed, with a team",
         [](InstallBed& bed) { writeFile(bed.staged() / "share/sentinel-2", "3\n"); },
         {"--team", qx::Seal::keyID(testPublisher().publicKey)}, "does not verify as team "},
        {"no program",
         [](InstallBed& bed) {
             writeFile(bed.program(bed.staged()), "#!/bin/sh\nexit 0\n", fs::perms(0755));
             ASSERT_EQ(qx::Seal::seal(bed.staged().string(), testPublisher()), std::nullopt);
         },
         {}, "the copied bundle has no main executable; nothing changed, the installed bundle was never touched"},
    };
    for (const auto& c : cases) {
        InstallBed bed;
        c.spoil(bed);
        auto argv = bed.install(rehearsalProgram(), c.extra);
        if (c.withoutDacOverride) {
            if (::access("/usr/bin/setpriv", X_OK) != 0) continue;
            if (::geteuid() == 0)
                argv.insert(argv.begin(), {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search"});
        }
        EXPECT_EQ(bed.run(argv, bed.env()), 1) << c.what << ": " << bed.summary();
        EXPECT_TRUE(has(bed.logText(), c.line)) << c.what << ": " << bed.logText();
        EXPECT_EQ(bed.installed().build, "1") << c.what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(bed.incoming()))) << c.what << ": no copy is left";
        EXPECT_TRUE(fs::exists(bed.staged())) << c.what;
    }
}

TEST(Install, ASecondInstallWaitsOutItsLockAndAPlantedLinkReceivesNothing) {
    InstallBed bed;
    Child first(bed.install(rehearsalProgram()), bed.pauseAt("copy"), bed.top() / "first.out");
    ASSERT_TRUE(bed.paused("copy"));

    // The second install of the same folder gives up on the install lock.
    auto second = bed.install(helperProgram(), {"--lock-wait", "0.5"});
    second[std::find(second.begin(), second.end(), "--log") - second.begin() + 1] = (bed.top() / "second.log").string();
    EXPECT_EQ(bed.run(second, bed.env()), 3);
    EXPECT_TRUE(has(bed.summary(), "another install holds the install lock beside ")) << bed.summary();
    EXPECT_EQ(bed.installed().build, "1");

    // A link planted at the incoming name while the first waits: the copy
    // fails on it and writes nothing through it.
    const fs::path trap = bed.top() / "trap";
    fs::create_directories(trap);
    fs::create_directory_symlink(trap, bed.incoming());
    bed.go("copy");
    EXPECT_EQ(first.wait(), 1);
    EXPECT_TRUE(has(bed.logText(), "copy FAILED (exit 17")) << bed.logText();
    EXPECT_TRUE(fs::is_empty(trap));
    EXPECT_EQ(bed.installed().build, "1");
}

// Two installs of one staged build started at once against one tree: one
// lands; the other finds the install lock taken ("another install", 3) or,
// once the first is through, nothing left to install (1); either way the
// tree is one whole build that verifies against its seal.
TEST(Install, TwoInstallsStartedAtOnceLandOnceAndLeaveOneWholeTree) {
    InstallBed bed;
    auto argv = [&](const std::string& name) {
        auto a = bed.install(helperProgram(), {"--lock-wait", "0.5"});
        a[std::find(a.begin(), a.end(), "--log") - a.begin() + 1] = (bed.top() / (name + ".log")).string();
        return a;
    };
    Child first(argv("first"), bed.env(), bed.top() / "first.out");
    Child second(argv("second"), bed.env(), bed.top() / "second.out");
    std::vector<int> statuses = {first.wait(), second.wait()};
    const std::string said = slurp(bed.top() / "first.out") + slurp(bed.top() / "second.out");
    std::ranges::sort(statuses);
    ASSERT_EQ(statuses.front(), 0) << said;
    EXPECT_TRUE(statuses.back() == 3 || statuses.back() == 1) << statuses.back() << "\n" << said;
    if (statuses.back() == 3) { EXPECT_TRUE(has(said, "another install")) << said; }
    const auto left = bed.installed();
    EXPECT_TRUE(left.problem.empty()) << left.problem;
    EXPECT_EQ(left.build, "2") << said;
    EXPECT_FALSE(fs::exists(fs::symlink_status(bed.incoming())));
}

// Kills the rehearsal helper at `pause` (or lets the cut kill it), checks the
// tree it leaves, then lets the real helper settle it.
void killThenSettle(const std::string& pause, bool cut) {
    SCOPED_TRACE(cut ? "the cut" : "killed at " + pause);
    InstallBed bed;
    auto env = cut ? bed.env({{"QXU_REHEARSAL_CUT", "1"}}) : bed.pauseAt(pause);
    Child helper(bed.install(rehearsalProgram()), env, bed.out());
    if (cut) {
        EXPECT_EQ(helper.wait(), 137);
        EXPECT_TRUE(has(bed.logText(), "rehearsal: cut after the first step of the swap")) << bed.logText();
    } else {
        ASSERT_TRUE(bed.paused(pause));
        EXPECT_EQ(slurp(bed.pauses() / (pause + ".paused")), std::to_string(helper.pid()) + "\n");
        // The install lock is held at every pause point.
        EXPECT_FALSE(lockableElsewhere(bed.opt() / ".Orlen Test.qxu-lock", false));
        const bool gateHeld = !lockableElsewhere(bed.opt() / ".Orlen Test.qxu-gate", true);
        const bool gateExpected =
            pause == "exchange" || pause == "rename" || pause == "rename-move" || pause == "renamed";
        EXPECT_EQ(gateHeld, gateExpected) << "the swap gate at " << pause;
        helper.killNow();
        EXPECT_TRUE(has(bed.logText(), "rehearsal: paused at " + pause)) << bed.logText();
    }
    auto left = bed.installed();
    EXPECT_TRUE(left.problem.empty()) << left.problem;
    EXPECT_TRUE(left.build == "1" || left.build == "2");
    const bool recordLeft = fs::exists(bed.opt() / ".Orlen Test.qxu-record");

    const int settled = bed.run(bed.install(helperProgram(), {"--relaunch", "background"}), bed.env());
    const std::string log = bed.logText();
    EXPECT_TRUE(settled == 0 || settled == 1) << bed.summary();
    if (recordLeft) {
        EXPECT_TRUE(has(log, "never moved anything") || has(log, "had landed before its helper could report")) << log;
    }
    auto now = bed.installed();
    EXPECT_TRUE(now.problem.empty()) << now.problem;
    EXPECT_EQ(now.build, "2") << log;
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(bed.final()))) << log;
    EXPECT_FALSE(fs::exists(fs::symlink_status(bed.incoming())));
    EXPECT_TRUE(bed.launchGatePasses());
}

TEST(Install, KilledAtAnyStepTheNameHoldsOneWholeBuildAndTheNextRunSettlesIt) {
    for (const char* pause : {"copy", "record", "exchange", "rename", "rename-move", "renamed", "removal", "relaunch"})
        killThenSettle(pause, false);
    killThenSettle("", true);
}

TEST(Install, TwoPlainRenamesCutBetweenThemLeaveTheNameMissing) {
    InstallBed bed;
    Child helper(bed.install(rehearsalProgram()), bed.env({{"QXU_REHEARSAL_CUT", "1"}, {"QXU_REHEARSAL_TWO_RENAMES", "1"}}),
                 bed.out());
    EXPECT_EQ(helper.wait(), 137);
    EXPECT_EQ(bed.installed().problem, "the installed name is missing");
    EXPECT_TRUE(fs::is_directory(bed.opt() / "Orlen Test.old"));
}

TEST(Install, KillsAtRandomMomentsOverALargeTreeNeverLeaveItMissingOrMixed) {
    const unsigned seed = static_cast<unsigned>(std::random_device{}());
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
        InstallBed bed;
        fs::remove_all(bed.staged());
        bed.makeApp(bed.staged(), "2", 1500);
        Child helper(bed.install(rehearsalProgram()), bed.env(), bed.out());
        // The kill lands at a seeded random moment: the moment is what this test varies.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 900)(random)));
        helper.killNow();
        auto left = bed.installed();
        EXPECT_TRUE(left.problem.empty()) << left.problem;
        EXPECT_EQ(bed.run(bed.install(helperProgram()), bed.env()) <= 1, true) << bed.summary();
        auto now = bed.installed();
        EXPECT_TRUE(now.problem.empty()) << now.problem;
        EXPECT_TRUE(now.build == "1" || now.build == "2");
        EXPECT_TRUE(bed.launchGatePasses());
    }
}

TEST(Install, TheRelaunchLooksPastOlderNamesakesAndSeesACopyParkedOnTheGate) {
    {  // A process named like the program, running before the run began, its
       // program file deleted: it is no copy waiting on this swap, so the swap
       // waits for the app's next check and the installed app is reopened.
        // (Started before the test's folders are made and sealed, so that its
        // start time lies clearly before the helper's at the kernel's tick.)
        const std::string name = uniqueProgramName();
        const fs::path elsewhere = test::freshFolder("namesake") / name;
        fs::copy_file(recordingApp(), elsewhere);
        const pid_t namesake = startDetached({elsewhere.string(), "60"}, {});
        ASSERT_TRUE(waitFor([&] { return runsFrom(namesake, elsewhere); }));
        fs::remove(elsewhere);
        InstallBed bed(name);
        EXPECT_EQ(bed.run(bed.install(helperProgram(), {"--relaunch", "front"}), bed.env()), 1) << bed.logText();
        EXPECT_TRUE(has(bed.logText(), "ended without installing; reopened " + bed.dest().string() +
                                           "; the update waits on pid " + std::to_string(namesake) +
                                           ", running since before this run"))
            << bed.logText();
        EXPECT_EQ(bed.installed().build, "1");
        ::kill(namesake, SIGKILL);
    }
    {  // A copy of the old build started while the gate is held: the relaunch
       // finds it, and opens no second one.
        InstallBed bed;
        // (With the team of the tests' key, which the rehearsal build accepts.)
        Child helper(bed.install(rehearsalProgram(),
                                 {"--relaunch", "front", "--team", qx::Seal::keyID(testPublisher().publicKey)}),
                     bed.pauseAt("exchange"), bed.out());
        ASSERT_TRUE(bed.paused("exchange"));
        const pid_t parked = startDetached({bed.program(bed.dest()).string(), "60"}, {});
        ASSERT_TRUE(waitFor([&] { return runsFrom(parked, bed.program(bed.dest())); }));
        bed.go("exchange");
        EXPECT_EQ(helper.wait(), 0) << bed.logText();
        const std::string log = bed.logText();
        EXPECT_TRUE(has(log, "a copy is already running (")) << log;
        EXPECT_TRUE(has(log, "done; not reopened, since a copy of it runs")) << log;
        EXPECT_EQ(bed.copies(), std::vector<pid_t>{}) << "no second copy";
        ::kill(parked, SIGKILL);
    }
}

TEST(Install, WhatEarlierRunsLeftIsSettledBeforeAnythingIsCopied) {
    auto age = [](const fs::path& p, int seconds) {
        const timespec then[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), then, AT_SYMLINK_NOFOLLOW);
    };
    {  // A swap cut off after moving the installed folder aside: it goes back first.
        InstallBed bed;
        fs::rename(bed.dest(), bed.opt() / "Orlen Test.old");
        EXPECT_EQ(bed.run(bed.install(helperProgram()), bed.env()), 0) << bed.logText();
        EXPECT_TRUE(inOrder(bed.logText(), {"restored the previous bundle a cut-off swap left at " + bed.dest().string() +
                                                ".old (",
                                            "installed " + bed.dest().string() + " in one atomic swap (build 2)"}))
            << bed.logText();
        EXPECT_EQ(bed.installed().build, "2");
    }
    {  // A previous copy a finished swap left, nothing running from it: removed. An
       // old helper's empty ".swaplock" goes once it is 300 s old.
        InstallBed bed;
        fs::copy(bed.dest(), bed.opt() / "Orlen Test.old", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::create_directories(bed.opt() / "Orlen Test.swaplock");
        age(bed.opt() / "Orlen Test.swaplock", 400);
        EXPECT_EQ(bed.run(bed.install(helperProgram()), bed.env()), 0) << bed.logText();
        EXPECT_TRUE(has(bed.logText(), "removed a previous bundle a finished swap left at " + bed.dest().string() + ".old"));
        EXPECT_FALSE(fs::exists(bed.opt() / "Orlen Test.old"));
        EXPECT_FALSE(fs::exists(bed.opt() / "Orlen Test.swaplock"));
    }
    {  // A young ".swaplock" stays; a swap record that cannot be settled stops the
       // run and everything stays byte for byte.
        InstallBed bed;
        fs::create_directories(bed.opt() / "Orlen Test.swaplock");
        age(bed.opt() / "Orlen Test.swaplock", 100);
        const fs::path record = bed.opt() / ".Orlen Test.qxu-record";
        writeFile(record, "{\"op\":", fs::perms(0600));
        EXPECT_EQ(bed.run(bed.install(helperProgram(), {"--relaunch", "none"}), bed.env()), 1);
        const std::string log = bed.logText();
        EXPECT_TRUE(inOrder(log, {"; the incoming copy is kept and nothing is swapped until it is settled",
                                  "a leftover from an earlier swap could not be cleared. Standing down.",
                                  "ended without installing"}))
            << log;
        EXPECT_EQ(slurp(record), "{\"op\":");
        EXPECT_TRUE(fs::exists(bed.opt() / "Orlen Test.swaplock"));
        EXPECT_TRUE(fs::exists(bed.staged()));
        EXPECT_EQ(bed.installed().build, "1");
    }
}

// A staged copy spelled through a bind-mounted alias (in a mount namespace of
// the test's own, so as root only) reads as another path but names the same
// folders: an alias of a folder above the install, itself a "QXUpdate-"
// folder, holds the installation, and an alias of the installed bundle
// holds the staging folder inside it. Both are refused by identity, nothing
// moves and the staged copy stays.
TEST(Install, AStagedCopyReachedThroughABindMountedAliasIsRefusedByIdentity) {
    struct Case {
        const char* what;
        std::function<fs::path(const InstallBed&)> mounted;  // the folder the alias shows
        std::function<fs::path(const InstallBed&)> stagedAt;  // the real staged copy
        std::string alias;                                    // the alias, under the bed's top
        std::string stagedThrough;                            // the staged copy under the alias
        std::function<std::string(const InstallBed&)> refusal;
    } cases[] = {
        {"an alias of a folder above the install",
         [](const InstallBed& bed) { return bed.home() / ".local"; },
         [](const InstallBed& bed) { return bed.home() / ".local/Orlen Test"; }, "QXUpdate-alias", "Orlen Test",
         [](const InstallBed& bed) {
             return "the staging container " + (bed.top() / "QXUpdate-alias").string() +
                    " is or holds the installation (";
         }},
        {"an alias of the installed bundle",
         [](const InstallBed& bed) { return bed.dest(); },
         [](const InstallBed& bed) { return bed.dest() / "share/QXUpdate-inside/Orlen Test"; }, "bundle-alias",
         "share/QXUpdate-inside/Orlen Test",
         [](const InstallBed& bed) {
             return "the staging container " + (bed.top() / "bundle-alias/share/QXUpdate-inside").string() +
                    " is inside the bundle " + bed.dest().string();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstallBed bed;
        const fs::path real = c.stagedAt(bed);
        bed.makeApp(real, "2");
        const fs::path alias = bed.top() / c.alias;
        fs::create_directories(alias);
        struct stat before {};
        ASSERT_EQ(::lstat(bed.dest().c_str(), &before), 0);
        auto argv = bed.install(helperProgram());
        argv[std::find(argv.begin(), argv.end(), "--staged") - argv.begin() + 1] = (alias / c.stagedThrough).string();
        const std::string answer = inChild([&]() -> std::string {
            if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: unshare: ") + std::strerror(errno);
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return std::string("skip: private mount: ") + std::strerror(errno);
            if (::mount(c.mounted(bed).c_str(), alias.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return std::string("skip: bind mount: ") + std::strerror(errno);
            if (!fs::exists(alias / c.stagedThrough / qx::BundleIdentity::kRelativePath))
                return "the alias does not show the staged copy";
            return "exit " + std::to_string(bed.run(argv, bed.env()));
        });
        if (answer.rfind("skip: ", 0) == 0) GTEST_SKIP() << answer;
        EXPECT_EQ(answer, "exit 1") << bed.summary();
        EXPECT_TRUE(has(bed.summary(), c.refusal(bed))) << bed.summary();
        // The installed bundle is the same folder, still build 1 (the second
        // case's staged copy inside it keeps its seal from verifying).
        struct stat after {};
        ASSERT_EQ(::lstat(bed.dest().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        const auto installed = qx::BundleIdentity::read(bed.dest().string());
        ASSERT_TRUE(installed);
        EXPECT_EQ(installed->build, "1");
        EXPECT_TRUE(fs::exists(real / qx::BundleIdentity::kRelativePath)) << "the staged copy was not left alone";
        EXPECT_FALSE(fs::exists(bed.incoming()));
    }
}
