// The external-display run for real: Xvfb 3200x1200 with openbox, split by
// RandR into the computer's panel (eDP-1, 1920x1200 at the left) and a
// television (HDMI-1, 1280x720 at the right); real channel pages (WebKitGTK)
// of built-in channel ids, pointed by "@address" items at pages of the
// loopback fixture server: a muted video that plays by itself, a paused one
// behind a Play button with an error text, a page without the probe and one
// whose probe never answers.
#include <gtest/gtest.h>

#include <fstream>

#include <gtk/gtk.h>

#include "ChannelSurface.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Television/ExtDisplayProbe.hpp"
#include "Television/WindowPlacement.hpp"
#include "TelevisionVerify/TelevisionVerify.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"
#include "Television/WideDisplay.hpp"

ORLEN_TEST_FILE_DRAWS(orlen::test::kWideScreen);

namespace orlen {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

bool xrandr(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xrandr"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run(argv).status == 0;
}

using test::slurp;

const char* kAutoplay = R"(<!doctype html><html><head><title>Plays by itself</title></head><body style="margin:0">
<video src="/clip.webm" muted autoplay loop playsinline style="width:100%"></video></body></html>)";
const char* kBehindPlay = R"(<!doctype html><html><head><title>Behind Play</title></head><body style="margin:0">
<video src="/clip.webm" muted preload="auto" style="width:100%"></video><button>Play</button>
<div role="alert">Playback failed
<b>Try again</b></div></body></html>)";
const char* kNoProbe = R"(<!doctype html><html><head><title>No probe</title></head><body>
<video src="/clip.webm" muted autoplay loop></video><script>delete window.__orlenProbe;</script></body></html>)";
const char* kHung = R"(<!doctype html><html><head><title>Hung</title></head><body>
<video src="/clip.webm" muted autoplay loop></video>
<script>window.__orlenProbe = function () { for (;;) {} };</script></body></html>)";

std::unique_ptr<webharness::FixtureServer>& server() {
    static std::unique_ptr<webharness::FixtureServer> s;
    return s;
}

// Stands for the playback automation: says what it was asked and presses nothing.
struct AskedPress : PlayPress {
    int asked = 0;
    void press(WebKitWebView*, double, int, double, std::function<void(const std::string&)> note) override {
        ++asked;
        note("no play control after 16 s: none found");
    }
};

class ExtDisplayPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!test::WmDisplay::shared().up()) return;
        static const bool panel = xrandr({"--setmonitor", "eDP-1", "1920/344x1200/194+0+0", "screen"});
        (void)panel;
        if (!server()) {
            server() = std::make_unique<webharness::FixtureServer>(
                std::vector<fs::path>{webharness::mediaDir(), webharness::fixturesDir()});
            server()->addRoute("/autoplay.html", "text/html", kAutoplay);
            server()->addRoute("/behind-play.html", "text/html", kBehindPlay);
            server()->addRoute("/no-probe.html", "text/html", kNoProbe);
            server()->addRoute("/hung.html", "text/html", kHung);
        }
    }
    void SetUp() override {
        if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no Xvfb with openbox";
        surface = std::make_unique<test::ChannelSurface>(folder);
        ASSERT_TRUE(surface->mapped());
    }
    void TearDown() override {
        probe.reset();
        surface.reset();
        xrandr({"--delmonitor", "HDMI-1"});
        // The server has the change: a round trip brings its news, and the loop hands it out.
        gdk_display_sync(gdk_display_get_default());
        test::drainMainLoop();
    }
    // Settle 2 s unless asked: the Play step comes at the settle time then,
    // which a page still loading may not have reached.
    void start(const std::string& list, bool play = true, double settle = 2, double sampleGap = 6,
               double scriptSeconds = ExtDisplayProbe::scriptLimit) {
        ExtDisplayProbe::Host h;
        h.screens = [this] { return ExtDisplayProbe::screens(roster); };
        h.window = [this] { return surface->window; };
        h.currentPage = [this] { return surface->page(); };
        h.open = [this, open = ExtDisplayProbe::opener(surface->state, surface->defaults())](const std::string& id,
                                                                      const std::optional<std::string>& address) {
            ++opened;
            return open(id, address);
        };
        // Counted so that a test driving the run's clock moves it only while
        // no page script is on its way (its time limit is on that clock too).
        h.evaluate = [this](WebKitWebView* page, const std::string& script, ChannelWebView::Answered done) {
            ++evaluating;
            const char* uri = webkit_web_view_get_uri(page);
            evaluatingUri = uri ? uri : "";
            ChannelWebView::evaluate(page, script, [this, done = std::move(done)](const ChannelWebView::ScriptAnswer& a) {
                done(a);
                --evaluating;
            });
        };
        // Without a clock of the row's own, the probe runs on real time.
        h.time = clock ? std::shared_ptr<Timeline>(clock) : Timeline::system();
        h.press = &press;
        h.log = [this](const std::string& l) { lines.push_back(l); };
        h.tag = TelevisionVerify::extDisplayVariable;
        h.folder = folder;
        probe = std::make_shared<ExtDisplayProbe>(std::move(h), ExtDisplayProbe::Settings{560, settle, play, sampleGap, scriptSeconds});
        probe->run(list);
    }
    json waitForReport(double seconds) {
        EXPECT_TRUE(MainQueue::runUntil([&] { return probe->finished(); }, seconds)) << all();
        return json::parse(slurp(folder / ExtDisplayProbe::reportName));
    }
    std::string all() const {
        std::string out;
        for (const auto& l : lines) out += l + "\n";
        return out;
    }
    std::string url(const std::string& path) const { return server()->urlA(path); }

    fs::path folder = test::freshFolder("extdisplay-pages");
    std::unique_ptr<test::ChannelSurface> surface;
    DisplayRoster roster{test::freshFolder("no-drm")};
    AskedPress press;
    std::shared_ptr<ExtDisplayProbe> probe;
    std::vector<std::string> lines;
    // The run's clock when the test moves it; none: the system's.
    std::shared_ptr<ManualTimeline> clock;
    std::size_t opened = 0;
    int evaluating = 0;
    std::string evaluatingUri;  // the page the last script went to
};

// What the page on screen shows of itself and its video.
struct PageState {
    std::string url;
    bool loaded = false, parsed = false, autoplay = false, paused = true;
    long long ready = 0;
    double t = 0;
};

const char* kPageState =
    "(function(){var v=document.querySelector('video');return JSON.stringify({url:location.href,"
    "loaded:document.readyState==='complete',parsed:document.readyState!=='loading',autoplay:!!(v&&v.autoplay),paused:!v||v.paused,"
    "ready:v?v.readyState:0,t:v?v.currentTime:0})})()";

// Waits until the page on screen answers `good`, asking it again after each
// answer; false when it has not by the ceiling.
bool waitForPage(const test::ChannelSurface& surface, const std::function<bool(const PageState&)>& good,
                 double ceiling) {
    auto asking = std::make_shared<bool>(false);
    auto answer = std::make_shared<std::optional<PageState>>();
    return MainQueue::runUntil(
        [&] {
            if (*answer && good(**answer)) return true;
            WebKitWebView* page = surface.page();
            if (*asking || !page) return false;
            *asking = true;
            ChannelWebView::evaluate(page, kPageState, [asking, answer](const ChannelWebView::ScriptAnswer& a) {
                *asking = false;
                auto o = json::parse(a.string().value_or(""), nullptr, false);
                if (!o.is_object()) return;
                *answer = PageState{o.value("url", ""), o.value("loaded", false), o.value("parsed", false), o.value("autoplay", false),
                                    o.value("paused", true), o.value("ready", 0LL), o.value("t", 0.0)};
            });
            return false;
        },
        ceiling);
}

TEST_F(ExtDisplayPages, LegsOnTheTelevisionAndThePanelOverRealPages) {
    ASSERT_TRUE(xrandr({"--setmonitor", "HDMI-1", "1280/700x720/400+1920+0", "none"}));
    // The run's own times (the Play step 10 s into a leg, the first sample at
    // 38 s, the second 6 s later) on a clock the test moves: each step comes
    // once the page is where that step finds it on an idle machine (the
    // window on the leg's screen, the leg's page loaded, the autoplaying video
    // playing and moving on between steps), however long the machine takes.
    clock = std::make_shared<ManualTimeline>();
    const ExtDisplayProbe::Settings standard;
    const std::vector<std::string> pages{url("/autoplay.html"), url("/behind-play.html")};
    start("youtube@" + pages[0] + ",netflix@" + pages[1], true, standard.settle, standard.sampleGap);
    // The first leg's place: the television's top right corner.
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return WindowPlacement::frame(surface->window) == ScreenRect{1920 + 1280 - 560 - 20, 60, 560, 315}; },
            orlen::test::loopWaitCeiling))
        << WindowPlacement::frame(surface->window).text();
    const std::vector<ScreenRect> screens{{1920, 0, 1280, 720}, {1920, 0, 1280, 720}, {0, 0, 1920, 1200}, {0, 0, 1920, 1200}};
    for (int steps = 0; steps < 100 && !probe->finished(); ++steps) {
        ASSERT_TRUE(MainQueue::runUntil([&] { return evaluating == 0; }, orlen::test::loopWaitCeiling)) << all();
        if (probe->finished()) break;
        const std::size_t leg = probe->legs().size();
        ASSERT_LT(leg, screens.size());
        if (opened == leg) {
            // Placed, its page not yet opened: the window stands on the leg's screen.
            ASSERT_TRUE(MainQueue::runUntil(
                [&] {
                    ScreenRect f = WindowPlacement::frame(surface->window), s = screens[leg];
                    int cx = f.x + f.width / 2, cy = f.y + f.height / 2;
                    return cx >= s.x && cx < s.x + s.width && cy >= s.y && cy < s.y + s.height;
                },
                60))
                << "leg " << leg << ": " << WindowPlacement::frame(surface->window).text();
        } else {
            // The leg's page loaded; a video that plays by itself playing and
            // 0.6 s further on than at the first look (so the two samples
            // around this wait are further apart than a reading needs).
            PageState seen;
            std::optional<double> from;
            ASSERT_TRUE(waitForPage(*surface,
                [&](const PageState& p) {
                    seen = p;
                    if (p.url != pages[leg % 2] || !p.loaded || p.ready < 1) return false;
                    if (!p.autoplay) return true;
                    if (!from) from = p.t;
                    return !p.paused && p.t > *from + 0.6;
                },
                60))
                << "leg " << leg << ": " << seen.url << " loaded=" << seen.loaded << " ready=" << seen.ready
                << " paused=" << seen.paused << " t=" << seen.t;
        }
        auto due = clock->nextDue();
        ASSERT_TRUE(due) << all();
        clock->advance(*due);
    }
    auto r = waitForReport(60);
    EXPECT_EQ(r["state"], "done");
    EXPECT_EQ(r["legsPlanned"], 4);
    EXPECT_EQ(r["external"], "HDMI-1 1280x720 EXTERNAL");
    EXPECT_EQ(r["builtin"], "eDP-1 1920x1200 BUILT-IN");
    ASSERT_EQ(r["legs"].size(), 4u) << r.dump(2);
    std::vector<std::string> order;
    for (const auto& l : r["legs"]) order.push_back(l["channel"].get<std::string>() + " " + l["screen"].get<std::string>());
    EXPECT_EQ(order, (std::vector<std::string>{"youtube external", "netflix external", "youtube builtin", "netflix builtin"}));

    const auto& tv = r["legs"][0];
    EXPECT_EQ(tv["verdict"], "PLAYING") << tv.dump(2);
    EXPECT_EQ(tv["placed"], true);
    EXPECT_EQ(tv["visible"], true);
    EXPECT_EQ(tv["onScreen"], "HDMI-1|external");
    EXPECT_EQ(tv["play"], "not needed, it was already playing");
    EXPECT_EQ(tv["drm"], false);  // no protected stream plays here
    EXPECT_EQ(tv["size"], "320x180");
    EXPECT_EQ(tv["url"], url("/autoplay.html"));
    EXPECT_EQ(tv["title"], "Plays by itself");
    EXPECT_EQ(r["legs"][2]["onScreen"], "eDP-1|builtin");
    EXPECT_EQ(r["legs"][2]["verdict"], "PLAYING");

    const auto& paused = r["legs"][1];
    EXPECT_EQ(paused["verdict"], "STALLED") << paused.dump(2);
    EXPECT_EQ(paused["play"], "no play control after 16 s: none found");
    EXPECT_EQ(paused["onPageError"], "Playback failed Try again | ");
    EXPECT_EQ(press.asked, 2);

    ASSERT_EQ(r["conclusions"].size(), 2u);
    EXPECT_EQ(r["conclusions"][0]["conclusion"].get<std::string>().rfind("NO PROTECTED CONTENT REACHED: unprotected", 0), 0u);
    EXPECT_EQ(r["conclusions"][1]["conclusion"],
              "NO PROTECTED CONTENT REACHED, and it was STALLED on the external display.");
    EXPECT_NE(all().find("ORLEN_PROBE_EXTDISPLAY: youtube on external -> PLAYING (frames+"), std::string::npos) << all();
}

TEST_F(ExtDisplayPages, PagesWithoutAWorkingProbeOnThePanelAlone) {
    // No reading here compares frames over time, so the samples come 1 s
    // apart; a hung page's scripts are given up after 4 s. The run's clock is
    // the test's: it moves past a script's time limit only while the hung
    // page holds one (a page that answers at all may take seconds to do so
    // on a loaded machine, and is not hung), and past a leg's
    // settle time once the leg's page has been read (its scripts have run).
    clock = std::make_shared<ManualTimeline>();
    const std::vector<std::string> pages{url("/no-probe.html"), url("/hung.html")};
    start("youtube@" + pages[0] + ",netflix@" + pages[1], false, 2, 1, 4);
    auto hungHoldsOne = [&] { return evaluating > 0 && evaluatingUri == pages[1]; };
    for (int steps = 0; steps < 100 && !probe->finished(); ++steps) {
        ASSERT_TRUE(MainQueue::runUntil([&] { return probe->finished() || evaluating == 0 || hungHoldsOne(); },
                                        orlen::test::loopWaitCeiling))
            << all();
        if (probe->finished()) break;
        const std::size_t leg = probe->legs().size();
        ASSERT_LT(leg, pages.size());
        if (opened > leg && !hungHoldsOne()) {
            PageState seen;
            ASSERT_TRUE(waitForPage(*surface,
                [&](const PageState& p) {
                    seen = p;
                    return p.url == pages[leg] && p.parsed;
                },
                60))
                << "leg " << leg << ": " << seen.url << " parsed=" << seen.parsed;
        }
        auto due = clock->nextDue();
        ASSERT_TRUE(due) << all();
        clock->advance(*due);
    }
    auto r = waitForReport(150);
    EXPECT_EQ(r["external"], "NONE ATTACHED");
    ASSERT_EQ(r["legs"].size(), 2u) << r.dump(2);
    EXPECT_EQ(r["legs"][0]["note"], "key layer not present");
    EXPECT_EQ(r["legs"][0]["verdict"], "NO VIDEO");
    EXPECT_EQ(r["legs"][1]["note"], "probe error: timeout");
    for (const auto& leg : r["legs"]) EXPECT_EQ(leg["play"], "not attempted");
    EXPECT_EQ(press.asked, 0);
    // The hung page's web process spins in its loop until it is ended; left
    // alone it outlives the program by seconds, holding its output open.
    if (WebKitWebView* hung = surface->page()) webkit_web_view_terminate_web_process(hung);
}

}  // namespace
}  // namespace orlen
