// Starting other programs with a time limit, and reopening the application
// through the opener the application's own relaunch uses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "QXUSwap/Opener.hpp"
#include "QXUSwapHelper/Relaunch.hpp"
#include "QXUSwapHelper/SwapRun.hpp"
#include "SwapTestSupport.hpp"

using namespace qx;
using namespace swaptest;

namespace {

// hooks.open is left unset, so runOpen really starts the opener. A test that wants to catch the
// call sets the hook on the run it gets.
SwapRun bareRun() { return SwapRun({}, Seal({}), RehearsalSwitches{}, std::nullopt); }

// An install folder whose program writes how many arguments it was given and
// the background-launch variable to `record` (whole, by a rename).
void makeRecordingBundle(const fs::path& bundle, const fs::path& record) {
    // ${QX_BACKGROUND_LAUNCH-unset} gives "unset" only when the variable does not exist; an empty
    // value would show as "bg=". The record path stands in single quotes in the script, so it must
    // not contain one itself.
    makeBundle(bundle, "com.o", "1", "1",
               "#!/bin/sh\n{ printf 'argc=%s\\n' \"$#\"; printf 'bg=%s\\n' \"${QX_BACKGROUND_LAUNCH-unset}\"; } > '" +
                   record.string() + ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n");
}

}  // namespace

TEST(Spawn, AnswersTheStatusAndKillsAProgramPastItsLimit) {
    // -1 stands for a program that could not be started, a value no exit status can take.
    EXPECT_EQ(spawn("/no/such/program", {}), -1);
    EXPECT_EQ(spawn("/bin/sh", {"-c", "exit 7"}), 7);
    EXPECT_EQ(spawn("/bin/sh", {"-c", "echo noise; echo more >&2; exit 0"}), 0);
    EXPECT_EQ(spawn("/bin/sh", {"-c", "test -n \"$HOME\""}), 0) << "the environment is the helper's own";
    auto start = std::chrono::steady_clock::now();
    // 137 is 128 + 9, the shell's way of writing death by SIGKILL. The limit of 0.3 seconds ends a
    // sleep of 30.
    EXPECT_EQ(spawn("/bin/sleep", {"30"}, 0.3), 137);
    // The bound lies well above the limit, to allow for a loaded machine, but below the 30 seconds
    // of the sleep. It can hold only if the program was cut off and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(kToolLimitSeconds, 30);
    EXPECT_EQ(kCopyLimitSeconds, 600);
}

TEST(Relaunch, OpenArgumentsByMode) {
    // An empty list stands for no relaunch; the other two modes end with -a and the bundle.
    EXPECT_EQ(openArguments(Relaunch::none, "/opt/Orlen"), std::vector<std::string>{});
    EXPECT_EQ(openArguments(Relaunch::front, "/opt/Orlen"), (std::vector<std::string>{"-a", "/opt/Orlen"}));
    EXPECT_EQ(openArguments(Relaunch::background, "/opt/Orlen"),
              (std::vector<std::string>{"-g", "--env", "QX_BACKGROUND_LAUNCH=1", "-a", "/opt/Orlen"}));
}

TEST(Relaunch, RunOpenStartsTheOpenerOrTheHookInstead) {
    fs::path top = test::freshFolder("reopen");
    const fs::path bundle = top / "Orlen";
    const fs::path record = top / "record";
    makeRecordingBundle(bundle, record);
    SwapRun run = bareRun();
    Report report(std::nullopt, "shim");

    struct Case {
        Relaunch mode;
        std::string background;
    } cases[] = {{Relaunch::front, "bg=unset"}, {Relaunch::background, "bg=1"}};
    // The relaunch sets no other variable and hands the copy no arguments.
    for (const auto& c : cases) {
        // A record left by the previous mode would satisfy the wait at once, and the old content
        // would be compared.
        fs::remove(record);
        // False means that the opener was really started; true, as further down, means that the
        // hook took its place. It is not a sign of success or failure.
        EXPECT_FALSE(runOpen(openArguments(c.mode, bundle.string()), report, run)) << rawValue(c.mode);
        // The test waits because the copy may write its record after runOpen has returned. The
        // script's rename makes both lines appear together, so the file can be read as soon as it
        // exists.
        ASSERT_TRUE(waitFor([&] { return fs::exists(record); })) << rawValue(c.mode);
        EXPECT_EQ(linesOf(slurp(record)), (std::vector<std::string>{"argc=0", c.background})) << rawValue(c.mode);
    }

    // With the hook set nothing is started and nothing is said.
    fs::remove(record);
    std::vector<std::vector<std::string>> asked;
    run.hooks.open = [&](const std::vector<std::string>& args) { asked.push_back(args); };
    EXPECT_TRUE(runOpen(openArguments(Relaunch::front, bundle.string()), report, run));
    EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"-a", bundle.string()}}));
    EXPECT_TRUE(report.lines().empty());
    EXPECT_FALSE(fs::exists(record));
    // The control: the same open without the hook starts the copy.
    run.hooks.open = nullptr;
    EXPECT_FALSE(runOpen({"-a", bundle.string()}, report, run));
    ASSERT_TRUE(waitFor([&] { return fs::exists(record); }));
}

TEST(Relaunch, TheOpenerStartsTheProgramTheBundleNames) {
    fs::path top = test::freshFolder("named");
    const fs::path record = top / "record";
    // Each program writes its own name, so the record says which one ran.
    auto program = [&](const std::string& name) {
        return "#!/bin/sh\necho " + name + " > '" + record.string() + ".tmp'\nmv '" + record.string() + ".tmp' '" +
               record.string() + "'\n";
    };
    struct Case {
        const char* what;
        std::string executable;  // the member as written in bundle.json; empty: none
        // What spawn answers for the opener itself, not for the program it starts.
        int status;
        const char* ran;  // nullptr: nothing started
    } cases[] = {
        {"a name of its own", R"("executable":"orlen-recorder")", 0, "orlen-recorder"},
        {"no name", "", 0, "orlen-player"},
        {"blanks around the colon", R"("executable" :  "orlen-recorder")", 0, "orlen-recorder"},
        {"a path", R"("executable":"../../bin/orlen-recorder")", 0, "orlen-player"},
        {"a dot", R"("executable":".")", 0, "orlen-player"},
        {"not a string", R"("executable":7)", 0, "orlen-player"},
        {"written with escapes", R"("executable":"orlen-rec\u006frder")", 1, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path bundle = top / ("App" + std::to_string(n++));
        // Written by hand so that the member reaches the file exactly as spelled, blanks and
        // escapes included. The first case gives
        // {"identifier":"com.o","version":"1","build":"1","executable":"orlen-recorder"}; an empty
        // member adds no comma either.
        writeFile(bundle / BundleIdentity::kRelativePath,
                  R"({"identifier":"com.o","version":"1","build":"1")" +
                      (c.executable.empty() ? std::string() : "," + c.executable) + "}");
        // Both programs are present in each bundle, so a wrong choice runs and records the wrong
        // name instead of merely failing to start.
        writeFile(bundle / "bin/orlen-player", program("orlen-player"), fs::perms(0755));
        writeFile(bundle / "bin/orlen-recorder", program("orlen-recorder"), fs::perms(0755));
        if (c.ran) {
            // The helper's own reader is held to the same expectation as the opener, so the two
            // cannot drift apart unnoticed. The escaped name is left out, since the opener starts
            // nothing for it.
            auto identity = BundleIdentity::read(bundle.string());
            ASSERT_TRUE(identity) << c.what;
            EXPECT_EQ(identity->executable, c.ran) << c.what << ": the opener reads the name as the helper does";
        }
        fs::remove(record);
        std::vector<std::string> args = Opener::prefix();
        args.insert(args.end(), {"-a", bundle.string()});
        EXPECT_EQ(spawn(Opener::kShell, args), c.status) << c.what;
        if (!c.ran) {
            EXPECT_FALSE(fs::exists(record)) << c.what;
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return fs::exists(record); })) << c.what;
        EXPECT_EQ(slurp(record), std::string(c.ran) + "\n") << c.what;
    }
}
