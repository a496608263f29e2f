// The swap helper's command line: what each option becomes, the target
// process, the built program's usage exits, read-only commands, the closing
// summary and the clean-up of its own folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/ProcRecord.hpp"
#include "QXUSwapHelper/SwapMain.hpp"
#include "SwapTestSupport.hpp"

using namespace qx;
using namespace swaptest;

namespace {

SwapRun runOf(std::vector<std::string> args) {
    SwapRun run(std::move(args), Seal({}), RehearsalSwitches{}, std::nullopt);
    SwapMain::resolveTarget(run);
    return run;
}

// Records what the command line hands over.
struct RecordedOperations final : SwapOperations {
    std::optional<InstallRequest> installed;
    std::optional<RestoreRequest> restored;
    Outcome answer = Outcome::done;
    Outcome install(const InstallRequest& r, SwapRun&, Report& report) override {
        installed = r;
        report.say("installed");
        return answer;
    }
    Outcome restore(const RestoreRequest& r, SwapRun&, Report&) override {
        restored = r;
        return answer;
    }
    std::optional<std::string> probe(const std::string&, SwapRun&) override { return "probe: taken"; }
    std::pair<std::vector<std::string>, std::vector<std::string>> selftest(SwapRun&) override {
        return {{"control: one"}, {"a note"}};
    }
};

const std::vector<std::string> kRequired = {"--staged", "/s/New", "--dest", "/a/Orlen", "--staged-id", "com.o"};

std::vector<std::string> installWith(std::vector<std::string> more) {
    std::vector<std::string> args = {"install"};
    args.insert(args.end(), kRequired.begin(), kRequired.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

}  // namespace

TEST(CommandLine, NumbersAreReadStrictly) {
    EXPECT_EQ(parseInt32("+42"), 42);
    EXPECT_EQ(parseInt32("-2147483648"), INT32_MIN);
    EXPECT_EQ(parseInt32("00000000000000000000012"), 12);
    for (auto bad : {"", "+", "2147483648", "1.0", " 1", "1 ", "0x10", "--1", "99999999999999999999"})
        EXPECT_EQ(parseInt32(bad), std::nullopt) << bad;
    EXPECT_EQ(parseUInt32("4294967295"), 4294967295u);
    EXPECT_EQ(parseUInt32("4294967296"), std::nullopt);
    EXPECT_EQ(parseUInt32("-1"), std::nullopt);
    EXPECT_EQ(parseSeconds("0.5"), 0.5);
    EXPECT_EQ(parseSeconds("1e2"), 100);
    EXPECT_EQ(parseSeconds("-3"), -3);
    EXPECT_EQ(parseSeconds("+2.5"), 2.5);
    for (auto bad : {"", "nan", "5s", " 5", "five", "+", "+-5", "++5", "+ 5"})
        EXPECT_EQ(parseSeconds(bad), std::nullopt) << bad;
    for (auto bad : {"None", "FRONT", "front ", "", "back"}) EXPECT_EQ(relaunchFromRaw(bad), std::nullopt) << bad;
    for (auto mode : {Relaunch::none, Relaunch::front, Relaunch::background})
        EXPECT_EQ(relaunchFromRaw(rawValue(mode)), mode);
}

TEST(CommandLine, InstallRequestFromTheOptions) {
    auto plain = SwapMain::installRequest(runOf(installWith({})), std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pid, 0);
    EXPECT_EQ(plain->pidStart, std::nullopt);
    EXPECT_EQ(plain->wait, 180);
    EXPECT_EQ(plain->staged, "/s/New");
    EXPECT_EQ(plain->dest, "/a/Orlen");
    EXPECT_EQ(plain->final, "/a/Orlen") << "the final name defaults to the destination";
    EXPECT_EQ(plain->appID, "");
    EXPECT_EQ(plain->stagedID, "com.o");
    EXPECT_EQ(plain->team, std::nullopt);
    EXPECT_EQ(plain->relaunch, Relaunch::none);
    EXPECT_EQ(plain->kick, std::nullopt);
    EXPECT_EQ(plain->copyWait, 20);
    EXPECT_EQ(plain->briefLock, 20);
    EXPECT_EQ(plain->longLock, 1800);
    EXPECT_TRUE(plain->registerCopy);

    struct LockCase {
        const char* text;
        double brief, longer;
    } locks[] = {{"5", 5, 5}, {"100", 20, 100}, {"5000", 20, 1800}, {"-1", 20, 1800},
                 {"nan", 20, 1800}, {"x", 20, 1800}, {"0", 0, 0}, {"inf", 20, 1800}};
    for (const auto& c : locks) {
        auto r = SwapMain::installRequest(runOf(installWith({"--lock-wait", c.text})), std::nullopt);
        EXPECT_EQ(r->briefLock, c.brief) << c.text;
        EXPECT_EQ(r->longLock, c.longer) << c.text;
    }
    struct CopyCase {
        std::optional<std::string> text;
        double wait;
    } copies[] = {{std::nullopt, 20}, {"x", 20}, {"-4", -4}, {"700.5", 700.5}};
    for (const auto& c : copies)
        EXPECT_EQ(SwapMain::installRequest(runOf(installWith({})), c.text)->copyWait, c.wait) << c.text.value_or("-");

    auto full = SwapMain::installRequest(
        runOf(installWith({"--final", "/a/Next", "--app-id", "com.o", "--team", "ABCDE12345", "--relaunch",
                           "background", "--kick", "orlen.service", "--wait", "2.5", "--pid", "-7", "--pid-start",
                           "12.5", "--dest", "/ignored"})),
        std::nullopt);
    EXPECT_EQ(full->final, "/a/Next");
    EXPECT_EQ(full->appID, "com.o");
    EXPECT_EQ(full->team, "ABCDE12345");
    EXPECT_EQ(full->relaunch, Relaunch::background);
    EXPECT_EQ(full->kick, "orlen.service");
    EXPECT_EQ(full->wait, 2.5);
    EXPECT_EQ(full->pid, -7);
    EXPECT_EQ(full->pidStart, (ProcStart{12, 5}));
    EXPECT_EQ(full->dest, "/a/Orlen") << "an option given twice takes its first occurrence";
    EXPECT_EQ(SwapMain::installRequest(runOf(installWith({"--relaunch", "Front", "--wait", "x"})), {})->relaunch,
              Relaunch::none);

    // A value is taken verbatim, even when it looks like an option.
    auto verbatim = SwapMain::installRequest(
        runOf({"install", "--staged", "--dest", "/a/Orlen", "--staged-id", "com.o"}), std::nullopt);
    ASSERT_TRUE(verbatim);
    EXPECT_EQ(verbatim->staged, "--dest");
    EXPECT_EQ(verbatim->dest, "/a/Orlen");
    // A required option without a value, or missing.
    EXPECT_EQ(SwapMain::installRequest(runOf({"install", "--staged", "/s", "--dest", "/d", "--staged-id"}), {}),
              std::nullopt);
    EXPECT_EQ(SwapMain::installRequest(runOf({"install", "--staged", "/s", "--dest", "/d"}), {}), std::nullopt);
}

TEST(CommandLine, RestoreRequestAndTheTargetProcess) {
    auto r = SwapMain::restoreRequest(runOf({"restore", "--old", "/a/Orlen.old", "--dest", "/a/Orlen", "--id", "com.o",
                                             "--lock-wait", "1"}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->wait, 0);
    EXPECT_EQ(r->briefLock, 20) << "the restore's lock waits are fixed";
    EXPECT_EQ(r->longLock, 60);
    EXPECT_EQ(r->team, std::nullopt);
    EXPECT_EQ(SwapMain::restoreRequest(runOf({"restore", "--old", "/o", "--dest", "/d"})), std::nullopt);

    // The start time comes from --pid-start when it reads, else from the
    // kernel's record of a live process, else there is none.
    const std::string self = std::to_string(::getpid());
    auto own = procRecord(::getpid(), runOf({}));
    ASSERT_TRUE(own && own->exists && !own->zombie);
    EXPECT_EQ(runOf({"install", "--pid", self}).targetStart, own->start);
    EXPECT_EQ(runOf({"install", "--pid", self, "--pid-start", "5"}).targetStart, own->start) << "one piece falls back";
    EXPECT_EQ(runOf({"install", "--pid", self, "--pid-start", "5.7"}).targetStart, (ProcStart{5, 7}));
    EXPECT_EQ(runOf({"install", "--pid", self, "--pid-start", "+5.+7"}).targetStart, (ProcStart{5, 7}));
    // A start counted from boot is never negative: such a text falls back too.
    EXPECT_EQ(runOf({"install", "--pid", self, "--pid-start", "-5.7"}).targetStart, own->start);
    EXPECT_EQ(runOf({"install", "--pid", "0"}).targetStart, std::nullopt);
    EXPECT_EQ(runOf({"install", "--pid", "-1"}).targetStart, std::nullopt);
    EXPECT_EQ(runOf({"install", "--pid", "x"}).targetPID, 0);

    // A process that has ended but is not reaped yet is a zombie: no start.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_TRUE(waitFor([&] {
        auto r = procRecord(child, runOf({}));
        return r && r->zombie;
    }));
    EXPECT_EQ(runOf({"install", "--pid", std::to_string(child)}).targetStart, std::nullopt);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(procRecord(child, runOf({})), ProcRecord{}) << "a process that does not exist";

    // The hooks come first.
    SwapRun hooked = runOf({});
    hooked.hooks.unreadablePid = ::getpid();
    EXPECT_EQ(procRecord(::getpid(), hooked), std::nullopt);
    hooked.hooks.unreadablePid = 0;
    hooked.hooks.procRecord = [&](std::int32_t pid) -> std::optional<std::optional<ProcRecord>> {
        if (pid == 4242) return std::optional<ProcRecord>(ProcRecord{true, true, {1, 2}});
        if (pid == 4343) return std::optional<ProcRecord>();
        return std::nullopt;
    };
    EXPECT_EQ(procRecord(4242, hooked), (ProcRecord{true, true, {1, 2}}));
    EXPECT_EQ(procRecord(4343, hooked), std::nullopt);
    EXPECT_EQ(procRecord(::getpid(), hooked), own) << "other ids go on to the kernel";
}

TEST(CommandLine, ProcRecordReadsStateAndFlagsAfterTheLastParenthesis) {
    auto stat = [](const std::string& name, const std::string& state, const std::string& flags) {
        std::string text = "42 (" + name + ") " + state + " 1 2 3 4 5 " + flags;
        for (int field = 10; field <= 21; ++field) text += " 0";
        return text + " 250 9";
    };
    EXPECT_FALSE(ProcRecord::ofStatText(stat("a) R (b", "S", "4194560"))->zombie);
    EXPECT_TRUE(ProcRecord::ofStatText(stat("x", "Z", "0"))->zombie);
    EXPECT_TRUE(ProcRecord::ofStatText(stat("x", "X", "0"))->zombie);
    EXPECT_TRUE(ProcRecord::ofStatText(stat("x", "R", "4194564"))->zombie) << "the exiting flag";
    EXPECT_EQ(ProcRecord::ofStatText(stat("x", "R", "z")), std::nullopt);
    EXPECT_EQ(ProcRecord::ofStatText("42 (x) R 1"), std::nullopt);
    // A kernel thread runs no program file; a name that looks like fields is still the name.
    EXPECT_TRUE(ProcRecord::ofStatText(stat("kworker/0:1", "I", "69238880"))->kernelThread);
    EXPECT_FALSE(ProcRecord::ofStatText(stat("x) Z 1 1", "S", "4194560"))->kernelThread);
    EXPECT_FALSE(ProcRecord::ofStatText(stat("x) Z 1 1", "S", "4194560"))->zombie);
    EXPECT_EQ(ProcRecord::nameOfStatText(stat("x) Z 1 1", "S", "0")), "x) Z 1 1");
    EXPECT_EQ(ProcRecord::nameOfStatText(stat("", "S", "0")), "");
    EXPECT_EQ(ProcRecord::nameOfStatText("42 x R"), std::nullopt);
}

TEST(CommandLine, DispatchHandsTheRequestsOverAndSummarises) {
    RecordedOperations ops;
    std::ostringstream out;
    SwapRun install = runOf(installWith({}));
    EXPECT_EQ(SwapMain::dispatch(install, ops, {{"QXU_COPY_WAIT", "3"}}, out), 0);
    ASSERT_TRUE(ops.installed);
    EXPECT_EQ(ops.installed->copyWait, 3);
    EXPECT_EQ(out.str(), "qxu-swap: installed\n");
    EXPECT_EQ(install.role, "shim");

    ops.answer = Outcome::timedOut;
    std::ostringstream restoreOut;
    SwapRun restore = runOf({"restore", "--old", "/o", "--dest", "/d", "--id", "com.o", "--wait", "4"});
    EXPECT_EQ(SwapMain::dispatch(restore, ops, {}, restoreOut), 3);
    EXPECT_EQ(ops.restored->wait, 4);
    EXPECT_EQ(restoreOut.str(), "qxu-swap: no action\n");
    EXPECT_EQ(restore.role, "helper");

    std::ostringstream selftestOut;
    SwapRun selftest = runOf({"--selftest"});
    EXPECT_EQ(SwapMain::dispatch(selftest, ops, {}, selftestOut), 1);
    EXPECT_EQ(selftestOut.str(), "FAIL: control: one\nNOTE: a note\nqxu-swap selftest: FAIL (1 failures)\n");

    std::ostringstream probeOut;
    SwapRun probe = runOf({"lock-path", "--probe", "--bundle", "/a/Orlen"});
    probe.hooks.lockFolders = std::make_pair(std::string("/t/shared"), std::string("/t/locks"));
    EXPECT_EQ(SwapMain::dispatch(probe, ops, {}, probeOut), 0);
    auto lines = linesOf(probeOut.str());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], SwapPaths::lockPath("/a/Orlen", "/t/locks"));
    EXPECT_EQ(lines[4], "probe: taken");
}

TEST(CommandLine, CleanupRemovesOnlyTheFolderClaimedAtTheStart) {
    fs::path top = fs::canonical(test::freshFolder("claim"));
    const fs::path own = top / "qxu-swap.orlen-player.AAAAAA";
    writeFile(own / "qxu-swap", "program", fs::perms(0755));
    EXPECT_EQ(SwapMain::ownFolder((top / "plain/qxu-swap").string()), std::nullopt);
    EXPECT_EQ(SwapMain::ownFolder(std::string("relative/qxu-swap.x/qxu-swap")), std::nullopt);
    EXPECT_EQ(SwapMain::ownFolder(std::nullopt), std::nullopt);
    auto claimed = SwapMain::ownFolder((own / "qxu-swap").string());
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->parent, top.string());
    EXPECT_EQ(claimed->name, "qxu-swap.orlen-player.AAAAAA");

    // Replaced after the start by another folder of the same name: kept.
    SwapRun run({"install", "--cleanup"}, Seal({}), RehearsalSwitches{}, claimed);
    fs::rename(own, top / "moved");
    writeFile(own / "planted", "keep");
    EXPECT_FALSE(SwapMain::removeOwnFolder(run));
    EXPECT_EQ(slurp(own / "planted"), "keep");
    // Replaced by a link to the claimed folder: neither is touched.
    fs::remove_all(own);
    fs::create_directory_symlink(top / "moved", own);
    EXPECT_FALSE(SwapMain::removeOwnFolder(run));
    EXPECT_TRUE(fs::exists(top / "moved/qxu-swap"));
    // The claimed folder itself under its name: removed, with what it holds.
    fs::remove(own);
    fs::rename(top / "moved", own);
    EXPECT_TRUE(SwapMain::removeOwnFolder(run));
    EXPECT_FALSE(fs::exists(fs::symlink_status(own)));
}
