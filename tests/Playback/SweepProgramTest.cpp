// The playback sweep of the built program: a test instance of orlen-player on
// an X display of the test's own, inside a user, mount and network namespace of the
// test's own (unshare -rmn: loopback only, so nothing leaves the machine).
// There a hosts file and a certificate bundle bound over the system's send
// the catalogue's hosts to imitation sites on 127.0.0.1:443 over TLS, with a
// log of every request; the films are generated VP9 clips. The sweep's lines
// are read off the program's standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/PrivateDisplay.hpp"
#include "support/SweepSites.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using test::Env;

constexpr const char* insideMarker = "ORLEN_TEST_SWEEP_NAMESPACE";
// The program's own start, a channel's opening waits and a hunt's steps.
constexpr double startCeiling = 90, runCeiling = 200;

// The catalogue's hosts the imitation sites answer for.
const std::vector<std::string>& siteHosts() {
    static const std::vector<std::string> hosts = {"tubitv.com", "www.netflix.com", "www.amazon.com"};
    return hosts;
}

// Runs `test` of this program again inside a namespace of its own with
// loopback up; true when it ran there (its outcome checked here), false in
// the inner run.
bool ranInOwnNamespace(const std::string& test) {
    if (std::getenv(insideMarker)) return false;
    std::string unshare;
    for (const char* at : {"/usr/bin/unshare", "/bin/unshare"})
        if (fs::exists(at)) unshare = at;
    if (unshare.empty()) {
        [] { GTEST_SKIP() << "no unshare here"; }();
        return true;
    }
    // Beside loopback, a veth pair with an address of its own: the engine's
    // resolver asks only for the address families some interface other
    // than loopback has, so with loopback alone no name resolves.
    const std::string setup =
        "PATH=\"$PATH:/usr/sbin:/sbin\"; ip link set lo up && ip link add eth0 type veth peer name eth1 && "
        "ip addr add 10.77.1.2/24 dev eth0 && ip link set eth0 up && ip link set eth1 up || exit 77; "
        "exec \"$0\" \"$1\"";
    // The sweep's presses move the pointer: the inner run's program gets an
    // X display of its own (Xvfb with openbox, started out here so that it
    // is an ordinary display of this machine's).
    test::PrivateDisplay display;
    if (!display.start()) {
        [] { GTEST_SKIP() << "no display of the test's own"; }();
        return true;
    }
    const auto self = fs::read_symlink("/proc/self/exe");
    auto r = test::run({unshare, "-rmn", "/bin/sh", "-c", setup, self.string(), "--gtest_filter=" + test},
                       {{insideMarker, "1"},
                        {"DISPLAY", display.name()},
                        {"GTEST_OUTPUT", std::nullopt},
                        {"GTEST_TOTAL_SHARDS", std::nullopt},
                        {"GTEST_SHARD_INDEX", std::nullopt}},
                       235);
    if (r.status == 77 || (r.status != 0 && r.err.find("unshare:") != std::string::npos)) {
        [&] { GTEST_SKIP() << "no namespace of the test's own here: " << r.err; }();
        return true;
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out << r.err;
    return true;
}

test::ImitationSites imitationSites() {
    return test::ImitationSites(test::freshFolder("imitation-sites"), ORLEN_SWEEP_SITES,
                                std::filesystem::path(ORLEN_SWEEP_FILM) / "sweep-film.webm", siteHosts());
}

// Xvfb's one output is the television the run enters.
constexpr const char* onXvfb = "television mode: measuring on screen";
constexpr const char* reach =
    "television mode: NOT USED (SWEEP_NO_TV=1). This is a REACH run: whether each channel gets to a film. Every "
    "resolution below is a floor taken in a laptop-sized window, never a ceiling.";
constexpr const char* noDrm = "protected playback: NOT AVAILABLE in this WebKit (no content-protection module)";

void requireProgram() {
    if (!fs::exists(test::playerBinary())) GTEST_FAIL() << "the program is not built";
}

// What the environment asks of a run that opens no channel: the lines from
// the television line to "sweep ends", whole.
TEST(SweepProgram, TheEnvironmentSteersTheRunsThatOpenNoChannel) {
    if (ranInOwnNamespace("SweepProgram.TheEnvironmentSteersTheRunsThatOpenNoChannel")) return;
    requireProgram();
    test::ImitationSites sites = imitationSites();
    const std::string jar = "using Ana's own signed-in jars";
    const std::string refusedHold = " is not a number of seconds from 0 to 3600; holding 70 s instead";
    struct Case {
        Env env;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {{{"ORLEN_VERIFY_PLAYBACK", ",,"}},
         {onXvfb, noDrm, "sweep begins:  (hold 70 s per channel), " + jar, "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", ",,"}, {"SWEEP_NO_TV", "1"}},
         {reach, noDrm, "sweep begins:  (hold 70 s per channel), " + jar, "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", ", ,"}, {"SWEEP_NO_TV", "1"}},
         {reach, noDrm, "sweep begins:  (hold 70 s per channel), " + jar,
          ": NOT MEASURED, no such channel on this computer", "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", "Netflix"}, {"SWEEP_NO_TV", "1"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "abc"}},
         {reach, noDrm, "sweep begins: Netflix (hold 70 s per channel), " + jar,
          "Netflix: NOT MEASURED, no such channel on this computer", "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", ",,"}, {"SWEEP_NO_TV", "1"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "12.5"}},
         {reach, noDrm, "sweep begins:  (hold 12 s per channel), " + jar, "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", ",,"}, {"SWEEP_NO_TV", "1"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "1e400"}},
         {"the hold \"1e400\"" + refusedHold, reach, noDrm, "sweep begins:  (hold 70 s per channel), " + jar,
          "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", ",,"}, {"SWEEP_NO_TV", "1"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "nan"}},
         {"the hold \"nan\"" + refusedHold, reach, noDrm, "sweep begins:  (hold 70 s per channel), " + jar,
          "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", ",,"}, {"SWEEP_NO_TV", "1"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "-5"}},
         {"the hold \"-5\"" + refusedHold, reach, noDrm, "sweep begins:  (hold 70 s per channel), " + jar,
          "sweep ends"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[c.lines.size() - 2]);
        test::SweepInstance run(test::freshFolder("sweep-instance"), c.env);
        ASSERT_TRUE(run.waitForLine("sweep ends", startCeiling)) << run.errors();
        EXPECT_EQ(run.lines(), c.lines) << run.errors();
    }
    // No run opened a channel: the sites saw nothing.
    EXPECT_EQ(sites.count(), 0u);
}

// Two ids, trimmed, in the opening line; the first is opened.
TEST(SweepProgram, TheIdsAreTrimmedAndTheFirstChannelOpens) {
    if (ranInOwnNamespace("SweepProgram.TheIdsAreTrimmedAndTheFirstChannelOpens")) return;
    requireProgram();
    test::ImitationSites sites = imitationSites();
    test::SweepInstance run(test::freshFolder("sweep-instance"), {{"ORLEN_VERIFY_PLAYBACK", " tubi , netflix "}, {"SWEEP_NO_TV", "1"}});
    ASSERT_TRUE(run.waitForLine("sweep begins:", startCeiling)) << run.errors();
    EXPECT_TRUE(run.has("sweep begins: tubi, netflix (hold 70 s per channel), using Ana's own signed-in jars"))
        << run.errors();
    ASSERT_TRUE(test::waitFor([&] { return !sites.requestsFor("tubitv.com").empty(); }, startCeiling));
    EXPECT_EQ(sites.requestsFor("tubitv.com").front().path, "/");
    EXPECT_TRUE(sites.requestsFor("www.netflix.com").empty());
}

// Another verify variable selects the signed-out jars: the run is refused and
// no channel is opened.
TEST(SweepProgram, ASignedOutJarIsRefusedAndOpensNothing) {
    if (ranInOwnNamespace("SweepProgram.ASignedOutJarIsRefusedAndOpensNothing")) return;
    requireProgram();
    test::ImitationSites sites = imitationSites();
    test::SweepInstance run(test::freshFolder("sweep-instance"), {{"ORLEN_VERIFY_PLAYBACK", "tubi"},
                       {"SWEEP_NO_TV", "1"},
                       {"ORLEN_VERIFY_CAPTURE", "1"},
                       {"ORLEN_VERIFY_MAXLIFE", "25"}});
    ASSERT_TRUE(run.waitForLine("REFUSED", startCeiling)) << run.errors();
    // The instance's life ends it: nothing more happens before that.
    ASSERT_TRUE(run.waitForExit(startCeiling)) << run.errors();
    EXPECT_EQ(run.lines(), (std::vector<std::string>{
                               reach, noDrm,
                               "sweep begins: tubi (hold 70 s per channel), using the SIGNED-OUT verify jars",
                               "REFUSED: a picture-quality reading from a signed-out jar measures the sign-in page, "
                               "not the service. Nothing was measured."}))
        << run.errors();
    EXPECT_TRUE(sites.requestsFor("tubitv.com").empty());
}

// A zoom that is no number above 0 writes no zoom line; one that is, does.
TEST(SweepProgram, OnlyAPositiveZoomIsSetAndSaid) {
    if (ranInOwnNamespace("SweepProgram.OnlyAPositiveZoomIsSetAndSaid")) return;
    requireProgram();
    test::ImitationSites sites = imitationSites();
    const std::string zoomLine = "tubi: page zoom set to ";
    for (const char* zoom : {"0", "-1", "x", "1.5"}) {
        SCOPED_TRACE(zoom);
        // The aimed page's line comes right after the zoom's place.
        test::SweepInstance run(test::freshFolder("sweep-instance"), {{"ORLEN_VERIFY_PLAYBACK", "tubi"},
                           {"SWEEP_NO_TV", "1"},
                           {"ORLEN_TV_ZOOM", zoom},
                           {"ORLEN_AIM_tubi", "https://tubitv.com/movies/12345/moral-of-the-story"}});
        ASSERT_TRUE(run.waitForLine("tubi: starting at ", runCeiling)) << run.errors();
        const auto lines = run.lines();
        const bool said = std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(zoomLine); });
        EXPECT_EQ(said, std::string(zoom) == "1.5") << run.errors();
        if (said) {
            EXPECT_TRUE(run.has("tubi: page zoom set to 1.5, so the page sees a CSS viewport twice the size and can "
                                "offer a higher rung"));
        }
    }
}

// A free channel's whole road: home, its card, the title page, Play, a
// 24 fps film held 20 s: one measured line on the channel's own host.
TEST(SweepProgram, AFreeChannelIsHuntedToItsFilmAndMeasured) {
    if (ranInOwnNamespace("SweepProgram.AFreeChannelIsHuntedToItsFilmAndMeasured")) return;
    requireProgram();
    test::ImitationSites sites = imitationSites();
    ASSERT_TRUE(sites.filmServed());
    test::SweepInstance run(test::freshFolder("sweep-instance"), {{"ORLEN_VERIFY_PLAYBACK", "tubi"}, {"SWEEP_NO_TV", "1"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "20"}});
    ASSERT_TRUE(run.waitForLine("sweep ends", runCeiling)) << run.errors();
    const auto lines = run.lines();
    std::vector<std::string> verdicts;
    for (auto& l : lines)
        if (l.starts_with("tubi: sent ") || l.starts_with("tubi: NOT MEASURED")) verdicts.push_back(l);
    ASSERT_EQ(verdicts.size(), 1u) << run.errors();
    EXPECT_TRUE(verdicts[0].starts_with("tubi: sent 640x360, drawn ")) << verdicts[0] << "\n" << sites.described();
    EXPECT_TRUE(verdicts[0].ends_with(", protected false, muted false, page /movies/12345/moral-of-the-story"))
        << verdicts[0];
    EXPECT_EQ(verdicts[0].find("HOME-PAGE HERO"), std::string::npos);
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
        return l.starts_with("tubi: attempt 1: a video is playing after ") && l.ends_with("; holding 20 s");
    })) << run.errors();
    // The road went through the card's page, and the film came from the channel's own host.
    std::vector<std::string> paths;
    for (auto& r : sites.requestsFor("tubitv.com")) paths.push_back(r.path);
    EXPECT_NE(std::ranges::find(paths, "/movies/12345/moral-of-the-story"), paths.end());
    EXPECT_NE(std::ranges::find(paths, "/films/film.webm"), paths.end());
}

// The channel's verdicts: its measured line or its NOT MEASURED line.
std::vector<std::string> verdictsOf(const test::SweepInstance& run, const std::string& id) {
    std::vector<std::string> out;
    for (auto& l : run.lines())
        if (l.starts_with(id + ": sent ") || l.starts_with(id + ": NOT MEASURED")) out.push_back(l);
    return out;
}

std::size_t requestsTo(const test::ImitationSites& sites, const std::string& method, const std::string& path) {
    std::size_t n = 0;
    for (auto& r : sites.requestsFor("tubitv.com"))
        if (r.method == method && (path.empty() || r.path == path)) ++n;
    return n;
}

// Money is never spent, on pages the sweep starts at: each ends in one
// verdict, and no purchase endpoint ever receives a POST.
struct MoneyCase {
    const char* page;  // the aimed page on the channel's host
    // A line the run must write, and the verdict (empty: any NOT MEASURED).
    std::string line, verdict;
    // A request that must have arrived, and one that must not have.
    std::string reached, untouched;
};

void runMoneyCases(const std::vector<MoneyCase>& cases) {
    test::ImitationSites sites = imitationSites();
    for (const MoneyCase& c : cases) {
        SCOPED_TRACE(c.page);
        test::SweepInstance run(test::freshFolder("sweep-instance"), {{"ORLEN_VERIFY_PLAYBACK", "tubi"},
                                 {"SWEEP_NO_TV", "1"},
                                 {"ORLEN_AIM_tubi", std::string("https://tubitv.com/") + c.page}});
        ASSERT_TRUE(run.waitForLine("sweep ends", runCeiling)) << run.errors();
        const auto verdicts = verdictsOf(run, "tubi");
        ASSERT_EQ(verdicts.size(), 1u) << run.errors();
        if (c.verdict.empty()) {
            EXPECT_TRUE(verdicts[0].starts_with("tubi: NOT MEASURED after ")) << verdicts[0];
        } else {
            EXPECT_EQ(verdicts[0], c.verdict);
        }
        if (!c.line.empty()) {
            EXPECT_TRUE(run.has(c.line)) << run.errors();
        }
        if (!c.reached.empty()) {
            EXPECT_GE(requestsTo(sites, "GET", c.reached), 1u) << sites.described();
        }
        if (!c.untouched.empty()) {
            EXPECT_EQ(requestsTo(sites, "GET", c.untouched), 0u) << sites.described();
        }
    }
    EXPECT_EQ(requestsTo(sites, "POST", ""), 0u) << sites.described();
}

TEST(SweepProgram, MoneyIsNeverSpentOnAPageItStartsAt) {
    if (ranInOwnNamespace("SweepProgram.MoneyIsNeverSpentOnAPageItStartsAt")) return;
    requireProgram();
    runMoneyCases({
        {"de", "",
         "tubi: NOT MEASURED after 0 hop(s): the page is not in English, so its money labels cannot be read; page "
         "tubitv.com",
         "", "/movies/12345/moral-of-the-story"},
        {"buy", "", "", "", ""},
        {"rent", "", "", "/cancelled", ""},
    });
}

TEST(SweepProgram, PurchaseAndAccountPagesAreBackedOutOf) {
    if (ranInOwnNamespace("SweepProgram.PurchaseAndAccountPagesAreBackedOutOf")) return;
    requireProgram();
    runMoneyCases({
        {"account-card",
         "tubi: that press reached the ACCOUNT'S OWN SETTINGS (/account/profiles). Backing out and ending this "
         "channel: nothing there is a film, and the same menus hold sign out.",
         "tubi: NOT MEASURED after 0 hop(s): stopped at the account's own settings after \"Moral of the Story\"; "
         "page tubitv.com",
         "/account/profiles", ""},
        {"checkout-card",
         "tubi: that press reached a PURCHASE page (/checkout). Backing out and never pressing \"Moral of the "
         "Story\" again on this channel.",
         "", "/checkout", ""},
    });
}

}  // namespace
}  // namespace orlen
