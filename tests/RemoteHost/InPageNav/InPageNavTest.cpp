// The remote's D-pad in real pages: WebKitGTK under a private Xvfb with
// openbox, the fixture pages of this folder on the loopback fixture server, and
// real clicks and hovers through the XTEST pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "Platform/MainQueue.hpp"
#include "Platform/MainTask.hpp"
#include "Platform/PointerSink.hpp"
#include "RemoteHost/PagePointer.hpp"
#include "RemoteHost/RemoteNav.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"
#include "support/RefusedAddress.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

// Runs a task on the main loop until it answers (none after `timeout`).
template <class T>
std::optional<T> run(MainTask<T> task, double timeout = 15) {
    auto out = std::make_shared<std::optional<T>>();
    std::move(task).start([out](T v) { *out = std::move(v); });
    EXPECT_TRUE(MainQueue::runUntil([&] { return out->has_value(); }, timeout));
    return *out;
}

class InPageNav : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
        server = std::make_unique<webharness::FixtureServer>(
            std::vector<std::filesystem::path>{ORLEN_NAV_PAGES, webharness::mediaDir()});
    }
    void TearDown() override {
        nav.reset();
        pointer.reset();
        page.reset();
        server.reset();
    }

    // Opens a fixture page; `env` replaces the real pointer environment.
    void open(const std::string& path, std::optional<PagePointer::Environment> env = std::nullopt) {
        page = std::make_unique<webharness::WebHarness>();
        ASSERT_TRUE(page->load(server->urlA(path))) << path;
        auto logger = [this](const std::string& line) { lines.push_back(line); };
        pointer = std::make_unique<PagePointer>(env ? *env : PagePointer::system(logger));
        RemoteNav::Hooks hooks;
        hooks.log = logger;
        hooks.seekSteps = [this] { return seekSteps; };
        nav = std::make_unique<RemoteNav>(*pointer, hooks);
    }
    WebKitWebView* web() { return page->view(); }
    std::string press(const std::string& verb) { return run(nav->press(verb, web())).value_or("(no answer)"); }
    long long count(const std::string& needle) const {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(needle) != std::string::npos; });
    }

    std::unique_ptr<webharness::FixtureServer> server;
    std::unique_ptr<webharness::WebHarness> page;
    std::unique_ptr<PagePointer> pointer;
    std::unique_ptr<RemoteNav> nav;
    std::vector<std::string> lines;
    std::vector<int> seekSteps;
};

TEST_F(InPageNav, ShelfPoolFirstStopAndRowEnd) {
    open("/shelf.html");
    auto page1 = run(nav->collect(web()));
    ASSERT_TRUE(page1);
    auto pool = RemoteNavPolicy::pool(page1->items, page1->viewportWidth);
    std::vector<std::string> labels;
    for (const auto& t : pool) labels.push_back(t.label);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"See more titles", "Title 1", "Title 2", "Title 3", "Title 4",
                                                "Title 5", "Title 6"}));
    // The cards carry their row's name; the wrapper holding them is no card.
    for (const auto& item : page1->items)
        if (item.target.label == "Title 1") {
            EXPECT_EQ(item.kind, "content");
            EXPECT_EQ(item.row, "Continue Watching");
        }

    EXPECT_EQ(press("down"), "Title 1");
    EXPECT_EQ(page->eval("document.querySelector('[data-orlen-nav-current]').textContent"), "Title 1");
    EXPECT_EQ(page->eval("getComputedStyle(document.getElementById('__orlenNavRing')).display"), "block");
    ASSERT_TRUE(nav->anchorX() && nav->anchorY());
    EXPECT_DOUBLE_EQ(*nav->anchorX(), 20 + 90);
    for (int i = 2; i <= 6; ++i) EXPECT_EQ(press("right"), "Title " + std::to_string(i));
    EXPECT_EQ(press("right"), "nothing right of here");
    EXPECT_EQ(count("remote nav: right landed on content, pool 7 of "), 5);
}

TEST_F(InPageNav, VerticalMovesKeepTheColumnOfTheLastHorizontalOne) {
    open("/grid.html");
    EXPECT_EQ(press("down"), "A 1");
    EXPECT_EQ(press("right"), "A 2");
    EXPECT_EQ(press("right"), "A 3");
    EXPECT_EQ(press("down"), "B 2");
    // Steered by A 3's column (530), not by B 2's centre (640).
    EXPECT_EQ(press("down"), "C 3");
    EXPECT_DOUBLE_EQ(nav->anchorX().value_or(0), 440 + 90);
    nav->forgetAnchors();
    EXPECT_FALSE(nav->anchorX() || nav->anchorY());
}

TEST_F(InPageNav, UnlabelledTargetAndVerbsWithoutAPage) {
    open("/buttons.html");
    EXPECT_EQ(press("down"), "Sign up");
    EXPECT_EQ(press("down"), "moved down");
    EXPECT_EQ(count("(not pressable)"), 0);
    EXPECT_EQ(press("home"), "unknown direction");
    EXPECT_EQ(run(nav->press("select", nullptr)), "no page");
}

TEST_F(InPageNav, HoverRevealsTheControlAndOneClickLands) {
    open("/hover.html");
    EXPECT_EQ(press("down"), "Continue Watching Episode 16");
    // The page re-renders the labelled node without a box; its control is
    // painted on the card only under the pointer.
    page->eval("document.getElementById('card').classList.add('collapsed'); 1");
    const std::string note = press("select");
    EXPECT_TRUE(note.starts_with("pressed span \"Continue Watching\" for ")) << note;
    EXPECT_TRUE(page->waitFor("window.clicks.cta === 1"));
    page->settle();
    EXPECT_EQ(page->eval("window.clicks.cta"), 1);
    EXPECT_EQ(count("remote nav: select asked for id "), 1);
    // The click came through the real pointer, which rests where it clicked.
    EXPECT_EQ(count("untrusted"), 0);
    auto reader = PointerSink::xtest(test::WmDisplay::shared().name());
    ASSERT_TRUE(reader);
    auto rests = reader->position();
    auto control = pointer->screenPoint(web(), 100 + 60 + 100, 100 + 60 + 25);
    ASSERT_TRUE(rests && control);
    EXPECT_NEAR(double(rests->x), control->x, 1);
    EXPECT_NEAR(double(rests->y), control->y, 1);
}

TEST_F(InPageNav, ASecondSelectOvertakesTheFirst) {
    open("/hover.html");
    press("down");
    page->eval("document.getElementById('card').classList.add('collapsed'); 1");
    auto first = std::make_shared<std::optional<std::string>>();
    auto second = std::make_shared<std::optional<std::string>>();
    nav->press("select", web()).start([first](std::string s) { *first = s; });
    // The second press starts while the first waits for the page to settle.
    ASSERT_TRUE(MainQueue::runUntil([&] { return nav->selectGeneration() == 1; }, test::waitCeiling));
    // Either way: the second press comes while the first may still be waiting.
    (void)MainQueue::runUntil([&] { return first->has_value(); }, 0.15);
    nav->press("select", web()).start([second](std::string s) { *second = s; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return first->has_value() && second->has_value(); }, 15));
    EXPECT_EQ(**first, "overtaken by the next press");
    EXPECT_TRUE(second->value().starts_with("pressed span")) << **second;
    EXPECT_TRUE(page->waitFor("window.clicks.cta >= 1"));
    page->settle();
    EXPECT_EQ(page->eval("window.clicks.cta"), 1);
}

TEST_F(InPageNav, AControlDrawnOverTheTargetIsRefused) {
    open("/watchlist.html");
    EXPECT_EQ(press("down"), "Continue Watching Episode 16");
    EXPECT_EQ(press("select"),
              "did not press \"Continue Watching Episode 16\": something else: button \"Remove from Watchlist\" "
              "is in the way, and pressing it would do something else");
    page->settle();
    EXPECT_EQ(page->eval("window.clicks"), 0);
}

TEST_F(InPageNav, FilmPageSeeksAndToggles) {
    open("/film.html");
    ASSERT_TRUE(page->waitFor("(() => { const v = document.querySelector('video'); "
                              "return v.readyState >= 3 && !v.paused && v.currentTime > 0.2; })()"));
    // A ring placed before the film took over goes when a move arrives.
    page->eval("document.getElementById('play').setAttribute('data-orlen-nav-current', '1'); 1");
    EXPECT_EQ(press("up"), "the film is playing; Back or Menu to leave it");
    EXPECT_EQ(page->eval("document.querySelectorAll('[data-orlen-nav-current]').length"), 0);
    EXPECT_EQ(count("remote nav: page reads as a film (video 100% of the window, muted)"), 1);
    // Where the skip sends the film is read as the seek starts: how soon the
    // media engine lands there is its own affair (on a busy machine it took
    // longer than the wait).
    page->eval("(() => { const v = document.querySelector('video'); window.seekedTo = null; "
               "v.addEventListener('seeking', () => { window.seekedTo = v.currentTime; }, {once: true}); "
               "return 1; })()");
    const double before = page->eval("document.querySelector('video').currentTime").get<double>();
    EXPECT_EQ(press("right"), "skipped ahead");
    EXPECT_TRUE(page->waitFor("window.seekedTo !== null && window.seekedTo >= " + std::to_string(before + 8)));
    EXPECT_EQ(press("select"), "play/pause");
    EXPECT_TRUE(page->waitFor("document.querySelector('video').paused"));
    // Paused, the page is no film any more: the steps of the store no longer
    // apply, and a move walks the page.
    EXPECT_EQ(press("down"), "Details");
}

TEST_F(InPageNav, MenuAndBack) {
    open("/menu.html");
    EXPECT_EQ(press("menu"), "pick something first, then Menu");
    EXPECT_EQ(press("down"), "Dune");
    EXPECT_EQ(press("menu"), "opened More options for Dune");
    EXPECT_TRUE(page->waitFor("window.opened === 1"));
    EXPECT_EQ(press("back"), "closed the menu");
    EXPECT_TRUE(page->waitFor("document.getElementById('sheet').style.display === 'none'"));
    // Menu, a move, Back: the move forgot the menu, so Back closes the page's
    // dialog, then goes back in history, then has nowhere to go.
    EXPECT_EQ(press("menu"), "opened More options for Dune");
    EXPECT_EQ(press("right"), "Arrival");
    page->eval("document.getElementById('dialog').style.display = 'block'; 1");
    EXPECT_EQ(press("back"), "closed");
    EXPECT_TRUE(page->waitFor("document.getElementById('dialog').style.display === 'none'"));
    page->eval("history.pushState({}, '', '#later'); 1");
    EXPECT_EQ(press("back"), "back");
    EXPECT_TRUE(page->waitFor("location.hash === ''"));
    EXPECT_EQ(press("back"), "nowhere");
}

// A link to a server that refuses the connection leaves the engine's failure
// page, with nothing on it to close: Back goes back to the page before it,
// and from there has nowhere to go (the remote host then goes home).
TEST_F(InPageNav, BackLeavesARefusedPage) {
    open("/menu.html");
    const std::string refused = test::refusedURL();
    ASSERT_FALSE(refused.empty());
    bool failed = false;
    gulong handler = g_signal_connect(web(), "load-failed",
                                      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer f) {
                                          *static_cast<bool*>(f) = true;
                                          return FALSE;
                                      }),
                                      &failed);
    webkit_web_view_load_uri(web(), refused.c_str());
    ASSERT_TRUE(MainQueue::runUntil([&] { return failed && !webkit_web_view_is_loading(web()); }, test::waitCeiling));
    g_signal_handler_disconnect(web(), handler);
    EXPECT_EQ(press("back"), "back");
    EXPECT_TRUE(page->waitFor("location.pathname === '/menu.html'"));
    EXPECT_EQ(press("back"), "nowhere");
}

TEST_F(InPageNav, AStalledPageTimesOutEachScript) {
    open("/stall.html");
    page->eval("window.startStalling()");
    EXPECT_EQ(press("down"), "nothing on this page to select");
    EXPECT_EQ(count("remote nav: the page did not answer within 1.0 s"), 2);
}

TEST_F(InPageNav, RingWatcherFollowsTheRealPointer) {
    open("/shelf.html");
    std::string error;
    auto sink = PointerSink::xtest(test::WmDisplay::shared().name(), &error);
    ASSERT_TRUE(sink) << error;
    ASSERT_EQ(press("down"), "Title 1");
    const std::string ringShown = "getComputedStyle(document.getElementById('__orlenNavRing')).display === 'block'";
    auto at = pointer->screenPoint(web(), 600, 400);
    ASSERT_TRUE(at);
    const long x = long(at->x), y = long(at->y);
    ASSERT_TRUE(sink->moveTo({x, y}));
    ASSERT_TRUE(page->waitFor("window.__orlenRingAnchor !== null"));
    ASSERT_TRUE(sink->moveTo({x + 3, y + 3}));  // 6 away: kept
    page->settle();
    EXPECT_EQ(page->eval(ringShown), true);
    ASSERT_TRUE(sink->moveTo({x + 4, y + 3}));  // 7 away: hidden
    EXPECT_TRUE(page->waitFor("!(" + ringShown + ")"));

    // Shown again by the next move; its element leaving the screen without a
    // scroll hides it at the next timed pass.
    ASSERT_EQ(press("right"), "Title 2");
    EXPECT_EQ(page->eval(ringShown), true);
    page->eval("document.querySelector('[data-orlen-nav-current]').style.transform = 'translateY(-3000px)'; 1");
    EXPECT_TRUE(page->waitFor("!(" + ringShown + ")"));
}

TEST_F(InPageNav, UntrustedClickWhereTheWindowIsNotPlaced) {
    PagePointer::Environment env;
    env.origin = [](GtkWidget*) { return std::optional<PagePointer::Origin>(); };
    env.log = [this](const std::string& line) { lines.push_back(line); };
    open("/events.html", env);
    EXPECT_EQ(press("down"), "Play");
    EXPECT_EQ(press("select"), "selected");
    EXPECT_EQ(count("remote nav: untrusted click"), 1);
    auto seen = page->eval("window.seen");
    ASSERT_EQ(seen.size(), 8u) << seen.dump();
    std::vector<std::string> kinds;
    for (const auto& e : seen) {
        kinds.push_back(e[0]);
        EXPECT_EQ(e[1], false);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"pointerover", "pointerenter", "mouseover", "pointerdown", "mousedown",
                                               "pointerup", "mouseup", "click"}));
}

// A desktop pointer that moves but whose button the system refuses: the
// press never reaches the page.
class RefusingSink final : public PointerSink {
public:
    std::string_view kind() const override { return "XTEST"; }
    bool moveTo(Point) override { return true; }
    bool button(Button, bool) override {
        ++presses;
        return false;
    }
    bool scroll(long long, long long) override { return true; }
    std::optional<Point> position() override { return std::nullopt; }
    int presses = 0;
};

// A select whose click goes nowhere answers so: the desktop pointer moved
// but the system refused its button, and the page saw nothing.
TEST_F(InPageNav, ASelectWhoseClickMissesSaysSo) {
    RefusingSink sink;
    PagePointer::Environment env;
    env.sink = [&sink]() -> PointerSink* { return &sink; };
    env.origin = &PagePointer::systemOrigin;
    env.log = [this](const std::string& line) { lines.push_back(line); };
    open("/events.html", env);
    EXPECT_EQ(press("down"), "Play");
    EXPECT_EQ(press("select"), "the click did not reach the page");
    EXPECT_EQ(sink.presses, 1);
    EXPECT_EQ(count("but the click did not reach the page"), 1);
    page->settle();
    EXPECT_EQ(page->eval("window.seen.length"), 0);
}

}  // namespace
}  // namespace orlen


namespace orlen {
namespace {

// A desktop pointer that writes down what it is told.
class RecordingSink final : public PointerSink {
public:
    std::string_view kind() const override { return "XTEST"; }
    bool moveTo(Point p) override {
        events.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
        return true;
    }
    bool button(Button, bool down) override {
        events.push_back(down ? "down" : "up");
        return true;
    }
    bool scroll(long long, long long) override { return true; }
    std::optional<Point> position() override { return std::nullopt; }
    std::vector<std::string> events;
};

// A click given while the last one's button is still down lets it up where it
// was pressed before the pointer moves on (moved with it held, the pointer
// would drag what it pressed); a pointer let go of lets its button up too.
TEST_F(InPageNav, AClickLetsTheLastClicksButtonUpBeforeItMoves) {
    RecordingSink sink;
    PagePointer::Environment env;
    env.sink = [&sink]() -> PointerSink* { return &sink; };
    env.origin = &PagePointer::systemOrigin;
    open("/events.html", env);
    ASSERT_EQ(run(pointer->click(web(), 10, 10)), std::optional<bool>(true));
    ASSERT_EQ(run(pointer->click(web(), 40, 30)), std::optional<bool>(true));
    ASSERT_EQ(sink.events.size(), 5u);
    EXPECT_EQ(sink.events[1], "down");
    EXPECT_EQ(sink.events[2], "up");
    EXPECT_EQ(sink.events[3].rfind("move ", 0), 0u);
    EXPECT_NE(sink.events[3], sink.events[0]);
    EXPECT_EQ(sink.events[4], "down");
    // The second click's button comes up on its own time.
    ASSERT_TRUE(MainQueue::runUntil([&] { return sink.events.size() == 6; }, test::waitCeiling));
    EXPECT_EQ(sink.events[5], "up");

    ASSERT_EQ(run(pointer->click(web(), 10, 10)), std::optional<bool>(true));
    ASSERT_EQ(sink.events.back(), "down");
    pointer.reset();
    EXPECT_EQ(sink.events.back(), "up");
    nav.reset();
    // Nothing comes up a second time: a timer due after the one that was
    // cancelled finds the events as they were.
    const auto count = sink.events.size();
    bool later = false;
    MainQueue::after(0.1, [&later] { later = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return later; }, test::waitCeiling));
    EXPECT_EQ(sink.events.size(), count);
}

}  // namespace
}  // namespace orlen
