// The rehearsal switches in-process: where a pause stops and how it goes on,
// and the relaunch record; and the rehearsal build's own closing line.
#include <gtest/gtest.h>

#include <unistd.h>

#include "QXUSwapHelper/Relaunch.hpp"
#include "QXUSwapHelper/SwapMoves.hpp"
#include "InstallBed.hpp"

using namespace qx;
using namespace swaptest;

namespace {

SwapRun rehearsing(RehearsalSwitches switches) {
    switches.build = true;
    return SwapRun({}, Seal({}), std::move(switches), std::nullopt);
}

}  // namespace

TEST(Rehearsal, APauseStopsOnlyWhereItIsToldAndGoesOnAtItsGoFile) {
    const fs::path dir = test::freshFolder("pauses");
    std::vector<std::string> called;
    {  // A name not listed: the hook only.
        auto run = rehearsing({.pauseAt = {"copy"}, .pauseDir = dir.string()});
        run.hooks.pause = [&](const std::string& name) { called.push_back(name); };
        Report report(std::nullopt, "shim");
        pausePoint(run, "exchange", report);
        EXPECT_TRUE(report.lines().empty());
        EXPECT_TRUE(fs::is_empty(dir));
    }
    {  // A listed name without a pause folder: nothing.
        auto run = rehearsing({.pauseAt = {"copy"}});
        Report report(std::nullopt, "shim");
        pausePoint(run, "copy", report);
        EXPECT_TRUE(report.lines().empty());
    }
    {  // A go file already there: it says so, leaves its pid, and goes on at once.
        auto run = rehearsing({.pauseAt = {"copy", "record"}, .pauseDir = dir.string()});
        run.hooks.pause = [&](const std::string& name) { called.push_back(name); };
        writeFile(dir / "copy.paused", "stale\n");
        writeFile(dir / "copy.go", "");
        Report report(std::nullopt, "shim");
        pausePoint(run, "copy", report);
        EXPECT_EQ(report.lines(), (std::vector<std::string>{"rehearsal: paused at copy", "rehearsal: going on from copy"}));
        EXPECT_EQ(slurp(dir / "copy.paused"), std::to_string(::getpid()) + "\n") << "replaced, with this pid";
        EXPECT_TRUE(fs::exists(dir / "copy.go")) << "the harness cleans up its go file";
    }
    EXPECT_EQ(called, (std::vector<std::string>{"exchange", "copy"})) << "the hook comes first, in every case";
}

TEST(Rehearsal, ARelaunchIsRecordedInsteadOfPerformedAndAFailedRecordSaysSo) {
    const fs::path dir = test::freshFolder("open-record");
    {
        auto run = rehearsing({.openRecord = (dir / "opened").string()});
        Report report(std::nullopt, "shim");
        EXPECT_TRUE(runOpen({"-g", "--env", "QX_BACKGROUND_LAUNCH=1", "-a", "/opt/App"}, report, run));
        const std::string line = slurp(dir / "opened");
        EXPECT_EQ(line.rfind("open ", 0), 0u);
        EXPECT_NE(line.find(" -g\t--env\tQX_BACKGROUND_LAUNCH=1\t-a\t/opt/App\n"), std::string::npos) << line;
        EXPECT_TRUE(report.lines().empty());
    }
    {  // A record path that is a folder: the .failed file beside it tells why.
        fs::create_directories(dir / "taken");
        const std::string record = (dir / "taken").string();
        auto run = rehearsing({.openRecord = record});
        Report report(std::nullopt, "shim");
        EXPECT_TRUE(runOpen({"-a", "/opt/App"}, report, run));
        ASSERT_EQ(report.lines().size(), 1u);
        EXPECT_EQ(report.lines()[0].rfind("rehearsal: the open record " + record + " could not be written (errno ", 0),
                  0u)
            << report.lines()[0];
        const std::string failed = slurp(record + ".failed");
        EXPECT_EQ(failed.rfind("errno " + std::to_string(EISDIR) + ": open ", 0), 0u) << failed;
    }
}

TEST(Rehearsal, OnlyTheRehearsalBuildSaysItsSwitchesAreCompiledIn) {
    // The rehearsal build's self-test never passes: a test folder carrying
    // it as its program cannot be sealed, so its seal cases are not measured.
    // The self-test runs every scenario (seconds when idle, minutes on a loaded machine).
    auto rehearsal = test::run({rehearsalProgram(), "--selftest"}, {}, 300);
    EXPECT_EQ(rehearsal.status, 1);
    auto lines = linesOf(rehearsal.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("qxu-swap selftest: FAIL (", 0), 0u) << rehearsal.out;
    const std::string tail = " failures); rehearsal switches compiled in";
    ASSERT_GT(lines.back().size(), tail.size());
    EXPECT_EQ(lines.back().substr(lines.back().size() - tail.size()), tail) << rehearsal.out;
    auto release = test::run({helperProgram(), "--selftest"}, {}, 300);
    lines = linesOf(release.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("qxu-swap selftest: ", 0), 0u) << release.out;
    EXPECT_EQ(release.out.find("compiled in"), std::string::npos);
}
