// Real channel pages (WebKitGTK under Xvfb, D-Bus session) against the
// loopback fixture server: website data per store channel, navigation policy
// and sign-in windows, page messages, the watch poll, open times and warm
// reopens, style sheets and protected video.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/ChannelStorePartition.hpp"
#include "Channels/ChannelTestSupport.hpp"
#include "ChannelModel/ChannelUsage.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Channels/PageMessage.hpp"
#include "Channels/PlaybackRate.hpp"
#include "Channels/ProtectedVideo.hpp"
#include "Channels/WatchProbe.hpp"
#include "Commands/TileKeys.hpp"
#include "PageTestSupport.hpp"
#include "MainWindow/OrlenMenu.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "Watching/RecentlyWatched.hpp"
#include "Watching/WatchNotes.hpp"
#include "support/AppObjects.hpp"
#include "support/LoopWaits.hpp"
#include "support/RefusedAddress.hpp"
#include "support/Waits.hpp"
#include "webharness/FixtureServer.hpp"
#include "support/BuiltinChannel.hpp"

namespace orlen {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::evalJs;
using test::waitJs;
using test::waitLoaded;

const char* kPage = R"(<!doctype html><html><head><title>Fixture</title></head><body>
<a id="blank" target="_blank" href="/other.html">other</a>
<iframe id="f" src="/frame.html"></iframe>
<video id="v"></video>
<script>
window.__probe = {video: false, url: location.href, title: document.title};
window.__orlenProbe = function () { return JSON.stringify(window.__probe); };
window.__orlenDo = function (a) { return 'ok:' + a; };
</script></body></html>)";

// The window as the user sees it, kept in `png`: the number of dark pixels
// (text) in its top-left corner, where the fixture page writes its link.
int darkPixelsShown(GtkWindow* window, const fs::path& png) {
    GtkWidget* widget = GTK_WIDGET(window);
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node) return 0;
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, nullptr);
    gsk_render_node_unref(node);
    gdk_texture_save_to_png(texture, png.c_str());
    const int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(std::size_t(w) * h * 4);
    gdk_texture_download(texture, pixels.data(), std::size_t(w) * 4);  // B, G, R, A
    g_object_unref(texture);
    int dark = 0;
    for (int y = 0; y < std::min(h, 80); ++y)
        for (int x = 0; x < std::min(w, 200); ++x) {
            const guchar* p = &pixels[(std::size_t(y) * w + x) * 4];
            if (p[3] > 200 && p[1] < 100 && p[2] < 100) ++dark;
        }
    return dark;
}

std::unique_ptr<webharness::FixtureServer>& server() {
    static std::unique_ptr<webharness::FixtureServer> s;
    return s;
}

void addRoutes(webharness::FixtureServer& s) {
    for (auto path : {"/page.html", "/browse", "/", "/brand/marvel"}) s.addRoute(path, "text/html", kPage);
    s.addRoute("/other.html", "text/html", "<!doctype html><title>Other</title><p>other</p>");
    s.addRoute("/frame.html", "text/html", "<!doctype html><title>Frame</title><body>frame</body>");
    s.addRoute("/ad.html", "text/html", "<!doctype html><title>Ad</title>");
    s.addRoute("/signin.html", "text/html",
               "<!doctype html><title>Sign in page</title><body style='font:20px sans-serif'>"
               "<h1>Sign in</h1><form><input placeholder='Email'><br><input type='password' placeholder='Password'>"
               "<br><button>Continue</button></form></body><script>"
               "webkit.messageHandlers.orlen.postMessage({action: 'log', text: 'from popup'});</script>");
}

Channel fixture(const std::string& id, const std::string& url, std::optional<std::string> parent = std::nullopt) {
    Channel c;
    c.id = id;
    c.name = id;
    c.startURL = url;
    c.category = parent ? "hub" : "video";
    c.parentID = std::move(parent);
    return c;
}

class PagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init();
        if (!server()) {
            server() = std::make_unique<webharness::FixtureServer>(std::vector<fs::path>{test::freshFolder("www")});
            addRoutes(*server());
        }
    }

    void SetUp() override {
        fa = fixture("fixa", server()->urlA("/page.html"));
        hub = fixture("fixhub", server()->urlA("/page.html?hub"), "fixa");
        fb = fixture("fixb", server()->urlA("/page.html?b"));
        known = {fa, hub, fb};
        pool = makePool(objects.services);
    }
    // A pool over the fixture's channels and sessions whose pages reach `services`.
    std::unique_ptr<ChannelViewPool> makePool(ChannelPageServices& services) {
        ChannelViewPool::Setup setup;
        setup.clock = std::make_shared<ManualClock>(2'000'000'000.0);
        setup.defaults = defaults.get();
        setup.lookup = [this](const std::string& id) -> std::optional<Channel> {
            for (const auto& c : known)
                if (c.id == id) return c;
            return std::nullopt;
        };
        setup.conditions = [] { return WarmConditions{.physicalGiB = 16, .visibleChannels = 3}; };
        setup.appActive = [] { return false; };
        setup.build = [this](const Channel& c, ChannelPageCoordinator& coordinator) {
            return ChannelWebView::build(c, coordinator, sessions, *defaults);
        };
        return std::make_unique<ChannelViewPool>(services, std::move(setup));
    }
    void TearDown() override { letPagesGo(); }
    // Lets every page of the pool go and waits until they have: a page keeps
    // its coordinator, and its last work (the signed-in read posted at a
    // load's end, a probe's answer) reaches the services it was given. Those
    // are this fixture's or a test's own, gone before the next test's loop runs.
    void letPagesGo() {
        std::vector<std::weak_ptr<ChannelPageCoordinator>> pages;
        if (pool)
            for (auto& [id, entry] : pool->entries) pages.push_back(entry.coordinator);
        host.take();
        pool.reset();
        EXPECT_TRUE(MainQueue::runUntil(
            [&] { return std::all_of(pages.begin(), pages.end(), [](auto& p) { return p.expired(); }); },
            test::waitCeiling))
            << "a page outlived its pool and window";
        EXPECT_TRUE(test::drainPosted());
    }

    // Shows the channel's page in the host window and waits for its start page.
    WebKitWebView* showLoaded(const Channel& c, double pollSeconds = 5) {
        ChannelWebView view(c, state, *pool);
        view.coordinator()->pollSeconds = pollSeconds;
        WebKitWebView* web = view.show();
        host.put(web);
        EXPECT_TRUE(waitLoaded(web, c.startURL)) << c.id;
        return web;
    }
    std::shared_ptr<ChannelPageCoordinator> coordinatorOf(const std::string& id) {
        return pool->entries.at(id).coordinator;
    }
    void post(WebKitWebView* web, const std::string& body) {
        ASSERT_TRUE(evalJs(web, "webkit.messageHandlers.orlen.postMessage(" + body + "), true"));
    }
    bool waitLog(const std::string& part, double timeout = 10) {
        return test::waitFor([&] { return log.countContaining(part) > 0; }, timeout);
    }

    fs::path folder = test::freshFolder("pages");
    std::unique_ptr<Defaults> defaults = test::freshDefaults();
    ChannelSessions sessions{{folder / "WebsiteData", folder / "cache",
                              [](const Channel& c) { return c.storeChannelID(); }}};
    ChannelState state{{}, *defaults};
    std::string menuTitle;
    test::AppObjects objects{*defaults, folder, [this](const std::string& title) { menuTitle = title; }};
    std::vector<std::string>& watched = objects.standIns.watched;
    // The page services of a verification run that keeps every open time in a file as well.
    ChannelPageServices reporting{objects.standIns, objects.standIns, objects.standIns,
                                  objects.standIns, objects.standIns.notifications, objects,
                                  objects.onScreen, objects.liveWork, objects.network, *objects.pageClock,
                                  folder / "open-times.txt"};
    Channel fa, hub, fb;
    std::vector<Channel> known;
    std::unique_ptr<ChannelViewPool> pool;
    test::PageHostWindow host;
    test::LogCatcher log;
};

std::string cookieOf(WebKitWebView* web) {
    auto v = evalJs(web, "document.cookie");
    return v && v->is_string() ? v->get<std::string>() : "?";
}

// Whether the page's network session holds a cookie named `name` for the
// page's address: a round trip to the network process, which keeps its
// persistent cookies in their file as it takes them.
bool sessionHoldsCookieNow(WebKitWebView* web, const std::string& name) {
    struct Answer {
        bool done = false;
        bool found = false;
        std::string name;
    };
    auto answer = std::make_shared<Answer>();
    answer->name = name;
    auto* manager = webkit_network_session_get_cookie_manager(webkit_web_view_get_network_session(web));
    webkit_cookie_manager_get_cookies(
        manager, webkit_web_view_get_uri(web), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* held = static_cast<std::shared_ptr<Answer>*>(data);
            GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            for (GList* c = cookies; c; c = c->next)
                if ((*held)->name == soup_cookie_get_name(static_cast<SoupCookie*>(c->data))) (*held)->found = true;
            g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            (*held)->done = true;
            delete held;
        },
        new std::shared_ptr<Answer>(answer));
    return MainQueue::runUntil([&] { return answer->done; }, test::waitCeiling) && answer->found;
}

// The page hands a cookie it sets to the network process on a connection of
// its own, so the session may learn of it a moment after the script returned:
// ask until it holds it.
bool sessionHoldsCookie(WebKitWebView* web, const std::string& name) {
    return MainQueue::runUntil([&] { return sessionHoldsCookieNow(web, name); }, test::waitCeiling);
}

TEST_F(PagesTest, AHubSharesItsParentsSessionAndOthersShareNothing) {
    auto& services = objects.services;
    ChannelPageCoordinator ca(state, services), ch(state, services), cb(state, services);
    auto a = ChannelWebView::build(fa, ca, sessions, *defaults);
    ChannelWebView::load(a.get(), fa.startURL, objects.startPageTimeout);
    ASSERT_TRUE(waitLoaded(a.get(), fa.startURL));
    ASSERT_TRUE(evalJs(a.get(), "document.cookie = 'jar=parent; max-age=3600; path=/', true"));
    auto h = ChannelWebView::build(hub, ch, sessions, *defaults);
    auto b = ChannelWebView::build(fb, cb, sessions, *defaults);
    ChannelWebView::load(h.get(), hub.startURL, objects.startPageTimeout);
    ChannelWebView::load(b.get(), fb.startURL, objects.startPageTimeout);
    ASSERT_TRUE(waitLoaded(h.get(), hub.startURL));
    ASSERT_TRUE(waitLoaded(b.get(), fb.startURL));
    EXPECT_EQ(cookieOf(h.get()), "jar=parent");
    EXPECT_EQ(cookieOf(b.get()), "");
    EXPECT_TRUE(fs::is_directory(sessions.dataFolder("fixa")));
    EXPECT_TRUE(fs::is_directory(sessions.dataFolder("fixb")));
    EXPECT_FALSE(fs::exists(sessions.dataFolder("fixhub")));
    EXPECT_EQ(sessions.session(hub), sessions.session(fa));
    EXPECT_NE(sessions.session(fb), sessions.session(fa));
    // The agent every channel page presents.
    EXPECT_EQ(evalJs(a.get(), "navigator.userAgent"), json(ChannelWebView::userAgent(*defaults)));
}

TEST_F(PagesTest, NewWindowsStayInThePageAndOtherSchemesAreRefused) {
    WebKitWebView* web = showLoaded(fa);
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(web), TRUE);
    guint windows = g_list_model_get_n_items(gtk_window_get_toplevels());

    ASSERT_TRUE(evalJs(web, "document.getElementById('blank').click(), true"));
    EXPECT_TRUE(waitLoaded(web, server()->urlA("/other.html"))) << "target _blank loads in the same page";
    EXPECT_EQ(g_list_model_get_n_items(gtk_window_get_toplevels()), windows);

    ChannelWebView::load(web, fa.startURL, objects.startPageTimeout);
    ASSERT_TRUE(waitLoaded(web, fa.startURL));
    ASSERT_TRUE(evalJs(web, "location.href = 'mailto:someone@example.com', true"));
    EXPECT_TRUE(waitLog("ORLEN_CHANNEL refused non-web navigation: mailto:someone@example.com"));
    EXPECT_EQ(evalJs(web, "location.href"), json(fa.startURL));

    // A sign-in host only in the query opens nothing: the address loads in the page.
    std::string ad = server()->urlB("/ad.html?next=https://accounts.google.com/");
    ASSERT_TRUE(evalJs(web, "window.open(" + json(ad).dump() + "), true"));
    EXPECT_TRUE(waitLoaded(web, ad));
    EXPECT_EQ(log.count("ORLEN_CHANNEL window.open -> " + ad + " (in tile)"), 1);
    EXPECT_TRUE(coordinatorOf("fixa")->popups().empty());
    EXPECT_EQ(g_list_model_get_n_items(gtk_window_get_toplevels()), windows);
}

TEST_F(PagesTest, SignInOpensItsOwnWindowUntilThePageClosesIt) {
    WebKitWebView* web = showLoaded(fa);
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(web), TRUE);
    auto coordinator = coordinatorOf("fixa");
    coordinator->signInHosts = {"127.0.0.2"};  // the fixture's sign-in origin
    auto& reads = objects.standIns.signedInReads;
    auto popupRead = [&] {
        return std::any_of(reads.begin(), reads.end(), [&](auto& r) { return r.first == "fixa" && r.second != web; });
    };

    std::string signin = server()->urlB("/signin.html");
    ASSERT_TRUE(evalJs(web, "window.open(" + json(signin).dump() + "), true"));
    ASSERT_TRUE(MainQueue::runUntil([&] { return coordinator->popups().size() == 1; }, test::waitCeiling));
    EXPECT_EQ(log.count("ORLEN_CHANNEL window.open -> " + signin + " (popup)"), 1);
    auto [popup, window] = *coordinator->popups().begin();
    EXPECT_STREQ(gtk_window_get_title(window.get()), "Sign in");
    EXPECT_EQ(gtk_window_get_transient_for(window.get()), host.window());
    int w = 0, h = 0;
    gtk_window_get_default_size(window.get(), &w, &h);
    EXPECT_EQ(w, 520);
    EXPECT_EQ(h, 680);
    // The pop-up shares the page's scripts and message handler.
    EXPECT_TRUE(waitLog("ORLEN_CHANNEL page: from popup"));
    EXPECT_TRUE(waitLoaded(popup, signin));

    // With a pop-up open a new-window link goes through the pop-up rule and
    // lands in the page itself.
    ASSERT_TRUE(evalJs(web, "document.getElementById('blank').click(), true"));
    EXPECT_TRUE(waitLoaded(web, server()->urlA("/other.html")));
    EXPECT_EQ(log.count("ORLEN_CHANNEL window.open -> " + server()->urlA("/other.html") + " (in tile)"), 1);

    // A finished sign-in page refreshes the channel's signed-in reading too.
    EXPECT_TRUE(MainQueue::runUntil(popupRead, test::waitCeiling));

    ASSERT_TRUE(evalJs(popup, "window.close(), true"));
    EXPECT_TRUE(MainQueue::runUntil([&] { return coordinator->popups().empty(); }, test::waitCeiling));
}

TEST_F(PagesTest, PageMessagesReachTheirTargets) {
    WebKitWebView* web = showLoaded(fa);
    auto rateIs = [&](double want) {
        return MainQueue::runUntil([&] { return objects.rate.value.get() == want; }, test::waitCeiling) &&
               MainQueue::runUntil([&] { return menuTitle == "Playing at " + PlaybackRate::displayText(want); }, test::waitCeiling);
    };
    post(web, "{action: 'rate', value: 1.5}");
    EXPECT_TRUE(rateIs(1.5));
    EXPECT_EQ(menuTitle, "Playing at 1.5x");
    EXPECT_EQ(log.count("ORLEN_RATE received 1.50"), 1);
    post(web, "{action: 'rate', value: NaN}");
    post(web, "{action: 'rate', value: Infinity}");
    EXPECT_TRUE(waitLog("ORLEN_RATE ignored: not a finite rate"));
    ASSERT_TRUE(MainQueue::runUntil([&] { return log.count("ORLEN_RATE ignored: not a finite rate") == 2; }, test::waitCeiling));
    EXPECT_EQ(objects.rate.value.get(), 1.5) << "a rate that is not finite changes nothing";
    post(web, "{action: 'rate'}");
    EXPECT_TRUE(rateIs(1.0));
    EXPECT_EQ(menuTitle, "Playing at 1x");

    post(web, "{action: 'watching', title: 'No address'}");
    post(web, "{action: 'watching', title: 'Film', url: 'https://x.example/w'}");
    post(web, "{action: 'osd', text: 'Speed 2x'}");
    ASSERT_TRUE(MainQueue::runUntil([&] { return state.lastEvent.get() == "Speed 2x"; }, test::waitCeiling));
    EXPECT_EQ(watched, std::vector<std::string>{"fixa|Film|https://x.example/w"});

    post(web, "{action: 'doubletoggle', host: 'h\\nx', ring: '[' + 'r'.repeat(9000) + ']'}");
    post(web, "{action: 'doubletoggle'}");
    post(web, "{action: 'log', text: 'two\\r\\nlines'}");
    ASSERT_TRUE(waitLog("ORLEN_CHANNEL page: two"));
    EXPECT_EQ(log.countContaining("ORLEN_DOUBLETOGGLE ? []"), 1);
    auto events = AtomicFile::read(ChannelPageCoordinator::keyEventsFile(objects.support));
    ASSERT_TRUE(events);
    EXPECT_EQ(std::count(events->begin(), events->end(), '\n'), 2);
    EXPECT_NE(events->find(" host=h\\nx ring=[rrr"), std::string::npos);
    EXPECT_LT(events->size(), 2 * PageMessage::fieldCap + 200);
    EXPECT_TRUE(std::regex_search(*events, std::regex(R"(\n\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ host=\? ring=\[\]\n$)")));
    for (auto& line : log.lines) EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST_F(PagesTest, AWatchingReportLandsInRecentlyWatched) {
    RecentlyWatched recent(Clock::system(), {folder / "recent.json", false, defaults.get()});
    WatchNotes notes(recent, objects.standIns);
    ChannelPageServices toHistory{objects.standIns, notes, objects.standIns, objects.standIns,
                                  objects.standIns.notifications, objects, objects.onScreen, objects.liveWork, objects.network,
                                  *objects.pageClock};
    pool = makePool(toHistory);
    WebKitWebView* web = showLoaded(fa);
    post(web, "{action: 'watching', title: 'A Film', url: 'https://x.example/film'}");
    ASSERT_TRUE(MainQueue::runUntil([&] { return !recent.history.get().empty(); }, test::waitCeiling));
    EXPECT_EQ(recent.history.get().front().channelID, "fixa");
    EXPECT_EQ(recent.history.get().front().url, "https://x.example/film");
    EXPECT_EQ(objects.standIns.upNext, std::vector<std::string>{"A Film"}) << "each watch reaches Up Next too";
    letPagesGo();  // before the history and the services the page was given
}

TEST_F(PagesTest, TheWatchPollTicksForAHubWhileAVideoPlays) {
    std::vector<json> ticks;
    auto token = objects.standIns.notifications.observe(WatchProbe::tickName,
                                                        [&](const Notification& n) { ticks.push_back(n.userInfo); });
    WebKitWebView* web = showLoaded(hub, 0.3);
    ASSERT_TRUE(evalJs(web, "window.__probe = {video: true, paused: false, title: 'Film', url: 'https://x/w', t: 42}, true"));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !ticks.empty(); }, test::waitCeiling));
    const json& tick = ticks.front();
    EXPECT_EQ(tick, (json{{"channelID", "fixhub"},
                          {"storeChannelID", "fixa"},
                          {"title", "Film"},
                          {"url", "https://x/w"},
                          {"currentTime", 42},
                          {"seconds", 5.0}}));
    EXPECT_TRUE(pool->isWatching());
    EXPECT_EQ(objects.liveWork.holdReason(), "a film is playing");

    // Without "paused" the video does not count as playing.
    ASSERT_TRUE(evalJs(web, "window.__probe = {video: true, title: 'Film', url: 'u'}, true"));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !pool->isWatching(); }, test::waitCeiling));
    EXPECT_FALSE(objects.liveWork.holdReason());
    std::size_t seen = ticks.size();
    // Two more polls: the page counts the probes it is asked for, and each
    // answer reaches this process before the count read after it.
    ASSERT_TRUE(evalJs(web, "window.__polls = 0; window.__probeBefore = window.__probeBefore || window.__orlenProbe;"
                            "window.__orlenProbe = function () { ++window.__polls; return window.__probeBefore(); }, true"));
    ASSERT_TRUE(test::waitJs(web, "window.__polls >= 2"));
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(ticks.size(), seen);

    // Leaving the screen stops the poll at its next tick.
    ASSERT_TRUE(evalJs(web, "window.__probe = {video: true, paused: false, title: 'Film', url: 'u'}, true"));
    auto coordinator = coordinatorOf("fixhub");
    host.take();
    EXPECT_TRUE(MainQueue::runUntil([&] { return !coordinator->watchPollRunning(); }, test::waitCeiling));
    seen = ticks.size();
    // With the poll stopped, an answer still on its way arrives before this one.
    ASSERT_TRUE(evalJs(web, "true"));
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(ticks.size(), seen);
}

TEST_F(PagesTest, AWarmReopenIsCompleteOnShow) {
    // A verification run keeps every open time in a report file as well.
    const fs::path report = reporting.openTimes;
    pool = makePool(reporting);
    showLoaded(fb);
    ASSERT_TRUE(waitLog("ORLEN_OPEN fixb ms="));
    EXPECT_TRUE(std::regex_search(log.lines.back(), std::regex(R"(^ORLEN_OPEN fixb ms=\d+ warm=false complete_on_show=false$)")))
        << log.lines.back();

    ChannelUsage::record("fixa", Clock::system()->wall(), *defaults);
    pool->scheduleWarm(0);
    ASSERT_TRUE(waitLog("ORLEN_WARM loading fixa hidden"));
    WebKitWebView* warmed = pool->entries.at("fixa").web.get();
    ASSERT_TRUE(waitLoaded(warmed, fa.startURL));
    EXPECT_EQ(pool->summary(), "fixa(warm),fixb");
    // Shown, the page warmed off screen is drawn at once, not reloaded.
    evalJs(warmed, "window.__kept = 'before'");
    // The pass measured the page that runs: its web process below this program.
    ASSERT_TRUE(pool->perPageMegabytes());
    EXPECT_GT(*pool->perPageMegabytes(), 5.0);
    EXPECT_LT(*pool->perPageMegabytes(), 4096.0);

    host.take();
    ChannelWebView view(fa, state, *pool);
    WebKitWebView* shown = view.show();
    EXPECT_EQ(shown, warmed);
    host.put(shown);
    EXPECT_EQ(objects.onScreen.page(), warmed);
    EXPECT_EQ(evalJs(shown, "window.__kept").value_or(nullptr), json("before")) << "not reloaded";
    const fs::path png = test::freshFolder("warm-shown") / "window.png";
    EXPECT_TRUE(MainQueue::runUntil([&] { return darkPixelsShown(host.window(), png) > 20; }, test::waitCeiling))
        << "the page shown again is drawn; see " << png;
    std::regex line(R"(^ORLEN_OPEN fixa ms=\d+ warm=true complete_on_show=true$)");
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(), [&](auto& l) { return std::regex_match(l, line); }), 1);
    // A second show with no finished navigation between logs nothing more.
    ChannelWebView again(fa, state, *pool);
    again.show();
    ASSERT_TRUE(evalJs(shown, "true"));  // a round trip: what the page sent before has arrived
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(log.countContaining("ORLEN_OPEN fixa"), 1);

    auto lines = AtomicFile::read(report);
    ASSERT_TRUE(lines);
    EXPECT_TRUE(std::regex_match(*lines, std::regex("ORLEN_OPEN fixb ms=\\d+ warm=false complete_on_show=false\n"
                                                    "ORLEN_OPEN fixa ms=\\d+ warm=true complete_on_show=true\n")))
        << *lines;
}

TEST_F(PagesTest, APendingLinkLoadsOnlyForTheActiveChannel) {
    state.open(fb);
    state.pendingURL = server()->urlA("/other.html");
    ChannelWebView view(fa, state, *pool);
    host.put(view.show());
    EXPECT_EQ(state.pendingURL.get(), server()->urlA("/other.html")) << "the link belongs to another channel";
    host.take();
    state.open(fa);
    ChannelWebView active(fa, state, *pool);
    WebKitWebView* web = active.show();
    host.put(web);
    EXPECT_FALSE(state.pendingURL.get());
    if (!waitLoaded(web, server()->urlA("/other.html"))) {
        const char* at = webkit_web_view_get_uri(web);
        std::string lines;
        for (auto& l : log.lines) lines += "\n  " + l;
        ADD_FAILURE() << "the link did not load: the page is at " << (at ? at : "nothing")
                      << (webkit_web_view_is_loading(web) ? ", loading" : ", not loading") << "; logged:" << lines;
    }
}

TEST_F(PagesTest, StyleSheetInTheMainFrameKeyScriptsInEveryFrame) {
    Channel styled = fixture("fixcss", server()->urlA("/page.html?css"));
    styled.injectedCSS = "body { color: rgb(1, 2, 3) !important; }";
    known.push_back(styled);
    WebKitWebView* web = showLoaded(styled);
    ASSERT_TRUE(waitJs(web, "document.getElementById('f').contentDocument && "
                            "document.getElementById('f').contentDocument.readyState === 'complete'"));
    EXPECT_EQ(evalJs(web, "getComputedStyle(document.body).color"), json("rgb(1, 2, 3)"));
    EXPECT_EQ(evalJs(web, "getComputedStyle(document.getElementById('f').contentDocument.body).color"),
              json("rgb(0, 0, 0)"));
    EXPECT_EQ(evalJs(web, "document.getElementById('f').contentWindow.__orlenKeyWatch === true"), json(true));
    EXPECT_EQ(evalJs(web, "typeof document.getElementById('f').contentWindow.__orlenDo"), json("function"));

    // A hub without its own sheet takes its parent's; its own wins; an unknown parent gives none.
    Channel primeHub = fixture("x", "https://x/", "primevideo");
    EXPECT_EQ(ChannelWebView::styleScript(primeHub, *defaults), ChannelWebView::styleScript(*test::builtinChannel("primevideo"), *defaults));
    ASSERT_TRUE(ChannelWebView::styleScript(primeHub, *defaults));
    primeHub.injectedCSS = "p{}";
    EXPECT_NE(ChannelWebView::styleScript(primeHub, *defaults)->find(ChannelWebView::jsString("p{}")), std::string::npos);
    EXPECT_FALSE(ChannelWebView::styleScript(fixture("y", "https://y/", "nosuchparent"), *defaults));
    EXPECT_EQ(ChannelWebView::jsString("a\"b</script>"), R"("a\"b</script>")");
}

TEST_F(PagesTest, ProtectedVideoIsReportedOncePerLoad) {
    WebKitWebView* web = showLoaded(fa);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(evalJs(web, "document.getElementById('v').dispatchEvent(new Event('encrypted')), true"));
    ASSERT_TRUE(waitLog("ORLEN_CHANNEL protected video unavailable: fixa"));
    ASSERT_TRUE(evalJs(web, "true"));  // a round trip: the second event's message has arrived
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(log.count("ORLEN_CHANNEL protected video unavailable: fixa"), 1);
    EXPECT_EQ(objects.protectedVideo.keySystemsAvailable.get(), false) << "no Widevine or FairPlay in this engine";
    EXPECT_EQ(objects.protectedVideo.unavailable.get().count("fixa"), 1u);
    // A page asking for a key system by name is caught as well, after a new load.
    ChannelWebView::load(web, fa.startURL + "#again", objects.startPageTimeout);
    ChannelWebView::load(web, server()->urlA("/page.html?again"), objects.startPageTimeout);
    ASSERT_TRUE(waitLoaded(web, server()->urlA("/page.html?again")));
    ASSERT_TRUE(evalJs(web, "navigator.requestMediaKeySystemAccess ? (navigator.requestMediaKeySystemAccess("
                            "'com.widevine.alpha', [{}]).catch(() => 0), true) : false"));
    if (evalJs(web, "!!navigator.requestMediaKeySystemAccess") == json(true)) {
        EXPECT_TRUE(MainQueue::runUntil([&] { return log.count("ORLEN_CHANNEL protected video unavailable: fixa") == 2; }, test::waitCeiling));
    }
}

TEST_F(PagesTest, PlayMenuCommandsReachThePageOnScreen) {
    struct QuickPlayer : QuickPlayerMenu {
        bool takes = false;
        int offered = 0;
        bool take(const std::string&) override { return ++offered, takes; }
    } quickPlayer;
    OrlenMenu menu(quickPlayer, objects.onScreen);
    OrlenMenu::tile("playPause", nullptr);
    EXPECT_EQ(log.count("ORLEN_MENU playPause: no channel open"), 1);

    WebKitWebView* web = showLoaded(fa);
    ASSERT_EQ(objects.onScreen.page(), web);
    std::vector<std::string> answers;
    auto relay = [&](const std::string& action) {
        std::size_t before = answers.size();
        OrlenMenu::tile(action, objects.onScreen.page(), [&](const std::string& a) { answers.push_back(a); });
        return MainQueue::runUntil([&] { return answers.size() > before; }, test::waitCeiling);
    };
    ASSERT_TRUE(relay("speedReset"));
    EXPECT_EQ(log.count("ORLEN_MENU speedReset -> ok:speedReset"), 1);
    // The command is passed as a string, never as script.
    ASSERT_TRUE(relay("x');window.__pwned=1;('"));
    EXPECT_EQ(answers.back(), "ok:x');window.__pwned=1;('");
    EXPECT_EQ(evalJs(web, "typeof window.__pwned"), json("undefined"));
    ASSERT_TRUE(evalJs(web, "window.__orlenDo = function () {}, true"));
    ASSERT_TRUE(relay("rewind"));
    EXPECT_EQ(log.count("ORLEN_MENU rewind -> nil"), 1);

    // Without a Quick Player window the command goes to the page on screen;
    // a Quick Player window that takes it keeps it from the page.
    menu.tile("forward");
    ASSERT_TRUE(MainQueue::runUntil([&] { return log.countContaining("ORLEN_MENU forward ->") == 1; }, test::waitCeiling));
    EXPECT_EQ(quickPlayer.offered, 1);
    quickPlayer.takes = true;
    menu.tile("rewind");
    EXPECT_EQ(quickPlayer.offered, 2);
    // The page answers in order: once a later command is answered, a rewind
    // that reached it would have been too.
    ASSERT_TRUE(relay("speedReset"));
    EXPECT_EQ(log.countContaining("ORLEN_MENU rewind"), 1) << "the page got a command the Quick Player took";
}

TEST_F(PagesTest, PageFullScreenGoesThroughTelevisionMode) {
    auto& television = objects.standIns;
    WebKitWebView* web = showLoaded(fa);
    post(web, "{action: 'fullscreen', on: false}");  // not active: nothing to leave
    ASSERT_TRUE(test::drainPosted());
    post(web, "{action: 'fullscreen', on: true}");
    ASSERT_TRUE(MainQueue::runUntil([&] { return television.inPlace; }, test::waitCeiling));
    EXPECT_EQ(television.inPlaceWindow, host.window());
    post(web, "{action: 'fullscreen', on: true}");  // already in place: nothing
    post(web, "{action: 'fullscreen', on: 'yes'}");  // not a Boolean reads false: leaves
    ASSERT_TRUE(MainQueue::runUntil([&] { return !television.inPlace; }, test::waitCeiling));
    // The page has left its own full screen already: it is kept as it is.
    EXPECT_EQ(television.inPlaceCalls, (std::vector<std::string>{"enter", "exit keep"}));
    EXPECT_EQ(television.inPlaceWindow, host.window());
    EXPECT_EQ(log.count("ORLEN_CHANNEL page full screen: on"), 2);
    EXPECT_EQ(log.count("ORLEN_CHANNEL page full screen: off"), 2);
}

TEST_F(PagesTest, APageKeepsItsCoordinatorAsLongAsItLives) {
    WebKitWebView* web = showLoaded(fa, 0.2);
    std::weak_ptr<ChannelPageCoordinator> coordinator = coordinatorOf("fixa");
    pool->entries.clear();  // e.g. blocking switched for the channel: the page on screen stays
    post(web, "{action: 'log', text: 'still handled'}");
    EXPECT_TRUE(waitLog("ORLEN_CHANNEL page: still handled"));
    EXPECT_FALSE(coordinator.expired());
    host.take();  // the screen lets go: the page ends, and its coordinator and poll with it
    EXPECT_TRUE(MainQueue::runUntil([&] { return coordinator.expired(); }, test::waitCeiling));
    EXPECT_EQ(objects.onScreen.page(), nullptr);
}

TEST_F(PagesTest, AFailureBeforeThePageCommitsLogsNothing) {
    Channel dead = fixture("fixdead", test::refusedURL());
    known.push_back(dead);
    ChannelWebView view(dead, state, *pool);
    host.put(view.show());
    ASSERT_TRUE(MainQueue::runUntil([&] { return !webkit_web_view_is_loading(view.coordinator()->web()); },
                                    test::waitCeiling));
    ASSERT_TRUE(test::drainPosted());  // the load's end was told before it stopped loading
    EXPECT_EQ(log.countContaining("ORLEN_CHANNEL nav failed"), 0);
    EXPECT_EQ(log.countContaining("ORLEN_OPEN fixdead"), 0);
}

// A page whose server refuses the connection shows the channel's failure card,
// where no page script answers Escape: Escape alone is the way home, with the
// focus inside the page or elsewhere, until a load of the channel succeeds.
TEST_F(PagesTest, ARefusedPageTakesEscapeAsTheWayHome) {
    Channel dead = fixture("fixdead", test::refusedURL());
    known.push_back(dead);
    state.showingChannels = true;
    state.open(dead);
    ChannelWebView view(dead, state, *pool);
    WebKitWebView* web = view.show();
    host.put(web);
    auto coordinator = view.coordinator();
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return coordinator->showsLoadFailure() && !webkit_web_view_is_loading(web); }, test::waitCeiling));
    ASSERT_TRUE(MainQueue::runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(web)); }, test::waitCeiling));

    const KeyCombo escape{.key = "Escape"};
    EXPECT_TRUE(TileKeys::failedPageEscape(escape, *pool, state));
    gtk_widget_grab_focus(GTK_WIDGET(web));
    EXPECT_TRUE(TileKeys::failedPageEscape(escape, *pool, state)) << "the page's focus keeps the way home";
    for (KeyCombo other : {KeyCombo{.key = "Escape", .shift = true}, KeyCombo{.key = "Escape", .command = true},
                           KeyCombo{.key = "Space"}, KeyCombo{.key = "Left"}})
        EXPECT_FALSE(TileKeys::failedPageEscape(other, *pool, state)) << other.display();
    state.showingChannels = false;  // the library covers the page
    EXPECT_FALSE(TileKeys::failedPageEscape(escape, *pool, state));
    state.showingChannels = true;

    // The channel's page loads after all: Escape is the page's own again.
    webkit_web_view_load_uri(web, server()->urlA("/page.html").c_str());
    ASSERT_TRUE(waitLoaded(web, server()->urlA("/page.html")));
    EXPECT_FALSE(coordinator->showsLoadFailure());
    EXPECT_FALSE(TileKeys::failedPageEscape(escape, *pool, state));
}

// Two processes in turn: the first signs in (sets cookies) on the catalogue's
// Netflix and Disney+ pointed at the loopback server, the second reads them
// back, Disney+'s through its Marvel hub.
TEST(ChannelSessionRestart, CookiesSurviveAProcessRestart) {
    webharness::FixtureServer s({test::freshFolder("www2")});
    addRoutes(s);
    fs::path folder = test::freshFolder("restart");
    std::ofstream(folder / "hosts.json") << json{{"netflix", s.originA()}, {"disneyplus", s.originA()}}.dump();
    auto phase = [&](const std::string& name) {
        return test::run({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                          "--gtest_filter=ChannelSessionRestart.DISABLED_Phase"},
                         {{"ORLEN_PAGES_PHASE", name}, {"ORLEN_PAGES_DIR", folder.string()}}, 90);
    };
    auto set = phase("set");
    ASSERT_EQ(set.status, 0) << set.out << set.err;
    auto check = phase("check");
    ASSERT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("cookie netflix=n=1\n"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("cookie marvel=d=1\n"), std::string::npos) << check.out;
    // Each store's data lives in a folder named by its store identifier.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(set.out, m, std::regex("store netflix=([0-9A-F-]{36})")));
    EXPECT_TRUE(fs::exists(folder / "support/WebsiteData" / m[1].str() / "cookies.sqlite"));
}

TEST(ChannelSessionRestart, DISABLED_Phase) {
    fs::path folder = std::getenv("ORLEN_PAGES_DIR");
    std::string name = std::getenv("ORLEN_PAGES_PHASE");
    // The catalogue with the two services on the loopback server.
    auto hosts = ChannelCatalog::defaultHosts();
    auto moved = json::parse(AtomicFile::read(folder / "hosts.json").value_or("{}"));
    for (auto& [key, origin] : moved.items()) hosts[key] = origin.get<std::string>();
    const std::vector<Channel> catalogue = ChannelCatalog::make(hosts);
    auto channel = [&](const std::string& id) {
        for (auto& c : catalogue)
            if (c.id == id) return c;
        ADD_FAILURE() << "no channel " << id;
        return Channel();
    };
    gtk_init();
    Defaults defaults("com.marivone.orlen", folder / "prefs", Defaults::Mode::File);
    ChannelSessions sessions({folder / "support/WebsiteData", folder / "cache", [&](const Channel& c) {
                                  return ChannelStorePartition::identifier(c.storeChannelID(), false, defaults);
                              }});
    ChannelState state({}, defaults);
    test::AppObjects objects(defaults, folder / "objects");
    auto open = [&](const std::string& id) {
        Channel c = channel(id);
        auto coordinator = std::make_shared<ChannelPageCoordinator>(state, objects.services);
        auto web = ChannelWebView::build(c, *coordinator, sessions, defaults);
        ChannelWebView::load(web.get(), c.startURL, objects.startPageTimeout);
        EXPECT_TRUE(waitLoaded(web.get(), c.startURL)) << c.startURL;
        return std::make_pair(web, coordinator);
    };
    if (name == "set") {
        auto n = open("netflix");
        auto d = open("disneyplus");
        ASSERT_TRUE(evalJs(n.first.get(), "document.cookie = 'n=1; max-age=3600; path=/', true"));
        ASSERT_TRUE(evalJs(d.first.get(), "document.cookie = 'd=1; max-age=3600; path=/', true"));
        std::printf("store netflix=%s\n", sessions.identifier(channel("netflix")).c_str());
        EXPECT_TRUE(sessionHoldsCookie(n.first.get(), "n"));
        EXPECT_TRUE(sessionHoldsCookie(d.first.get(), "d"));
    } else {
        auto n = open("netflix");
        auto m = open("marvel");
        std::printf("cookie netflix=%s\n", cookieOf(n.first.get()).c_str());
        std::printf("cookie marvel=%s\n", cookieOf(m.first.get()).c_str());
    }
    std::fflush(stdout);
    defaults.synchronize();
}

}  // namespace
}  // namespace orlen
