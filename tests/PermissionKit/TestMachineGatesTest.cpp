// The test-machine gates as pure rules: the forced reading, the marker's
// parse, the act gate, the claim's parse, and the survival self-test that
// drives them all, with a broken rule to show it catches one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "PermissionKit/QXSurvivalCore.hpp"
#include "PermissionKitSelftest/QXSurvivalCoreSelftest.hpp"

using qx::QXSurvivalCore;
using Window = QXSurvivalCore::ForcedWindow;

namespace {

// The times in the gate tests are offsets from this fixed moment, so no expected result depends on
// the real clock.
constexpr double T = 1'000'000;
constexpr const char* kMarker = "/home/tester/.orlen-player/permission-test-window.json";
constexpr const char* kPrefix = "/opt/orlen-player";

// Stands in for the machine check: one exact model string counts as a test machine, so "Mac17,10"
// gives false. The rule under test receives just this boolean.
bool vm(std::string_view model) { return model == "VirtualMac2,1"; }

}  // namespace

TEST(TestMachineGates, ForcedReadingFollowsTheWindowKinds) {
    // Windows a and c end, at T + 20 and T + 30, while b and d have no end. All four list the
    // single id "screen", so the row that asks for "accessibility" misses on the id and on nothing
    // else.
    const std::optional<Window> a = Window{"a", {"screen"}, T + 20}, b = Window{"b", {"screen"}, std::nullopt},
                                c = Window{"c", {"screen"}, T + 30}, d = Window{"d", {"screen"}, std::nullopt};
    struct Case {
        const char* what;
        // The result expected when the permission is really held: true lets the grant through,
        // false means the window hides it.
        bool expected;
        std::optional<Window> marker;
        double now;
        int pid;
        std::optional<int> claim;
        bool fresh;
        // These defaults satisfy the machine, path and id conditions. A row overrides them from
        // the left, so it repeats the earlier ones to reach a later one.
        const char* model = "VirtualMac2,1";
        const char* markerPath = kMarker;
        const char* id = "screen";
    };
    // The end of a window is exclusive: at T + 20 window a no longer hides the grant. Inside a,
    // pid 12 with claim 10 reads the real grant, whereas pid 10 with no claim yet reads as
    // missing. The sibling row shows that the prefix is matched by whole folder names, because
    // "/opt/orlen-player2" also begins with the characters of kPrefix.
    const Case cases[] = {
        {"a: the claimant inside the window", false, a, T + 5, 10, 10, false},
        {"a: the claimant after it", true, a, T + 21, 10, 10, false},
        {"a: at the end exactly", true, a, T + 20, 10, 10, false},
        {"a: a fresh copy", true, a, T + 5, 12, 10, true},
        {"a: no claim yet", false, a, T + 5, 10, std::nullopt, false},
        {"b: the claimant for good", false, b, T + 1e7, 10, 10, false},
        {"b: another process", true, b, T, 11, 10, false},
        {"b: a fresh copy", true, b, T, 12, 10, true},
        {"c: a fresh copy inside", false, c, T + 5, 12, std::nullopt, true},
        {"c: anyone after", true, c, T + 31, 12, 10, false},
        {"d: for everyone", false, d, T + 1e7, 99, 10, true},
        {"a physical machine", true, d, T, 10, 10, false, "Mac17,10"},
        {"a marker inside the prefix", true, d, T, 10, 10, false, "VirtualMac2,1",
         "/opt/orlen-player/share/orlen-player/permission-test-window.json"},
        {"a sibling of the prefix is outside it", false, d, T, 10, 10, false, "VirtualMac2,1",
         "/opt/orlen-player2/permission-test-window.json"},
        {"an unlisted id", true, d, T, 10, 10, false, "VirtualMac2,1", kMarker, "accessibility"},
        {"no marker", true, std::nullopt, T, 10, 10, false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(QXSurvivalCore::forcedReading(true, k.id, k.fresh, k.pid, k.claim, k.now, k.marker, vm(k.model),
                                                k.markerPath, kPrefix),
                  k.expected)
            << k.what;
        // A forced window never makes a missing grant read as held.
        EXPECT_FALSE(QXSurvivalCore::forcedReading(false, k.id, k.fresh, k.pid, k.claim, k.now, k.marker, vm(k.model),
                                                   k.markerPath, kPrefix))
            << k.what;
    }
    // A copy outside any install prefix has nothing inside it.
    EXPECT_FALSE(QXSurvivalCore::forcedReading(true, "screen", false, 10, 10, T, d, true, kMarker, ""));
}

TEST(TestMachineGates, MarkerParseTakesOnlyTheStatedShape) {
    using P = std::optional<Window>;
    // Wrapping the text in a string makes "" a present but empty marker, which differs from the
    // absent marker passed as nullopt at the end of this test.
    auto parse = [](const char* text) { return QXSurvivalCore::parseForcedWindow(std::string(text)); };
    EXPECT_EQ(parse(R"({"window":"c","ids":["screen"],"until":1000045})"), P(Window{"c", {"screen"}, 1000045.0}));
    // Repeated ids collapse to one, the unknown key is ignored, and a missing until leaves the
    // window without an end.
    EXPECT_EQ(parse(R"({"window":"a","ids":["x","x","y"],"other":1})"), P(Window{"a", {"x", "y"}, std::nullopt}));
    // An until that is no number is no end: the window holds for good.
    EXPECT_EQ(parse(R"({"window":"b","ids":["x"],"until":"soon"})"), P(Window{"b", {"x"}, std::nullopt}));
    EXPECT_EQ(parse(R"({"window":"b","ids":["x"],"until":null})"), P(Window{"b", {"x"}, std::nullopt}));
    // One bad part rejects the whole marker: the id 3 beside "x" is not merely dropped. Window
    // kinds are case-sensitive, so "A" is unknown although "a" is valid, and an empty id list is
    // refused too.
    for (const char* bad : {R"({"window":"d","ids":[]})", R"({"window":"e","ids":["x"]})", R"({"window":"A","ids":["x"]})",
                            R"({"ids":["x"]})", R"({"window":"a","ids":["x",3]})", R"({"window":"a","ids":"x"})",
                            R"(["window","a"])", "{not json", ""})
        EXPECT_FALSE(parse(bad)) << bad;
    EXPECT_FALSE(QXSurvivalCore::parseForcedWindow(std::nullopt));
}

TEST(TestMachineGates, ActGateNeedsEveryCondition) {
    const std::set<std::string> fixtures = {QXSurvivalCore::defaultActFixture};
    const std::string fixture = QXSurvivalCore::defaultActFixture;
    const std::string request = "/home/tester/.orlen-player/permission-act.json";
    struct Case {
        const char* what;
        // Apart from `expected`, the defaults describe an allowed request. A row changes one
        // condition and keeps `expected` false, so a refusal can be traced to that condition.
        bool machine = true;
        std::string target = QXSurvivalCore::defaultActFixture;
        std::optional<std::string> nonce = "n1";
        std::string path = "/home/tester/.orlen-player/permission-act.json";
        std::optional<double> expires = T + 60;
        bool expected = false;
    };
    // The expiry must lie after now and at most 600 s ahead. T + 600 passes and T + 600.5 does
    // not; T itself counts as expired. The value 1e308 shows that a huge but finite expiry is
    // refused like any other that is too far ahead.
    const Case cases[] = {
        {.what = "allowed", .expected = true},
        {.what = "599 s ahead", .expires = T + 599, .expected = true},
        {.what = "600 s ahead", .expires = T + 600, .expected = true},
        {.what = "600.5 s ahead", .expires = T + 600.5},
        {.what = "1e308", .expires = 1e308},
        {.what = "expiring now", .expires = T},
        {.what = "expired", .expires = T - 1},
        {.what = "no expiry", .expires = std::nullopt},
        {.what = "a physical machine", .machine = false},
        {.what = "another application", .target = "org.gnome.Nautilus"},
        {.what = "no nonce", .nonce = std::nullopt},
        {.what = "an empty nonce", .nonce = ""},
        {.what = "inside the install prefix", .path = "/opt/orlen-player/share/orlen-player/permission-act.json"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(QXSurvivalCore::actHookAllowed(k.machine, k.target, k.nonce, k.path, kPrefix, k.expires, T, fixtures),
                  k.expected)
            << k.what;
    // The setting decides which fixtures count.
    EXPECT_TRUE(QXSurvivalCore::actHookAllowed(true, "org.example.Other", "n", request, kPrefix, T + 1, T,
                                               {"org.example.Other"}));
    // The default fixture gets no exception: once the set names another application, it is refused
    // like any target outside the set.
    EXPECT_FALSE(QXSurvivalCore::actHookAllowed(true, fixture, "n", request, kPrefix, T + 1, T, {"org.example.Other"}));
}

TEST(TestMachineGates, ClaimIsOneProcessIdOrNone) {
    using qx::QXForcedWindowSwitch;
    // White space around the number is trimmed and a leading sign is accepted. The parser does not
    // judge whether the value can be a process id, so "-3" comes back as -3.
    EXPECT_EQ(QXForcedWindowSwitch::parseClaim(" 12\n"), 12);
    EXPECT_EQ(QXForcedWindowSwitch::parseClaim("+7"), 7);
    EXPECT_EQ(QXForcedWindowSwitch::parseClaim("-3"), -3);
    // This is the largest 32-bit int. The list below holds the next number up, which must give no
    // claim and not wrap to a negative id.
    EXPECT_EQ(QXForcedWindowSwitch::parseClaim("2147483647"), 2147483647);
    // The whole trimmed text has to be one decimal number. A parser that stopped at the first odd
    // character would read 12 from "12abc" and 0 from "0x10".
    for (const char* bad : {"12abc", "", " \n", "2147483648", "1 2", "0x10", "++1", "1.0"})
        EXPECT_FALSE(QXForcedWindowSwitch::parseClaim(bad)) << bad;
}

TEST(TestMachineGates, LiveProcessesAndTheirPrograms) {
    const auto pids = QXSurvivalCore::livePIDs();
    // The list is optional, so the test stops here on failure; the next checks dereference it.
    ASSERT_TRUE(pids);
    EXPECT_NE(std::find(pids->begin(), pids->end(), int(::getpid())), pids->end());
    EXPECT_TRUE(std::all_of(pids->begin(), pids->end(), [](int p) { return p > 0; }));
    const auto self = QXSurvivalCore::livePath(::getpid());
    ASSERT_TRUE(self);
    // This is the file name of the running test program, so renaming the test target means
    // changing this string as well.
    EXPECT_EQ(std::filesystem::path(*self).filename(), "test_PermissionKit");
    EXPECT_FALSE(QXSurvivalCore::livePath(0));
    EXPECT_FALSE(QXSurvivalCore::livePath(-1));
}

TEST(SurvivalSelftest, PassesWithTheRealRules) {
    std::ostringstream out, err;
    EXPECT_TRUE(qx::QXSurvivalCoreSelftest().run(out, err)) << err.str();
    // The line is compared in full, counts included, so adding or removing a decoy in the selftest
    // changes this text too.
    EXPECT_EQ(out.str(),
              "permission survival selftest: OK (8 build-copy decoys refused, held once kept across 4 decoys, login "
              "clock, forced windows a to d, act hook gated)\n");
    EXPECT_EQ(err.str(), "");
    // The tool's form writes the same line to standard output.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(qx::QXSurvivalCoreSelftest::selftest());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), out.str());
}

TEST(SurvivalSelftest, NamesEveryBrokenRuleItCatches) {
    // Downloads taken for an install prefix, and a window "d" that forgets fresh copies.
    qx::QXSurvivalCoreSelftest::Rules broken;
    // Rules left unset keep their defaults, which is why the expected report names just the two
    // failures caused here.
    broken.writerKind = [](const std::string& path, const std::optional<std::string>& resolved,
                           const std::vector<std::string>& arguments, const std::string& home) {
        // Only paths under the Downloads folder get the wrong answer; the others go to the real
        // rule, so the remaining decoys still pass.
        if (path.starts_with("/home/tester/Downloads/")) return QXSurvivalCore::WriterKind::installed;
        return QXSurvivalCore::writerKind(path, resolved, arguments, home);
    };
    broken.forcedReading = [](bool real, std::string_view id, bool fresh, int pid, std::optional<int> claim, double now,
                              const std::optional<Window>& marker, bool machine, std::string_view markerPath,
                              std::string_view prefix) {
        // Returning the real reading for a fresh copy breaks the "everywhere" part of window d,
        // while older processes still see the grant hidden.
        if (fresh && marker && marker->window == "d") return real;
        return QXSurvivalCore::forcedReading(real, id, fresh, pid, claim, now, marker, machine, markerPath, prefix);
    };
    std::ostringstream out, err;
    EXPECT_FALSE(qx::QXSurvivalCoreSelftest(broken).run(out, err));
    // A failed run leaves standard output empty; the report goes to the error stream, with a line
    // for each failed check.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(),
              "permission survival selftest FAILED:\n"
              "G1 decoy: a Downloads copy may not write\n"
              "4d: off everywhere for good\n");
}

TEST(SurvivalSelftest, TooFewChecksIsNotMeasured) {
    // Every check holds, but the run is held to more checks than it has.
    qx::QXSurvivalCoreSelftest::Rules strict;
    // The run has 58 checks, so a floor of 100 cannot be met. This guards against a selftest that
    // passes because it skipped its checks.
    strict.expectedChecks = 100;
    std::ostringstream out, err;
    EXPECT_FALSE(qx::QXSurvivalCoreSelftest(strict).run(out, err));
    // The message quotes the real number of checks, so this text changes whenever the selftest
    // gains or loses one.
    EXPECT_EQ(err.str(), "permission survival selftest FAILED:\nNOT MEASURED: only 58 checks ran, expected 100 or more\n");
}
