// The run report: its lines, the updater log it mirrors them to, the
// outcomes and the closing lines.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "QXUSwapHelper/Report.hpp"
#include "SwapTestSupport.hpp"

using namespace qx;
using namespace swaptest;

// The log's folders do not exist at first, so writing the first line has to create them. lines()
// gives back what say() was given, line feeds included.
TEST(Report, KeepsEveryLineAndLogsEachAsOneWholeLine) {
    fs::path top = test::freshFolder("report");
    const std::string log = (top / "made/on/demand/updater.log").string();
    Report report(log, "shim");
    report.say("pid 812 exited; swapping");
    report.say("two\nlines");
    EXPECT_EQ(report.lines(), (std::vector<std::string>{"pid 812 exited; swapping", "two\nlines"}));
    auto logged = linesOf(slurp(log));
    ASSERT_EQ(logged.size(), 2u) << "a line feed in a line never splits it in the log";
    // regex_match covers the whole logged line, so nothing may stand before the time or after the
    // text.
    EXPECT_TRUE(std::regex_match(logged[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d shim: pid 812 exited; swapping)")))
        << logged[0];
    // The summary joins the lines with "; " and keeps the line feed inside the second one, so it
    // can itself span two lines.
    EXPECT_EQ(report.summary(), "qxu-swap: pid 812 exited; swapping; two\nlines");
    EXPECT_EQ(Report(std::nullopt, "helper").summary(), "qxu-swap: no action");

    // Without a log nothing is written; a log that cannot be written loses
    // only the file's copy.
    Report quiet(std::nullopt, "helper");
    quiet.say("kept");
    EXPECT_EQ(quiet.lines(), std::vector<std::string>{"kept"});
    // A plain file stands where the log's folder would be, so the open fails for root too, which
    // permission bits alone would not ensure.
    writeFile(top / "blocker", "file");
    Report blocked((top / "blocker/updater.log").string(), "helper");
    blocked.say("still kept");
    EXPECT_EQ(blocked.lines(), std::vector<std::string>{"still kept"});
}

TEST(Report, TwoProcessesWritingOneLogNeverSplitALine) {
    fs::path top = test::freshFolder("interleave");
    const std::string log = (top / "updater.log").string();
    const int perWriter = 10000;
    std::vector<pid_t> writers;
    for (const char* role : {"shim", "helper"}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves by _exit, so it does not return into the test runner or flush output
        // buffers copied from the parent.
        if (pid == 0) {
            Report report(log, role);
            // The filler repeats the role's first letter, 60 times "s" or "h", so a line mixed
            // from both writers fails the pattern below.
            const std::string filler(60, role[0]);
            for (int i = 0; i < perWriter; ++i) report.say(std::to_string(i) + " " + filler);
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::regex whole(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (shim: (\d+) s{60}|helper: (\d+) h{60}))");
    // next[0] is the number expected next from the shim, next[1] from the helper.
    std::vector<int> next(2, 0);
    int count = 0;
    for (const auto& line : linesOf(slurp(log))) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << "line " << count << ": " << line;
        const int writer = m[2].matched ? 0 : 1;
        EXPECT_EQ(std::stoi(m[writer == 0 ? 2 : 3].str()), next[writer]++) << "each writer's lines stay in order";
        ++count;
    }
    // The order check cannot notice lines lost at a writer's end; the total of 20000 can.
    EXPECT_EQ(count, 2 * perWriter);
}

TEST(Outcome, ExitStatusesAndClosingLines) {
    // refused and usage share a closing line, so the status, 1 or 64, tells them apart.
    struct Case {
        Outcome outcome;
        int status;
        const char* line;
    } cases[] = {
        {Outcome::done, 0, "done"},
        {Outcome::refused, 1, "ended without installing"},
        {Outcome::doubt, 2, "ended in doubt; nothing more was changed"},
        {Outcome::timedOut, 3, "ended without installing (timed out)"},
        {Outcome::usage, 64, "ended without installing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exitStatus(c.outcome), c.status);
        EXPECT_EQ(outcomeFromRaw(c.status), c.outcome);
        EXPECT_EQ(finalLine(c.outcome, std::nullopt), c.line);
    }
    // These sit just outside the known values: 4 follows 3, and 63 and 65 surround 64.
    for (int other : {-1, 4, 63, 65, 255}) EXPECT_EQ(outcomeFromRaw(other), std::nullopt) << other;
    EXPECT_EQ(finalLine(Outcome::done, "reopened /opt/Orlen"), "done; reopened /opt/Orlen");
}
