// The local-network self-test as the user runs it: the real binary with no
// display and no bus.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/TestEnv.hpp"

using namespace orlen;

namespace {

// The static counter gives each call its own instance folder, so no run sees preferences left by
// another. TMPDIR is the caller's, who can look into it once the run has ended.
test::ProcessResult selftest(const std::filesystem::path& tmp, bool mapsLog = false) {
    static int n = 0;
    auto env = test::instanceEnv(test::freshFolder("localnet" + std::to_string(++n)));
    env["DISPLAY"] = std::nullopt;
    env["WAYLAND_DISPLAY"] = std::nullopt;
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent";
    env["TMPDIR"] = tmp.string();
    // With this set the loader names on stderr the libraries it opens. The search for libgtk in
    // r.err rests on it: without that list the search would pass and prove nothing.
    if (mapsLog) env["LD_DEBUG"] = "files";
    return test::run({test::playerBinary().string(), "--selftest-local-network"}, env, 30);
}

// getline drops the newline and adds no empty entry after a final one, so back() is the summary
// line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(LocalNetworkSelftest, EightLinesAndTheSummaryAndItsScratchStoreIsGone) {
    auto tmp = test::freshFolder("localnet-tmp");
    auto r = selftest(tmp, true);
    EXPECT_EQ(r.status, 0) << r.err;
    // The FAIL GUARD line belongs to a passing run, which is why the status above is still 0.
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                                "PASS CONTROL a new computer is shown the row first (no remembered port)",
                                "PASS CONTROL a computer whose mesh served before is not asked again",
                                "PASS CONTROL a computer whose remote listened before is not asked again",
                                "PASS DECOY a privileged or junk port is not an earlier install",
                                "PASS CONTROL adopting on an empty store leaves the row to show",
                                "PASS CONTROL adopting after a remembered mesh port records the answer",
                                "FAIL GUARD (expected FAIL) a new computer counted as an earlier install",
                                "PASS GUARD the checker can fail",
                                "local-network: every control passes, every decoy is refused",
                            }));
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the scratch store was left behind";
    EXPECT_EQ(r.err.find("libgtk"), std::string::npos) << "the self-test mapped the toolkit";
    std::filesystem::remove_all(tmp);
}

TEST(LocalNetworkSelftest, AnUnwritableScratchFolderIsNotMeasuredAndFails) {
    // /proc takes no new folders, not even from root, so the result does not depend on who runs
    // the test.
    auto r = selftest("/proc/orlen-no-such-folder");
    EXPECT_EQ(r.status, 1) << r.err;
    auto out = lines(r.out);
    // One fewer than the full run's nine: a single NOT MEASURED line at index 4 takes the place of
    // the two adopting checks. ASSERT keeps out[4] in range.
    ASSERT_EQ(out.size(), 8u) << r.out;
    EXPECT_EQ(out[4], "NOT MEASURED the defaults-suite checks (no suite)");
    EXPECT_EQ(out.back(), "local-network: 1 failure(s)");
}

}  // namespace
