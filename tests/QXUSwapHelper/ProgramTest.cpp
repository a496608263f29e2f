// The built qxu-swap program: usage exits touch nothing, the read-only
// commands, the sleep mode, the summary and log of a run, and the clean-up of
// its own private folder only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/SwapMain.hpp"
#include "LockTestSupport.hpp"

using namespace qx;
using namespace swaptest;

namespace {

// Puts the path of the built program in front as argv[0]. A test that needs another copy of the
// program, or a forged argv[0], calls test::run itself, as the clean-up test does.
test::ProcessResult helper(const std::vector<std::string>& args,
                           const std::map<std::string, std::optional<std::string>>& env = {}) {
    std::vector<std::string> argv = {helperProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run(argv, env);
}

// A private copy of the program in `folder`, as the updater makes one.
std::string copyHelperInto(const fs::path& folder) {
    fs::create_directories(folder);
    // No overwrite option is given, so copy_file throws when the folder already holds a qxu-swap:
    // each call needs a folder of its own.
    fs::copy_file(helperProgram(), folder / "qxu-swap");
    return (folder / "qxu-swap").string();
}

}  // namespace

TEST(Program, UsageExitsPrintTheirTextAndTouchNothing) {
    fs::path top = test::freshFolder("usage");
    // Several cases below name this log, so its absence after the loop shows that a usage error is
    // settled before the log is opened.
    const std::string log = (top / "updater.log").string();
    const std::string general = SwapMain::kUsage;
    struct Case {
        std::vector<std::string> args;
        std::string usage;
    } cases[] = {
        {{}, general},
        {{"frobnicate"}, general},
        {{"--log", log, "install"}, general},  // the command is the first argument
        {{"install", "--staged", "/s", "--dest", "/d", "--log", log, "--cleanup"}, SwapMain::kInstallUsage},
        {{"install", "--staged", "/s", "--dest", "/d", "--staged-id"}, SwapMain::kInstallUsage},
        {{"restore", "--old", "/o", "--id", "com.o", "--log", log}, SwapMain::kRestoreUsage},
        {{"lock-path"}, SwapMain::kLockPathUsage},
        {{"lock-path", "--bundle"}, SwapMain::kLockPathUsage},
        {{"pidpath"}, SwapMain::kPidPathUsage},
        {{"pidpath", "--pid", "abc"}, SwapMain::kPidPathUsage},
    };
    for (const auto& c : cases) {
        auto r = helper(c.args);
        std::string shown;
        for (auto& a : c.args) shown += a + " ";
        // 64 sets a malformed command line apart from the 1 that a well-formed but refused install
        // answers in the tests below.
        EXPECT_EQ(r.status, 64) << shown;
        EXPECT_EQ(r.out, c.usage + "\n") << shown;
    }
    EXPECT_FALSE(fs::exists(log)) << "a usage exit writes no log line";
    // The loop compares the program with the same constant it is built from, so a changed text
    // would pass there. This literal copy is what pins the wording, and it has to be edited
    // together with the constant.
    EXPECT_EQ(SwapMain::kInstallUsage,
              std::string("usage: qxu-swap install --pid P [--pid-start S] [--wait 180] --staged S --dest D [--final F] "
                          "--app-id B --staged-id SB [--team T] [--relaunch none|front|background] [--kick LABEL] "
                          "[--log L] [--cleanup] [--lock-wait S]"));
}

TEST(Program, ReadOnlyCommands) {
    fs::path top = fs::canonical(test::freshFolder("readonly"));
    // The trailing slash is deliberate: the names expected below come from "Orlen Player", not
    // from an empty last component. The bundle folder itself is not created, as the paths follow
    // from its name alone.
    const std::string bundle = (top / "Apps/Orlen Player/").string();
    fs::create_directories(top / "Apps");
    auto paths = helper({"lock-path", "--bundle", bundle});
    EXPECT_EQ(paths.status, 0);
    // The order of the lines is part of the contract: shared lock, record, install lock, gate.
    // With --probe the answer follows as a fifth line, which is why index 4 is read below.
    EXPECT_EQ(linesOf(paths.out),
              (std::vector<std::string>{SwapPaths::lockPath(bundle), (top / "Apps/.Orlen Player.qxu-record").string(),
                                        (top / "Apps/.Orlen Player.qxu-lock").string(),
                                        (top / "Apps/.Orlen Player.qxu-gate").string()}));
    EXPECT_EQ(SwapPaths::lockPath(bundle).rfind("/var/tmp/QXUpdate/locks/", 0), 0u);
    EXPECT_FALSE(fs::exists(top / "Apps/.Orlen Player.qxu-lock")) << "printing the paths creates nothing";

    // The probe tries the installation's shared lock alone and lets it go;
    // a lock file it made on the machine's lock root goes again here.
    const std::string lockFile = SwapPaths::lockPath(bundle);
    // Has to be noted before the probe, which may create the file. symlink_status does not follow
    // a link, so a dangling link counts as existing too.
    const bool existed = fs::exists(fs::symlink_status(lockFile));
    auto probe = helper({"lock-path", "--bundle", bundle, "--probe"});
    EXPECT_EQ(probe.status, 0);
    auto probeLines = linesOf(probe.out);
    ASSERT_EQ(probeLines.size(), 5u);
    EXPECT_EQ(probeLines[4], "probe: taken");
    {
        // The block must end before the exclusive holder starts. While this shared lock is held,
        // flock -x would wait, and heldByOthers would already be true because of the shared lock,
        // so the second probe would meet the wrong holder.
        Holder copy(lockFile, true);
        EXPECT_EQ(linesOf(helper({"lock-path", "--bundle", bundle, "--probe"}).out).back(), "probe: running copies");
    }
    {
        Holder install(lockFile, false);
        EXPECT_EQ(linesOf(helper({"lock-path", "--bundle", bundle, "--probe"}).out).back(), "probe: another install");
    }
    // Checked before the file is removed, because heldByOthers also answers false for a file it
    // cannot open.
    EXPECT_FALSE(Holder::heldByOthers(lockFile));
    // A lock belongs to the file, not to its path. If a file that was there before were removed, a
    // process still holding it would go unseen by whoever locks a new file at the same path.
    if (!existed) fs::remove(lockFile);

    auto self = helper({"pidpath", "--pid", std::to_string(::getpid())});
    EXPECT_EQ(self.status, 0);
    EXPECT_EQ(self.out, fs::read_symlink("/proc/self/exe").string() + "\n");
    // This is the largest 32-bit signed value, far above the highest pid Linux hands out, so no
    // process can have it. errno 2 is ENOENT.
    auto none = helper({"pidpath", "--pid", "2147483647"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "pid 2147483647: no path (errno 2)\n");
}

TEST(Program, SleepModeSaysReadyBeforeSleeping) {
    int pipeFds[2];
    // Both ends close on exec, but the copy that dup2 makes as descriptor 1 does not inherit the
    // flag. The program therefore keeps the pipe as its standard output and nothing else of it.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        const std::string program = helperProgram();
        ::execl(program.c_str(), program.c_str(), "--sleep", "30", "ready", nullptr);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buf[16] = {};
    // Blocks until the child writes. The parent has closed its own write end, so a child that
    // fails to exec gives end of file and an empty string here instead of a hang.
    ssize_t n = ::read(pipeFds[0], buf, sizeof buf - 1);
    ::close(pipeFds[0]);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "ready\n");
    int status = 0;
    // With WNOHANG, 0 means that the child exists and has not ended; its pid would come back if it
    // had. The kill after this saves waiting out the 30 seconds.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "still sleeping after saying ready";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);

    auto quick = helper({"--sleep", "0"});
    EXPECT_EQ(quick.status, 0);
    EXPECT_EQ(quick.out, "");
}

TEST(Program, AnInstallRefusedAtOnceIsLogged) {
    fs::path top = test::freshFolder("lacking");
    // Nothing here creates the logs folder, so the program has to make it before it can write its
    // line.
    const std::string log = (top / "logs/updater.log").string();
    // The parent folder of /s is /, and that is the container the message names. --pid and
    // --app-id are left out as well, yet the answer is a refusal with status 1 and a log line, not
    // a usage exit.
    auto install = helper({"install", "--staged", "/s", "--dest", "/d", "--staged-id", "com.o", "--log", log});
    EXPECT_EQ(install.status, 1);
    EXPECT_EQ(install.out, "qxu-swap: the staging container / is not an updater staging folder (QXUpdate-...); nothing changed\n");
    auto logged = linesOf(slurp(log));
    ASSERT_EQ(logged.size(), 1u);
    // Searched for rather than compared whole, because the line starts with a part that this test
    // does not pin. The log says "shim:" where the output says "qxu-swap:".
    EXPECT_NE(logged[0].find(" shim: the staging container / is not an updater staging folder (QXUpdate-...); nothing changed"),
              std::string::npos);
}

TEST(Program, CleanupRemovesOnlyTheFolderTheProgramRunsFrom) {
    fs::path top = test::freshFolder("cleanup");
    // The program's own private folder, and another helper folder that a
    // forged first argument names.
    const std::string own = copyHelperInto(top / "qxu-swap.orlen-player.AAAAAA");
    const std::string other = copyHelperInto(top / "qxu-swap.orlen-player.BBBBBB");
    writeFile(top / "qxu-swap.orlen-player.BBBBBB/keep", "keep");
    const std::vector<std::string> install = {"install", "--staged", "/s", "--dest", "/d", "--staged-id", "com.o",
                                              "--cleanup"};
    // After -c and its script, bash takes the next word as $0 and the rest as $@. So $0 is the
    // copy in BBBBBB, and exec -a starts the copy in AAAAAA with that path as its argv[0]. A
    // clean-up that went by argv[0] would remove BBBBBB.
    std::vector<std::string> forged = {"/bin/bash", "-c", "exec -a \"$0\" \"$@\"", other, own};
    forged.insert(forged.end(), install.begin(), install.end());
    auto r = test::run(forged);
    // The install is refused, and the clean-up is still expected to happen.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(slurp(top / "qxu-swap.orlen-player.BBBBBB/keep"), "keep") << "the forged folder stays";
    EXPECT_FALSE(fs::exists(fs::symlink_status(top / "qxu-swap.orlen-player.AAAAAA"))) << "its own folder goes";

    // A folder of any other name is never removed.
    const std::string plain = copyHelperInto(top / "plain");
    std::vector<std::string> argv = {plain};
    argv.insert(argv.end(), install.begin(), install.end());
    EXPECT_EQ(test::run(argv).status, 1);
    EXPECT_TRUE(fs::exists(plain));

    // Started through a link named like a helper folder: the link's name is
    // not the program's folder, and nothing is followed or removed.
    fs::create_directory_symlink(top / "plain", top / "qxu-swap.orlen-player.CCCCCC");
    // Only argv[0] changes, so --cleanup is still among the arguments. The path as typed has a
    // helper folder's name, while the file that runs lies in plain.
    argv[0] = (top / "qxu-swap.orlen-player.CCCCCC/qxu-swap").string();
    EXPECT_EQ(test::run(argv).status, 1);
    EXPECT_TRUE(fs::exists(plain));
    EXPECT_TRUE(fs::is_symlink(top / "qxu-swap.orlen-player.CCCCCC"));

    // Without --cleanup the own folder stays.
    const std::string kept = copyHelperInto(top / "qxu-swap.orlen-player.DDDDDD");
    std::vector<std::string> noCleanup = {kept, "install", "--staged", "/s", "--dest", "/d", "--staged-id", "x"};
    EXPECT_EQ(test::run(noCleanup).status, 1);
    EXPECT_TRUE(fs::exists(kept));
}

TEST(Program, TheReleaseProgramHoldsNoRehearsalSwitchesAndNoSealTakesTheRehearsalBuild) {
    auto holds = [](const std::string& program) {
        // The file is read into a std::string and searched by its length, so the zero bytes of a
        // binary do not end the search early.
        return slurp(program).find(std::string("QXU_") + "REHEARSAL_") != std::string::npos;
    };
    const std::string rehearsal = (test::binaryDir() / "tests/qxu-swap-rehearsal").string();
    EXPECT_FALSE(holds(helperProgram()));
    EXPECT_TRUE(holds(rehearsal)) << "the check looks for what the rehearsal build holds";

    fs::path top = test::freshFolder("sealed-helper");
    makeBundle(top / "App", "com.example.app", "1", "2");
    fs::create_directories(top / "App/libexec/orlen-player");
    fs::copy_file(helperProgram(), top / "App/libexec/orlen-player/qxu-swap");
    // seal answers the reason for a refusal, so nullopt means the tree was sealed. This shows that
    // the bundle is acceptable with the release program in it.
    EXPECT_EQ(Seal::seal((top / "App").string(), Seal::KeyPair::generate()), std::nullopt);
    // Only the helper is exchanged in a tree that has just been accepted, which ties the refusal
    // to that file. Without overwrite_existing copy_file would throw, as the release program is
    // already there.
    fs::copy_file(rehearsal, top / "App/libexec/orlen-player/qxu-swap", fs::copy_options::overwrite_existing);
    auto refused = Seal::seal((top / "App").string(), Seal::KeyPair::generate());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, "libexec/orlen-player/qxu-swap is a rehearsal build of the swap helper, which a sealed tree "
                        "never holds");
}
