// The sweep's toolbox on real pages: WebKitGTK under the private Xvfb, the
// fixture pages on 127.0.0.1, the remote's own collector, the sweep log in a
// folder of the test's own and the waits on a manual time line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Channels/PageOnScreen.hpp"
#include "ChannelKeys/ChannelStartHere.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "PlaybackVerify/PlaybackSweep.hpp"
#include "PlaybackVerify/PlaybackSweepRun.hpp"
#include "RemoteHost/PagePointer.hpp"
#include "RemoteHost/RemoteNav.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"

// Checks PlaybackSweep's plain helpers on literal inputs first, then its page-facing methods
// through a fixture that owns the server, pointer, navigator and loaded pages. A test loads a page
// with show(), runs a sweep task through settled(), which moves the manual time line, and judges
// the outcome by the task's value, the log file and the lines collected in errors. The last test
// hands the same services to a PlaybackSweepRun and follows a whole run through that shared list.
// The sweep is built last and released first, because it is handed the navigator and the pointer.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using nlohmann::json;
using Playback::PlaybackSweep;

// Builds a target from its geometry alone; the id 0 and the label "t" are filler that the counting
// helpers are not tested on.
SpatialNav::Target box(double x, double y, double w, double h) { return {0, x, y, w, h, "t"}; }

// A sample counts as moving only with a time beyond 0.5 and a paused field that is really the
// boolean false: 0.5 fails and 0.6 passes, while a missing field or the string "false" fails.
TEST(PlaybackSweepRules, MovingNumbersAndTheCensusCounts) {
    struct Case {
        const char* sample;  // null: none
        bool moving;
        // What num() should return for "total": 3.9 is cut to 3, and a string such as "7" or an
        // absent field gives 0.
        long long total;
    };
    for (const Case c : {Case{nullptr, false, 0}, Case{R"({"t":0.5,"paused":false,"total":3.9})", false, 3},
                         Case{R"({"t":0.6})", false, 0}, Case{R"({"t":0.6,"paused":"false"})", false, 0},
                         Case{R"({"t":0.6,"paused":false,"total":"7"})", true, 0},
                         Case{R"({"t":12,"paused":false,"total":240})", true, 240},
                         Case{R"({"t":12,"paused":true,"total":240})", false, 240}}) {
        SCOPED_TRACE(c.sample ? c.sample : "none");
        PlaybackSweep::Sample s;
        // A null entry leaves the sample empty, which both helpers have to accept.
        if (c.sample) s = json::parse(c.sample);
        EXPECT_EQ(PlaybackSweep::moving(s), c.moving);
        EXPECT_EQ(PlaybackSweep::num(s, "total"), c.total);
    }
    const PlaybackSweep::Viewport vp{1280, 720};
    // Spans x from -10 to 10, so half of it shows, and partly visible is enough to count.
    EXPECT_EQ(PlaybackSweep::onScreenCount({box(-10, 0, 20, 10)}, vp), 1u);
    // The first box ends exactly at x 0 and the second begins exactly at 1280, so touching an edge
    // is not being on screen; the third has no width to show.
    EXPECT_EQ(PlaybackSweep::onScreenCount({box(-10, 0, 10, 10), box(1280, 0, 10, 10), box(5, 5, 0, 10)}, vp), 0u);
    // No two of these boxes are exactly equal, so a count of 2 is only possible when coordinates
    // are compared more coarsely than their fractions.
    EXPECT_EQ(PlaybackSweep::sharingCount({box(1.2, 2, 30, 40), box(1.9, 2.5, 30.7, 40), box(1, 2, 30, 40),
                                           box(1, 2, 31, 40)}),
              2u);
    EXPECT_EQ(PlaybackSweep::sharingCount({}), 0u);
}

class PlaybackSweepTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves the pointers below null. TearDown still runs after a skip, and resetting
        // a null unique_ptr does nothing.
        if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
        server = std::make_unique<webharness::FixtureServer>(std::vector<std::filesystem::path>{ORLEN_PLAYBACK_PAGES});
        pointer = std::make_unique<PagePointer>(PagePointer::system([](const std::string&) {}));
        nav = std::make_unique<RemoteNav>(*pointer, RemoteNav::Hooks{});
        // The sweep shares this object's time line, defaults and on-screen page, so a test steers
        // it by changing them. The error callback captures the fixture and must not be called
        // after errors is gone.
        sweep = std::make_unique<PlaybackSweep>(PlaybackSweep::Services{
            folder, onScreen, *nav, defaults, *pointer, time, [this](const std::string& l) { errors.push_back(l); }});
    }
    // Users go before what they use: the sweep was handed the navigator and the pointer, the
    // navigator was built on the pointer, and the pages were loaded from the server.
    void TearDown() override {
        sweep.reset();
        nav.reset();
        pages.clear();
        pointer.reset();
        server.reset();
    }
    // Loads the page in a new harness and makes it the on-screen one, which is how calls without a
    // view argument, such as press() and arrived(), find it. The harness sits behind a unique_ptr,
    // so the returned reference survives growth of the vector. A failed load is reported but does
    // not end the test.
    webharness::WebHarness& show(const std::string& path) {
        pages.push_back(std::make_unique<webharness::WebHarness>());
        EXPECT_TRUE(pages.back()->load(server->urlA(path))) << path;
        onScreen.show(pages.back()->view());
        return *pages.back();
    }
    // Runs a task to its end, moving the time line on whenever it waits on it;
    // `moved` counts those moves; `beforeMove` runs before each.
    template <class T>
    std::optional<T> settled(MainTask<T> task, int* moved = nullptr, const std::function<void()>& beforeMove = {}) {
        // Shared with the completion callback, so a task that finishes after this function has
        // given up still writes to live memory.
        auto out = std::make_shared<std::optional<T>>();
        std::move(task).start([out](T v) { *out = std::move(v); });
        while (!out->has_value()) {
            // Pumps the main queue until the task is done or something waits on the time line. If
            // neither happens within the ceiling the result is empty, so a hung task fails a
            // comparison instead of blocking the run.
            if (!MainQueue::runUntil([&] { return out->has_value() || time->waiting() > 0; }, test::waitCeiling))
                return std::nullopt;
            // The task may have finished while another wait is still pending; leaving here keeps
            // the time line still and the move count exact.
            if (out->has_value()) break;
            if (beforeMove) beforeMove();
            // Goes only as far as the next due wait, so successive waits are counted one by one.
            time->advance(*time->nextDue());
            if (moved) ++*moved;
        }
        return *out;
    }
    // Reads the file afresh on each call, so a result kept from before a press does not see the
    // lines it adds. A log that does not exist yet gives an empty list.
    std::vector<std::string> logLines() {
        std::ifstream in(folder / PlaybackSweep::logName);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    std::filesystem::path folder = test::freshFolder("sweep-log");
    PageOnScreen onScreen;
    Defaults defaults{"sweep", std::filesystem::temp_directory_path(), Defaults::Mode::Memory};
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    std::unique_ptr<webharness::FixtureServer> server;
    std::unique_ptr<PagePointer> pointer;
    std::unique_ptr<RemoteNav> nav;
    std::unique_ptr<PlaybackSweep> sweep;
    std::vector<std::unique_ptr<webharness::WebHarness>> pages;
    // Everything sent to the error callback, oldest first. Tests rely on that order when they look
    // at the last entry or at neighbours.
    std::vector<std::string> errors;
};

TEST_F(PlaybackSweepTest, TheLogIsStampedPrivateAndNeverFollowsALink) {
    sweep->note("fakeflix: hop 1");
    sweep->note("fakeflix: hop 2");
    EXPECT_EQ(errors, (std::vector<std::string>{"[Orlen sweep] fakeflix: hop 1", "[Orlen sweep] fakeflix: hop 2"}));
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    // Nothing has moved the time line since the note, so the stamp can be computed again and
    // compared exactly.
    EXPECT_EQ(lines[0], PlaybackSweep::stamp(time->wall()) + " fakeflix: hop 1");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d fakeflix: hop 2)"))) << lines[1];
    struct stat st{};
    ASSERT_EQ(::stat((folder / PlaybackSweep::logName).c_str(), &st), 0);
    // The mask drops the file-type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link where the log should be is left alone, and so is its target.
    const auto log = folder / PlaybackSweep::logName;
    // The real log has to go first, since creating a link over an existing name would throw.
    std::filesystem::remove(log);
    const auto elsewhere = folder / "elsewhere";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // link points at it.
    std::ofstream(elsewhere) << "kept\n";
    std::filesystem::create_symlink(elsewhere, log);
    sweep->note("fakeflix: hop 3");
    std::ifstream in(elsewhere);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "kept\n");
    // The line still reaches the error callback, although the file could not take it.
    EXPECT_EQ(errors.back(), "[Orlen sweep] fakeflix: hop 3");
}

TEST_F(PlaybackSweepTest, StartHerePreferencesOfBuiltInAndAddedChannels) {
    EXPECT_TRUE(sweep->startHerePreferences().empty());
    const std::string builtin = ChannelCatalog::builtin().front().id;
    // Stored in the same defaults object the sweep reads, which is how it learns of the added
    // channel.
    const Channel added = CustomChannels::add("Mine", *CustomChannels::normalize("http://127.0.0.1/"), 0x112233,
                                              std::nullopt, defaults);
    defaults.set(ChannelStartHere::preferenceKey(builtin), Defaults::Value("/browse"));
    defaults.set(ChannelStartHere::preferenceKey(added.id), Defaults::Value("/films"));
    defaults.set(ChannelStartHere::preferenceKey("gone"), Defaults::Value("/x"));  // no such channel
    // The map is keyed by the full preference key, not by the channel id, and the entry for "gone"
    // is dropped.
    EXPECT_EQ(sweep->startHerePreferences(),
              (std::map<std::string, std::string>{{ChannelStartHere::preferenceKey(builtin), "/browse"},
                                                  {ChannelStartHere::preferenceKey(added.id), "/films"}}));
}

TEST_F(PlaybackSweepTest, TheHitTestAndTheVideoCensus) {
    auto& page = show("/sweep.html");
    WebKitWebView* web = page.view();
    // While the veil is open the answer names the covering element by tag, id, classes and
    // z-index.
    EXPECT_EQ(settled(sweep->hitTest(web, 1)), "COVERED by div#veil.modal.open (z 1000)");
    page.eval("document.getElementById('veil').className = ''; 1");
    struct Case {
        long long id;
        const char* sentence;
    };
    // One id for each way a target can turn out; 9 belongs to no element, as for a page that
    // changed after it was collected.
    for (const Case c : {Case{1, "the target itself"}, Case{2, "the target has no size"}, Case{3, "the target is off screen"},
                         Case{9, "the target is no longer on the page"}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(settled(sweep->hitTest(web, c.id)), c.sentence);
    }
    // Has to run before the script below adds videos to the page.
    EXPECT_EQ(settled(sweep->videoCensus(web)), "no video element anywhere on the page");
    // Seven shadow roots one inside the other, a video in the sixth and the
    // seventh: the walk stops at six.
    page.eval(R"(
        let host = document.getElementById('shadows');
        for (let depth = 1; depth <= 7; depth++) {
          const root = host.attachShadow({mode: 'open'});
          if (depth >= 6) { const v = document.createElement('video'); v.muted = true; root.appendChild(v); }
          host = document.createElement('div');
          root.appendChild(host);
        }
        1)");
    auto census = settled(sweep->videoCensus(web));
    ASSERT_TRUE(census);
    // Compares only the beginning, since rfind from position 0 matches nowhere else. A video
    // without a source is laid out at the default 300x150.
    EXPECT_EQ(census->rfind("1 video element(s): #0 300x150 src= t=0.0 KEYS=no paused muted ready=0", 0), 0u) << *census;
}

TEST_F(PlaybackSweepTest, APressIsProvedBeforeItIsMade) {
    auto& page = show("/sweep.html");
    auto collected = settled(nav->collect(page.view()));
    ASSERT_TRUE(collected);
    // Looks a collected target up by its label. An ASSERT cannot be used in a lambda that returns
    // a value, so a missing label records a failure and yields an empty target.
    auto target = [&](const std::string& label) {
        for (const auto& item : collected->items)
            if (item.target.label == label) return item.target;
        ADD_FAILURE() << "no " << label;
        return SpatialNav::Target{};
    };
    // Lets the page settle first, so that a late click is not missed, and counts only those the
    // page recorded as trusted, which leaves out clicks made by script.
    auto clicksOn = [&](const std::string& id) {
        page.settle();
        return page.eval("window.clicks.filter(c => c.id === '" + id + "' && c.trusted).length").get<long long>();
    };
    const SpatialNav::Target card = target("Card");
    const std::string veil = "div#veil.modal.open (z 1000)";

    // Covered, and the cover stays after Escape: not pressed.
    EXPECT_EQ(settled(sweep->press(card, "fakeflix", "opened")), false);
    auto lines = logLines();
    // Guards the index two from the end below.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("fakeflix: \"Card\" was covered; sent Escape; now: COVERED by " + veil),
              std::string::npos);
    EXPECT_NE(lines.back().find("fakeflix: opened \"Card\" -> NOT PRESSED, still covered by " + veil), std::string::npos);
    EXPECT_EQ(clicksOn("card"), 0);

    // Escape takes the cover away: pressed for real.
    page.eval("window.escapeCloses = true; 1");
    EXPECT_EQ(settled(sweep->press(card, "fakeflix", "opened")), true);
    EXPECT_NE(logLines().back().find("fakeflix: opened \"Card\" -> selected; under the cursor: the target itself"),
              std::string::npos);
    // The click reaches the page after press() has returned, so wait for it before counting; the
    // count of 1 then also rules out a double press.
    EXPECT_TRUE(page.waitFor("window.clicks.length > 0"));
    EXPECT_EQ(clicksOn("card"), 1);

    // Off screen for good (the remote does not offer it; marked here): line
    // D, nothing pressed.
    page.eval("document.getElementById('pinned').setAttribute('data-orlen-nav', '900'); 1");
    // Taken before the press, so the test can require exactly two new lines and read them by
    // position.
    const std::size_t before = logLines().size();
    // The fields are id, x, y, width, height and label; x 3000 lies far beyond a window 1280 wide.
    EXPECT_EQ(settled(sweep->press({900, 3000, 100, 100, 40, "Pinned"}, "fakeflix", "opened")), false);
    lines = logLines();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_NE(lines[before].find("\"Pinned\" was off screen; after scrolling it again: the target is off screen"),
              std::string::npos);
    EXPECT_NE(lines.back().find("opened \"Pinned\" -> NOT PRESSED, it is outside the window"), std::string::npos);
    EXPECT_EQ(clicksOn("pinned"), 0);
}

TEST_F(PlaybackSweepTest, ACardWithoutSizeIsHoveredIntoOneAndTheCensusSaysWhatWasOffered) {
    auto& page = show("/sweep.html");
    page.eval("document.getElementById('veil').className = ''; "
              "document.getElementById('hover').setAttribute('data-orlen-nav', '901'); 1");
    // The time line stands in for the 0.9 s a page has to answer the pointer:
    // it moves on once the page has.
    bool hovered = false;
    EXPECT_EQ(settled(sweep->press({901, 600, 300, 0, 0, "Hover Card"}, "fakeflix", "opened"), nullptr,
                      [&] {
                          // Called before every move of the time line, but once the width has
                          // appeared the flag spares further waiting.
                          if (!hovered) hovered = page.waitFor("document.getElementById('hover').offsetWidth > 0");
                      }),
              true);
    EXPECT_TRUE(hovered);
    const auto lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("fakeflix: \"Hover Card\" had no size until the pointer was moved over it"),
              std::string::npos);
    EXPECT_NE(lines.back().find("fakeflix: opened \"Hover Card\" -> selected"), std::string::npos);
    EXPECT_TRUE(page.waitFor("window.clicks.some(c => c.id === 'hover' && c.trusted)"));

    // Collected after the hover, when the card has a size and can be offered.
    auto collected = settled(nav->collect(page.view()));
    ASSERT_TRUE(collected);
    // The task's value is not needed; what matters is the line it writes to the log.
    settled(sweep->census(*collected, "fakeflix", "hop 1"));
    const std::string census = logLines().back();
    EXPECT_NE(census.find("fakeflix: hop 1 on 127.0.0.1/sweep.html offered " + std::to_string(collected->items.size()) +
                          " targets, pool "),
              std::string::npos)
        << census;
    EXPECT_NE(census.find("Hover Card"), std::string::npos) << census;
}

TEST_F(PlaybackSweepTest, ArrivingAtTheFilm) {
    auto& page = show("/sweep.html");
    struct Case {
        const char* name;
        const char* channel;
        const char* path;
        const char* sample;
        // How often the page was asked for a sample, from a counter the test zeroes before each
        // case.
        long long samplesRead;
        // How many pauses on the time line the decision took.
        int timeMoves;
    };
    // None of these is an arrival; the two counts show how soon each is turned down. With nothing
    // decoded a single reading settles it, the hero on the front page takes two with no pause, and
    // the unprotected netflix film takes four readings with one pause.
    const Case cases[] = {
        {"a muted unprotected hero on the front page", "fakeflix", "/sweep.html#",
         R"({"video":true,"t":4,"paused":false,"total":90,"muted":true,"drm":false})", 2, 0},
        {"moving with nothing decoded", "fakeflix", "/sweep.html#",
         R"({"video":true,"t":4,"paused":false,"total":0})", 1, 0},
        {"an always-encrypted channel playing unprotected", "netflix", "/watch/1",
         R"({"video":true,"t":4,"paused":false,"total":90,"muted":false,"drm":false})", 4, 1},
        {"no sample at all", "fakeflix", "/watch/1", R"({"video":false,"t":4,"paused":false,"total":90})", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes the address without loading anything, so the page's script and its sample
        // counter stay in place while the sweep sees the case's path.
        page.eval(std::string("history.replaceState(null, '', '") + c.path + "'); window.samples = 0; window.sample = " +
                  c.sample + "; 1");
        // Fresh for each case, because settled() only adds to it.
        int moves = 0;
        EXPECT_EQ(settled(sweep->arrived(c.channel), &moves), false);
        EXPECT_EQ(moves, c.timeMoves);
        EXPECT_EQ(page.eval("window.samples").get<long long>(), c.samplesRead);
    }
}

TEST_F(PlaybackSweepTest, WaitingForAFilmAndPagesThatDoNotAnswer) {
    EXPECT_EQ(settled(sweep->waitForFilm(10)), false);  // no page: the steps pass, the last check says no
    auto& page = show("/sweep.html");
    int moves = 0;
    // With a limit of zero the answer comes without a single wait.
    EXPECT_EQ(settled(sweep->waitForFilm(0), &moves), false);
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(settled(sweep->fingerprint())->url, server->urlA("/sweep.html"));
    const auto vp = settled(sweep->viewport());
    EXPECT_EQ(vp->w, 1280);

    // A page stuck in a loop from the first reading's question on: each
    // reading comes back on its own within the limit with its empty result
    // and the line.
    page.eval("document.querySelector = () => { for (;;) {} }; window.__orlenQuality = () => { for (;;) {} }; 1");
    // The replaced functions never return, so this page is of no use afterwards and these checks
    // have to come last.
    EXPECT_EQ(settled(sweep->hitTest(page.view(), 1)), "the hit test returned nothing");
    // Two layers of optional: the outer one says the task finished, the inner one whether there
    // was a sample.
    const auto sample = settled(sweep->quality(page.view()));
    ASSERT_TRUE(sample);
    EXPECT_FALSE(sample->has_value());
    // Comparing the whole list also shows that the earlier calls in this test reported nothing.
    EXPECT_EQ(errors, (std::vector<std::string>(2, "[Orlen sweep] sweep: the page did not answer within 5 s")));
}

TEST_F(PlaybackSweepTest, TheRunZoomsTheChannelPageAndStartsOnItsAimedPage) {
    auto& page = show("/home.html");
    const std::string aim = server->urlA("/title.html");
    // Settings come in as a map instead of the process environment, and the aim's key ends in the
    // channel id. The run reports into the same list as the sweep, so the lines of both appear in
    // the order they were made.
    Playback::PlaybackSweepRun run(Playback::PlaybackSweepRun::Services{
        *sweep, onScreen, *nav, defaults,
        EnvMap{{"ORLEN_TV_ZOOM", "2"}, {"ORLEN_AIM_tubi", aim}, {"SWEEP_NO_TV", "1"}}, [] { return false; },
        [] { return std::optional<std::string>(); }, [] { return false; }, time, "Sam",
        [this](const std::string& l) { errors.push_back(l); }});
    // The callback only records the channel and loads nothing; the run works on the page already
    // shown.
    std::vector<std::string> opened;
    ASSERT_TRUE(settled(run.run({"tubi"}, 0, [&](const Channel& c) { opened.push_back(c.id); })));
    EXPECT_EQ(opened, std::vector<std::string>{"tubi"});
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(page.view()), 2.0);
    // The following checks step on from this entry, so the zoom line, the starting address and the
    // first hop must be direct neighbours.
    const auto at = std::find(errors.begin(), errors.end(),
                              "[Orlen sweep] tubi: page zoom set to 2.0, so the page sees a CSS viewport twice the "
                              "size and can offer a higher rung");
    // Stops the test here, since stepping past or reading the end iterator would be undefined.
    ASSERT_NE(at, errors.end());
    ASSERT_NE(at + 1, errors.end());
    // The message carries at most the first 64 characters of the address, so the expectation is
    // cut the same way.
    EXPECT_EQ(*(at + 1), "[Orlen sweep] tubi: starting at " + aim.substr(0, 64) +
                             " rather than the front page, which is measured not to reach a film on this service");
    // The hunt's first look is at the aimed address.
    ASSERT_NE(at + 2, errors.end());
    EXPECT_EQ((at + 2)->rfind("[Orlen sweep] tubi: hop 1 on 127.0.0.1/title.html offered ", 0), 0u) << *(at + 2);
    // The hunt ran on the aimed page and gave the channel its one last line.
    EXPECT_EQ(errors.back(), "[Orlen sweep] sweep ends");
    EXPECT_NE(errors[errors.size() - 2].find("[Orlen sweep] tubi: NOT MEASURED after "), std::string::npos)
        << errors[errors.size() - 2];
}

}  // namespace
}  // namespace orlen
