// "orlen-player --permission-lint" in the built program: the self-test run
// beats the demo flags and prints one line per self-test; the lint over the
// catalogue meets the bar in a fresh home and reports another program's
// permission record as a collision.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Platform/ProcessStart.hpp"
#include "support/TestEnv.hpp"

namespace {

// The -1 stays when collect hands back no result, so such a run fails the checks for 0 and for 1
// alike.
struct LintRun {
    int status = -1;
    std::string out;
};

// The program in a home of its own, standard error kept apart.
LintRun lint(const std::filesystem::path& home, const std::string& flags) {
    // The shell opens this file before it starts the program, so home must exist already; in a
    // missing folder the redirect fails and the program does not run.
    const auto err = home / "stderr.txt";
    // The assignments in front of the command hold for that one run. Paths stand in single quotes,
    // so they may hold spaces but no single quote; flags stay unquoted so that the shell splits
    // "--selftest --drag-demo" into two arguments.
    const std::string command = "HOME='" + home.string() + "' XDG_CONFIG_HOME='" + (home / "config").string() +
                                "' XDG_DATA_HOME='" + (home / "data").string() + "' '" ORLEN_PLAYER
                                "' --permission-lint " + flags + " 2>'" + err.string() + "'";
    auto run = orlen::ProcessStart::collect({"/bin/sh", "-c", command});
    if (!run) return {};
    return {run->status, run->output};
}

// A closing newline adds no empty entry: "a\nb\n" gives two lines, so back() is the last line the
// program printed.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(PermissionLintProgram, SelftestsOnlyEvenWithADemoFlag) {
    const auto home = orlen::test::freshFolder("lint-selftest");
    const LintRun run = lint(home, "--selftest --drag-demo");
    EXPECT_EQ(run.status, 0) << run.out;
    const auto got = lines(run.out);
    // Fatal, because back() on an empty vector below would be undefined.
    ASSERT_GE(got.size(), 6u) << run.out;
    const std::vector<std::string> starts = {"stale-grant selftest OK (", "drag-companion adapter selftest OK (",
                                             "checklist selftest OK ("};
    // Compares beginnings, so the counts inside the brackets may change without touching this
    // test.
    for (const auto& s : starts) {
        bool found = false;
        for (const auto& l : got) found = found || l.starts_with(s);
        EXPECT_TRUE(found) << s << " missing from:\n" << run.out;
    }
    EXPECT_TRUE(got.back().starts_with("checklist selftest OK (")) << "the checklist runs last";
    EXPECT_EQ(run.out.find("permission-lint:"), std::string::npos) << "no lint in a self-test run";
    EXPECT_EQ(run.out.find("FAILED"), std::string::npos) << run.out;
}

TEST(PermissionLintProgram, TheCatalogueMeetsTheBarAndAForeignRecordCollides) {
    const auto home = orlen::test::freshFolder("lint-catalogue");
    const LintRun clean = lint(home, "");
    EXPECT_EQ(clean.status, 0) << clean.out;
    // The whole output is compared, so a single extra finding fails here even if the status stayed
    // 0.
    EXPECT_EQ(clean.out, "permission-lint: 2 permission(s) meet the bar\n");

    const auto other = orlen::test::freshFolder("lint-collision");
    std::filesystem::create_directories(other / ".orlen-player");
    // The temporary stream closes at the end of this statement, so the record is complete on disk
    // before the program starts.
    std::ofstream(other / ".orlen-player/permissions.json") << R"({"accessibilityCheckbox":true})";
    const LintRun collided = lint(other, "");
    EXPECT_EQ(collided.status, 1) << collided.out;
    EXPECT_TRUE(collided.out.starts_with("state-file-collision: " + (other / ".orlen-player/permissions.json").string() +
                                         " is written by something other than this wizard"))
        << collided.out;
    EXPECT_EQ(collided.out.find("meet the bar"), std::string::npos);
    std::stringstream kept;
    kept << std::ifstream(other / ".orlen-player/permissions.json").rdbuf();
    // Compared byte for byte: the record was written without a closing newline, so adding one
    // would fail too.
    EXPECT_EQ(kept.str(), R"({"accessibilityCheckbox":true})") << "the other program's record is left alone";
}

}  // namespace
