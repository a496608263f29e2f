// Keys on their way into a real channel page: the application's key monitor
// on every window, the page script in a WebKitGTK view beside a sidebar
// button, a decoy service page that notes every key it hears, and presses
// through XTEST on the program's own display.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <webkit/webkit.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "Channels/GObjectRef.hpp"
#include "Commands/LibraryKeys.hpp"
#include "Commands/TileKeys.hpp"
#include "Commands/CommandsFixture.hpp"
#include "MainWindow/OrlenMenu.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayer.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerRegistry.hpp"
#include "OrlenApp/QuickPlayer/QuickTiming.hpp"
#include "Platform/Timeline.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"
#include "QuickPlayerCore/QuickResumeStore.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/KeySteps.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "support/BuiltinChannel.hpp"
#include "Support/OrlenLiveWork.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using nlohmann::json;

class KeyPathPages : public ::testing::Test, public test::CommandsFixture {
protected:
    void SetUp() override {
        if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
        server = std::make_unique<webharness::FixtureServer>(std::vector<std::filesystem::path>{
            ORLEN_KEYPATH_PAGES, webharness::fixturesDir(), webharness::mediaDir()});
        webharness::HarnessOptions options;
        options.sidebar = true;
        page = std::make_unique<webharness::WebHarness>(options);
        ASSERT_TRUE(page->load(server->urlA("/decoy.html")));
        g_signal_connect(page->sidebar(), "clicked", G_CALLBACK(+[](GtkButton*, gpointer n) { ++*static_cast<int*>(n); }),
                         &sidebarClicks);

        // The channel's page in the pool is the harness's view.
        ChannelViewPool::Setup setup;
        setup.clock = std::make_shared<ManualClock>(2'000'000'000.0);
        setup.defaults = defaults.get();
        setup.lookup = [](const std::string& id) { return test::builtinChannel(id); };
        setup.conditions = [] { return WarmConditions{}; };
        setup.appActive = [] { return true; };
        setup.build = [this](const Channel&, ChannelPageCoordinator&) {
            return GObjectRef<WebKitWebView>::retain(page->view());
        };
        setup.load = [](WebKitWebView*, const std::string&) {};
        setup.after = [](double, std::function<void()>) { return MainQueue::Timer{}; };
        pool = std::make_unique<ChannelViewPool>(objects.services, std::move(setup));
        channel = *test::builtinChannel("netflix");
        ASSERT_EQ(pool->entry(channel, channels).web.get(), page->view());

        steps.onPerform = [this](ShortcutAction a) { performed.push_back(a); };
        // The page last handed to the screen is the harness's, as when the
        // user opened the channel and went home again.
        steps.onTileKeys = [this](const KeyCombo& chord) {
            return TileKeys::deliver(objects.shortcuts, chord, TileKeys::shownPage(page->view(), *pool, channels));
        };
        router.installMonitor();
    }
    void TearDown() override {
        pool.reset();
        page.reset();
        server.reset();
        test::drainMainLoop();
    }

    // The keys the page heard, oldest first.
    json heard() { return page->eval("window.heard"); }
    // Waits until the page has heard `n` keys.
    bool heardCount(int n) { return page->waitFor("window.heard.length >= " + std::to_string(n), 15); }

    std::unique_ptr<webharness::FixtureServer> server;
    std::unique_ptr<webharness::WebHarness> page;
    std::unique_ptr<ChannelViewPool> pool;
    Channel channel;
    std::vector<ShortcutAction> performed;
    int sidebarClicks = 0;
    test::KeySteps steps;
    KeyRouter router{objects.shortcuts, steps};
};

json key(const std::string& name, bool ctrl, bool trusted) {
    return {{"key", name}, {"ctrl", ctrl}, {"alt", false}, {"meta", false}, {"shift", false}, {"trusted", trusted}};
}

// With the sidebar focused, the page on screen gets the keys the monitor
// hands it (not the button under the focus); with the page focused it hears
// the real key, once.
TEST_F(KeyPathPages, ThePageOnScreenHearsKeysFromTheSidebarOrItsOwnFocus) {
    channels.showingChannels = true;
    channels.open(channel);
    ASSERT_NE(TileKeys::shownPage(page->view(), *pool, channels), nullptr);

    page->pressKey(XK_space, {}, page->sidebar());
    ASSERT_TRUE(heardCount(1));
    page->pressKey(XK_Up, {.ctrl = true}, page->sidebar());
    ASSERT_TRUE(heardCount(2));
    EXPECT_EQ(heard(), json::array({key(" ", false, false), key("ArrowUp", true, false)}));
    EXPECT_EQ(page->eval("window.toggles"), json(1));
    EXPECT_EQ(sidebarClicks, 0) << "a delivered Space goes no further";
    EXPECT_TRUE(performed.empty());

    page->eval("window.heard = [], window.toggles = 0, true");
    page->pressKey(XK_space);  // the view has the focus
    ASSERT_TRUE(heardCount(1));
    // A second delivery would have been heard by now.
    page->settle();
    EXPECT_EQ(heard(), json::array({key(" ", false, true)}));
    EXPECT_EQ(page->eval("window.toggles"), json(1));
}

// A page kept warm behind home, or behind the library, hears nothing, and a
// Quick Player window runs none of the steps past its own: the page's first
// key arrives only once it is on screen with its window a plain one.
TEST_F(KeyPathPages, APageOffScreenOrBehindAQuickPlayerHearsNothing) {
    channels.showingChannels = true;  // home: no channel open
    page->pressKey(XK_space, {}, page->sidebar());
    page->pressKey(XK_Left, {}, page->sidebar());
    channels.open(channel);
    channels.showingChannels = false;  // the library covers the page
    page->pressKey(XK_Right, {}, page->sidebar());
    channels.showingChannels = true;
    g_object_set_data(G_OBJECT(page->window()), "orlen-quick-player", GINT_TO_POINTER(1));
    page->pressKey(XK_Down, {}, page->sidebar());
    page->pressKey(XK_Up, {.ctrl = true}, page->sidebar());
    g_object_set_data(G_OBJECT(page->window()), "orlen-quick-player", nullptr);
    page->pressKey(XK_Escape, {}, page->sidebar());
    ASSERT_TRUE(heardCount(1));
    page->settle();
    EXPECT_EQ(heard(), json::array({key("Escape", false, false)}));
    EXPECT_EQ(page->eval("window.toggles"), json(0));
}

// The library player with an item takes its keys before the page, except
// while a web view has the focus: the page then hears the real key.
TEST_F(KeyPathPages, TheLibraryPlayerStandsAsideForAFocusedPage) {
    channels.showingChannels = true;
    channels.open(channel);
    int toggles = 0;
    LibraryKeys::Setup library;
    library.player = [] { return LibraryKeys::Player{true, true, nullptr}; };
    library.webViewHasFocus = [] { return TileKeys::webViewHasFocus(); };
    library.playPause = [&] { ++toggles; };
    steps.onLibraryKeys = [this, library](const KeyCombo& chord) {
        return LibraryKeys::handle(objects.shortcuts, chord, library);
    };
    page->pressKey(XK_space, {}, page->sidebar());
    ASSERT_TRUE(MainQueue::runUntil([&] { return toggles == 1; }, test::waitCeiling));
    page->pressKey(XK_space);
    ASSERT_TRUE(heardCount(1));
    // A second delivery would have been heard by now.
    page->settle();
    EXPECT_EQ(heard(), json::array({key(" ", false, true)}));
    EXPECT_EQ(toggles, 1);
}

// The Play menu's commands in the page on screen, answered by the page
// script itself: a page without a video answers every known command "no
// video" (speed reset included, which still reaches it), a page with one
// carries them out.
TEST_F(KeyPathPages, PlayMenuCommandsAreAnsweredByThePage) {
    struct Row {
        std::string page, action, answer;
    };
    const Row rows[] = {
        {"/decoy.html", "speedReset", "no video"}, {"/decoy.html", "rewind", "no video"},
        {"/decoy.html", "spin", "no video"},        {"/keys.html", "speedReset", "ok"},
        {"/keys.html", "forwardShort", "ok"},      {"/keys.html", "spin", "unknown"},
    };
    std::string loaded = "/decoy.html";
    for (const auto& row : rows) {
        if (row.page != loaded) {
            ASSERT_TRUE(page->load(server->urlA(row.page)));
            ASSERT_TRUE(page->waitFor("document.querySelector('video').readyState >= 1"));
            loaded = row.page;
        }
        std::optional<std::string> answer;
        OrlenMenu::tile(row.action, page->view(), [&](const std::string& a) { answer = a; });
        ASSERT_TRUE(MainQueue::runUntil([&] { return answer.has_value(); }, test::waitCeiling)) << row.action;
        EXPECT_EQ(*answer, row.answer) << row.page << " " << row.action;
    }
    EXPECT_GE(page->eval("document.querySelector('video').currentTime").get<double>(), 9.0)
        << "the short skip moved the video";
}

// The Play menu with a real Quick Player: while its window is the active one
// it takes the command and the relay stops there (no page is offered it);
// with another window active the command goes on towards the channel page.
TEST_F(KeyPathPages, AnActiveQuickPlayerKeepsPlayMenuCommandsFromThePage) {
    test::LogCatcher log;
    auto folder = test::freshFolder("keypath-quick");
    QuickTiming::Options timingOptions;
    timingOptions.log = folder / "quickplayer.log";
    auto timing = std::make_shared<QuickTiming>(Clock::system(), timingOptions);
    QuickPlayerRegistry registry{std::make_shared<ManualTimeline>(), timing};
    QuickResumeStore resume(folder / "quick-resume.json", std::make_shared<ManualClock>());
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    OrlenLiveWork liveWork;
    QuickPlayerController::Services services;
    services.shortcuts = &objects.shortcuts;
    services.popups = &popups;
    services.liveWork = &liveWork;
    services.clock = std::make_shared<ManualClock>();
    services.registry = &registry;
    services.resume = &resume;
    services.timing = timing;
    services.makeEngine = [](MPVEngine::Options options) {
        options.insert(options.end(), {{"ao", "null"}, {"hwdec", "no"}});
        return QuickPlayerEngine::make(options);
    };
    std::unique_ptr<QuickPlayer> players;
    QuickPlayer::Hooks hooks;  // the active player as the application finds it
    hooks.activePlayer = [&]() -> std::shared_ptr<QuickPlayerController> {
        for (auto& p : players->players())
            if (!p->closing() && p->window().is_active()) return p;
        return nullptr;
    };
    players = std::make_unique<QuickPlayer>(services, hooks);
    struct Relay : QuickPlayerMenu {
        explicit Relay(QuickPlayer& p) : players(p) {}
        bool take(const std::string& action) override { return players.menu(action); }
        QuickPlayer& players;
    } relay{*players};
    OrlenMenu menu(relay, objects.onScreen);

    auto player = players->open({webharness::mediaDir() / "clip.webm"});
    ASSERT_TRUE(player);
    ASSERT_TRUE(MainQueue::runUntil([&] { return player->shown() && player->window().is_active(); }, test::waitCeiling));
    auto position = [&] {
        player->onTick();
        return player->lastPosition().value_or(-1);
    };
    menu.tile("forward");
    ASSERT_TRUE(MainQueue::runUntil([&] { return position() >= 25; }, test::waitCeiling)) << "the player took the command";
    EXPECT_EQ(log.countContaining("ORLEN_MENU"), 0) << "nothing went on towards a page";

    page->pressKey(XK_Shift_L, {}, page->sidebar());  // the page's window becomes the active one
    ASSERT_TRUE(MainQueue::runUntil([&] { return !player->window().is_active(); }, test::waitCeiling));
    menu.tile("rewind");
    EXPECT_EQ(log.count("ORLEN_MENU rewind: no channel open"), 1);
    EXPECT_GE(position(), 25) << "the player no longer active kept its place";

    player->shutDown();
    EXPECT_TRUE(MainQueue::runUntil([&] { return registry.teardowns().empty(); }, test::waitCeiling));
}

}  // namespace
}  // namespace orlen
