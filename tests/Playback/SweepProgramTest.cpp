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
// A run that holds a film on two channels: a longer life for the instance
// and for the namespace's run of the test.
constexpr double longLife = 300, longRun = 320;

// The catalogue's hosts the imitation sites answer for, and a film site of
// no channel's.
const std::vector<std::string>& siteHosts() {
    static const std::vector<std::string> hosts = {"tubitv.com",        "www.netflix.com",     "www.amazon.com",
                                                   "www.starz.com",     "www.britbox.com",     "www.crunchyroll.com",
                                                   "films.elsewhere.example"};
    return hosts;
}

// Runs `test` of this program again inside a namespace of its own with
// loopback up, for at most `seconds`; true when it ran there (its outcome
// checked here), false in the inner run.
bool ranInOwnNamespace(const std::string& test, double seconds = 235) {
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
                       seconds);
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

// Xvfb's one output shows the main window: it is the computer's own screen,
// so there is no television to enter and the run measures on that screen.
constexpr const char* onXvfb =
    "television mode: no television attached, measuring on this computer's own screen (a floor, not a ceiling)";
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

// The channel's verdicts: its measured line or its NOT MEASURED line.
std::vector<std::string> verdictsOf(const test::SweepInstance& run, const std::string& id) {
    std::vector<std::string> out;
    for (auto& l : run.lines())
        if (l.starts_with(id + ": sent ") || l.starts_with(id + ": NOT MEASURED")) out.push_back(l);
    return out;
}

// The run's lines that begin with `start`.
std::vector<std::string> linesStarting(const test::SweepInstance& run, const std::string& start) {
    std::vector<std::string> out;
    for (auto& l : run.lines())
        if (l.starts_with(start)) out.push_back(l);
    return out;
}

// The requests `host` received with `method` (and `path`, unless empty).
std::size_t requestsTo(const test::ImitationSites& sites, const std::string& method, const std::string& path,
                       const std::string& host = "tubitv.com") {
    std::size_t n = 0;
    for (auto& r : sites.requestsFor(host))
        if (r.method == method && (path.empty() || r.path == path)) ++n;
    return n;
}

// One sweep over several channels, each started at its own imitation page:
// the ids in order, their aimed pages (empty: the channel's own start), and
// the hold.
test::Env sweepOver(const std::vector<std::pair<std::string, std::string>>& aims, const std::string& hold) {
    test::Env env = {{"SWEEP_NO_TV", "1"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", hold}};
    std::string ids;
    for (const auto& [id, page] : aims) {
        ids += (ids.empty() ? "" : ",") + id;
        if (!page.empty()) env["ORLEN_AIM_" + id] = page;
    }
    env["ORLEN_VERIFY_PLAYBACK"] = ids;
    return env;
}

// `env` for an instance that lives `longLife` seconds.
test::Env livingLong(test::Env env) {
    env["ORLEN_VERIFY_MAXLIFE"] = std::to_string((int)longLife);
    return env;
}

// Two free channels in one run, HOLD 20. Tubi's whole road: home, its card,
// the title page, Play, a 24 fps film held 20 s: one measured line on the
// channel's own host. Starz opens with a 40 s advertisement in the film's
// element: the media time goes back, and the film is held again from there.
TEST(SweepProgram, AFreeChannelIsHuntedToItsFilmAndMeasured) {
    if (ranInOwnNamespace("SweepProgram.AFreeChannelIsHuntedToItsFilmAndMeasured", longRun)) return;
    requireProgram();
    test::ImitationSites sites = imitationSites();
    ASSERT_TRUE(sites.filmServed());
    test::SweepInstance run(
        test::freshFolder("sweep-instance"),
        livingLong(sweepOver({{"tubi", ""}, {"starz", "https://www.starz.com/movies/2002/after-an-advert"}}, "20")));
    ASSERT_TRUE(run.waitForLine("sweep ends", longLife - 5)) << run.errors();
    const auto lines = run.lines();
    std::vector<std::string> verdicts = verdictsOf(run, "tubi");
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

    // Starz: the advertisement's line, then a second hold of the film, then
    // its measurement: in that order, once each.
    const auto held = linesStarting(run, "starz: attempt 1: a video is playing after ");
    const auto advert = linesStarting(run, "starz: attempt 1: an advertisement ended and the film started");
    verdicts = verdictsOf(run, "starz");
    ASSERT_EQ(held.size(), 1u) << run.errors();
    ASSERT_EQ(advert.size(), 1u) << run.errors();
    ASSERT_EQ(verdicts.size(), 1u) << run.errors();
    EXPECT_EQ(advert[0], "starz: attempt 1: an advertisement ended and the film started; timing it from here");
    const auto at = [&](const std::string& line) { return std::ranges::find(lines, line) - lines.begin(); };
    EXPECT_LT(at(held[0]), at(advert[0]));
    EXPECT_LT(at(advert[0]), at(verdicts[0]));
    EXPECT_TRUE(verdicts[0].starts_with("starz: sent 640x360, drawn ")) << verdicts[0];
    EXPECT_TRUE(verdicts[0].ends_with(", protected false, muted false, page /movies/2002/after-an-advert"))
        << verdicts[0];
    EXPECT_TRUE(linesStarting(run, "starz: attempt 2").empty()) << run.errors();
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

// One run, HOLD 70, of three channels that each end unmeasured for their own
// reason. Prime Video's title is included only with a paid channel: the paid
// stop, nothing pressed. BritBox's offer asks again every time it is put
// off: two closes, and the third is left. Tubi's Play starts a 50 s preview:
// the trailer line, a second attempt that finds nothing left, NOT MEASURED.
TEST(SweepProgram, AnUpsellAnOfferThatAsksAgainAndATrailerEndUnmeasured) {
    if (ranInOwnNamespace("SweepProgram.AnUpsellAnOfferThatAsksAgainAndATrailerEndUnmeasured")) return;
    requireProgram();
    test::ImitationSites sites = imitationSites();
    test::SweepInstance run(test::freshFolder("sweep-instance"),
                            sweepOver({{"primevideo", "https://www.amazon.com/gp/video/detail/B0UPSELL"},
                                       {"britbox", "https://www.britbox.com/us/collections"},
                                       {"tubi", "https://tubitv.com/movies/2001/short-preview"}},
                                      "70"));
    ASSERT_TRUE(run.waitForLine("sweep ends", runCeiling)) << run.errors();
    const auto lines = run.lines();
    for (const char* id : {"primevideo", "britbox", "tubi"}) {
        EXPECT_EQ(verdictsOf(run, id).size(), 1u) << id << "\n" << run.errors();
    }

    EXPECT_TRUE(run.has("primevideo: this page's only way to watch costs money (costsMoney), so nothing here is "
                        "primevideo's own picture and nothing was pressed"))
        << run.errors();
    EXPECT_TRUE(run.has("primevideo: NOT MEASURED after 0 hop(s): the only titles it reached needed a subscription "
                        "Ana does not have; page www.amazon.com"))
        << run.errors();
    EXPECT_TRUE(linesStarting(run, "primevideo: pressed ").empty()) << run.errors();
    EXPECT_TRUE(linesStarting(run, "primevideo: opened ").empty()) << run.errors();
    EXPECT_EQ(requestsTo(sites, "POST", "", "www.amazon.com"), 0u) << sites.described();

    // Each close the program made reached the site; the offer was showing again.
    const auto closes = linesStarting(run, "britbox: closed \"Not now\" -> ");
    EXPECT_EQ(closes.size(), 2u) << run.errors();
    for (const auto& l : closes) EXPECT_TRUE(l.starts_with("britbox: closed \"Not now\" -> selected")) << l;
    EXPECT_EQ(requestsTo(sites, "GET", "/put-off", "www.britbox.com"), 2u) << sites.described();
    EXPECT_TRUE(run.has("britbox: NOT MEASURED after 0 hop(s): the page offered no title left to open that was not "
                        "navigation, an offer or an account control; page www.britbox.com"))
        << run.errors();

    // "it ran N s of a 70 s hold": N short of 80 % of the hold, and the same
    // text ends the channel after its second attempt's look at the page.
    const auto trailer = linesStarting(run, "tubi: attempt 1: it ran ");
    ASSERT_EQ(trailer.size(), 1u) << run.errors();
    const std::string ran = trailer[0].substr(std::string("tubi: attempt 1: ").size());
    const std::string tail = " s of a 70 s hold and then stopped, which is a trailer or a preview";
    ASSERT_TRUE(ran.ends_with(tail + "; hunting on")) << trailer[0];
    const int seconds = std::stoi(ran.substr(std::string("it ran ").size()));
    EXPECT_GT(seconds, 0) << trailer[0];
    EXPECT_LT(seconds, 56) << trailer[0];
    const std::string why = ran.substr(0, ran.size() - std::string("; hunting on").size());
    EXPECT_TRUE(run.has("tubi: NOT MEASURED after 1 hop(s): " + why + "; page tubitv.com")) << run.errors();
    const auto at = [&](const std::string& line) { return std::ranges::find(lines, line) - lines.begin(); };
    const auto secondLook = linesStarting(run, "tubi: hop 2 on tubitv.com/movies/2001/short-preview offered ");
    ASSERT_EQ(secondLook.size(), 1u) << run.errors();
    EXPECT_LT(at(trailer[0]), at(secondLook[0]));
    EXPECT_TRUE(linesStarting(run, "tubi: sent ").empty());
}

// One run, HOLD 20. Crunchyroll's Play leads to another site's player: the
// film plays, but it is not the channel's picture. Netflix encrypts every
// film, and each of the five titles on its page starts the same unencrypted
// video: five real presses, REFUSED NOT ABSENT with what it was, a retry that
// finds nothing left, NOT MEASURED.
TEST(SweepProgram, AFilmOnAnotherSiteAndAnUnencryptedOneAreNotTheChannels) {
    if (ranInOwnNamespace("SweepProgram.AFilmOnAnotherSiteAndAnUnencryptedOneAreNotTheChannels", longRun)) return;
    requireProgram();
    test::ImitationSites sites = imitationSites();
    test::SweepInstance run(test::freshFolder("sweep-instance"),
                            livingLong(sweepOver({{"crunchyroll", "https://www.crunchyroll.com/watch/G0CEAN"},
                                                  {"netflix", "https://www.netflix.com/browse"}},
                                                 "20")));
    ASSERT_TRUE(run.waitForLine("sweep ends", longLife - 5)) << run.errors();
    for (const char* id : {"crunchyroll", "netflix"}) {
        EXPECT_EQ(verdictsOf(run, id).size(), 1u) << id << "\n" << run.errors();
    }

    const std::string elsewhere = "a film played, but on films.elsewhere.example rather than on www.crunchyroll.com, "
                                  "so it is not crunchyroll's picture and was not recorded as such";
    EXPECT_TRUE(run.has("crunchyroll: attempt 1: " + elsewhere)) << run.errors();
    EXPECT_TRUE(run.has("crunchyroll: NOT MEASURED after 1 hop(s): " + elsewhere + "; page films.elsewhere.example"))
        << run.errors();
    EXPECT_GE(requestsTo(sites, "GET", "/films/film.webm", "films.elsewhere.example"), 1u) << sites.described();
    EXPECT_EQ(requestsTo(sites, "GET", "/films/film.webm", "www.crunchyroll.com"), 0u) << sites.described();

    // Each title opened once, in page order, all before the refusal.
    const auto lines = run.lines();
    const auto at = [&](const std::string& line) { return std::ranges::find(lines, line) - lines.begin(); };
    const auto refused = linesStarting(run, "netflix: attempt 1: an unencrypted video played, and netflix encrypts "
                                            "every film, so this is a trailer or a preview; hunting on. REFUSED, NOT "
                                            "ABSENT, and this is what it was: sent 640x360, drawn ");
    ASSERT_EQ(refused.size(), 1u) << run.errors();
    EXPECT_TRUE(refused[0].ends_with(", muted false, page /browse")) << refused[0];
    std::vector<std::string> opened;
    for (const auto& l : linesStarting(run, "netflix: opened \"")) {
        opened.push_back(l.substr(0, l.find("\" -> ") + 1));
        EXPECT_LT(at(l), at(refused[0])) << l;
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"netflix: opened \"Ocean Tale\"", "netflix: opened \"Night Train\"",
                                                "netflix: opened \"Glass City\"", "netflix: opened \"Winter Road\"",
                                                "netflix: opened \"Red Harbour\""}))
        << run.errors();
    // The page's one video, without keys, written down before the refusal.
    const auto census = linesStarting(run, "netflix: the whole page, before refusing: 1 video element(s): #0 ");
    ASSERT_EQ(census.size(), 1u) << run.errors();
    EXPECT_NE(census[0].find(" KEYS=no playing audible "), std::string::npos) << census[0];
    EXPECT_LT(at(census[0]), at(refused[0]));
    // The retry's look at the page, then the refusal's text ends the channel.
    const auto retry = linesStarting(run, "netflix: hop 6 on www.netflix.com/browse offered ");
    ASSERT_EQ(retry.size(), 1u) << run.errors();
    EXPECT_LT(at(refused[0]), at(retry[0]));
    EXPECT_TRUE(run.has("netflix: NOT MEASURED after 5 hop(s): an unencrypted video played, and netflix encrypts "
                        "every film, so this is a trailer or a preview; page www.netflix.com"))
        << run.errors();
}

}  // namespace
}  // namespace orlen
