// Now Playing with whole Quick Players: real libmpv on generated clips in
// windows on the program's own Xvfb with openbox, the bridge's service on a
// bus of the test's own, and playerctl as the desktop's peer.
#include <gtest/gtest.h>

#include "OrlenApp/QuickPlayer/NowPlayingBridge.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"
#include "QuickPlayerVerify/QuickPlayerVerify.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Timeline.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "MediaEngine/EngineTestSupport.hpp"
#include "support/BusPeer.hpp"
#include "support/LoopWaits.hpp"
#include "support/PrivateBus.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "QuickMedia.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "support/RecordedShellActions.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using test::clip;

class NowPlayingPlayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        defaults = std::make_unique<Defaults>("test", folder / "prefs", Defaults::Mode::Memory);
        shortcuts = std::make_unique<ShortcutStore>(*defaults);
        resume = std::make_unique<QuickResumeStore>(folder / "quick-resume.json", std::make_shared<ManualClock>());
        NowPlayingBridge::Setup setup;
        setup.busName = Mpris::busNameFor(NowPlayingBridge::playerName, true);
        setup.busAddress = bus.address();
        setup.players = [this] {
            std::vector<std::shared_ptr<NowPlayingHolder>> open;
            for (auto& entry : registry.controllers())
                open.push_back(std::static_pointer_cast<QuickPlayerController>(entry));
            return open;
        };
        bridge = std::make_unique<NowPlayingBridge>(Clock::system(), std::move(setup));
    }
    void TearDown() override {
        auto open = registry.controllers();
        for (auto& entry : open) static_cast<QuickPlayerController&>(*entry).shutDown();
        EXPECT_TRUE(MainQueue::runUntil([&] { return registry.teardowns().empty(); }, test::waitCeiling));
        test::drainMainLoop();
    }

    std::shared_ptr<QuickPlayerController> open(const std::string& name, EnvMap environment = {}) {
        QuickPlayerController::Services s;
        s.shortcuts = shortcuts.get();
        s.popups = &popups;
        s.liveWork = &liveWork;
        s.clock = std::make_shared<ManualClock>();
        s.registry = &registry;
        s.resume = resume.get();
        s.verify = QuickPlayerVerify::read(environment);
        s.makeEngine = [](MPVEngine::Options options) {
            options.insert(options.end(), {{"ao", "null"}, {"hwdec", "no"}});
            return QuickPlayerEngine::make(options);
        };
        s.nowPlaying = [this](QuickPlayerController& c, bool began) {
            if (began) bridge->quickBegan(c.shared_from_this());
            else bridge->quickEnded(c);
        };
        auto controller = QuickPlayerController::make({clip(name)}, std::nullopt, std::move(s));
        registry.opened(controller);
        controller->start();
        return controller;
    }
    std::string playerctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"playerctl", "-p", "orlen_player"});
        auto r = test::runPeer(args, bus.address());
        return r.status == 0 ? r.out : "(failed: " + r.out + ")";
    }
    std::string print(const char* name) {
        return test::printProperty(bus.connection(), bridge->service().busName(), Mpris::objectPath,
                                   "org.mpris.MediaPlayer2.Player", name);
    }

    std::filesystem::path folder = test::freshFolder("now-playing");
    QuickPlayerRegistry registry{std::make_shared<ManualTimeline>(), nullptr};
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<ShortcutStore> shortcuts;
    // The players' tracks menus' popup owner.
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    OrlenLiveWork liveWork;
    std::unique_ptr<QuickResumeStore> resume;
    test::PrivateBus bus;
    std::unique_ptr<NowPlayingBridge> bridge;
};

// playerctl reads the clip's title, status, rate and length, pauses it, and a
// jump of 2 s while paused says Seeked where 1 s says nothing.
TEST_F(NowPlayingPlayersTest, APlayingClipAsPlayerctlSeesIt) {
    auto player = open("hour.mp4");
    ASSERT_TRUE(test::waitFor([&] { return player->shown() && player->model().duration.get() > 0; }, test::engineWaitCeiling));
    ASSERT_TRUE(test::waitFor([&] { return bridge->service().owned(); }, test::engineWaitCeiling));
    ASSERT_TRUE(test::waitFor([&] { return player->model().position.get() > 0.5; }, test::engineWaitCeiling));
    EXPECT_EQ(playerctl({"metadata", "title"}), "hour");
    EXPECT_EQ(playerctl({"status"}), "Playing");
    EXPECT_EQ(print("Rate"), "1.0");
    EXPECT_EQ(playerctl({"metadata", "mpris:length"}), "3600000000");

    EXPECT_EQ(playerctl({"play-pause"}), "");
    ASSERT_TRUE(test::waitFor([&] { return player->model().paused.get(); }, test::engineWaitCeiling));
    EXPECT_EQ(bridge->lastStatus(), NowPlayingBridge::success);
    ASSERT_TRUE(test::waitFor([&] { return print("PlaybackStatus") == "'Paused'"; }, test::engineWaitCeiling));

    test::SignalLog log(bus.connection(), Mpris::objectPath);
    auto seekBy = [&](double seconds) {
        double before = player->model().position.get();
        player->perform(QuickKeyMap::Action::seek(seconds));
        EXPECT_TRUE(test::waitFor([&] { return std::abs(player->model().position.get() - before - seconds) < 0.2; }, test::engineWaitCeiling));
        test::drainMainLoop();
        print("PlaybackStatus");  // the signals sent before this reply have come
    };
    seekBy(2);
    EXPECT_EQ(log.count("Seeked"), 1u);
    seekBy(1);
    EXPECT_EQ(log.count("Seeked"), 1u);
    EXPECT_EQ(log.count("PropertiesChanged"), 0u);
    EXPECT_EQ(print("Position"), std::to_string(std::llround(player->model().position.get() * 1e6)));
}

// A film played to its end reads as paused.
TEST_F(NowPlayingPlayersTest, TheEndReadsPaused) {
    auto player = open("languages.mp4");
    ASSERT_TRUE(test::waitFor([&] { return player->model().eof.get(); }, test::engineWaitCeiling));
    ASSERT_TRUE(test::waitFor([&] { return print("PlaybackStatus") == "'Paused'"; }, test::engineWaitCeiling));
    EXPECT_EQ(playerctl({"metadata", "title"}), "languages");
}

// Making either window active makes it the holder; closing the holder hands
// over to the other; closing the last gives the library; a bench player
// claims only with ORLEN_VERIFY_NOWPLAYING exactly "1".
TEST_F(NowPlayingPlayersTest, WindowsTakeAndHandOverNowPlaying) {
    test::RecordedShellActions shellActions;
    ShellState shell{shellActions};
    UnifiedItem film;
    film.peer = "den";
    film.entry.id = "f1";
    film.entry.title = "Library film";
    shell.play(film, true);
    shell.isPlaying = false;
    bridge->install(shell, nullptr);

    auto a = open("hour.mp4");
    ASSERT_TRUE(test::waitFor([&] { return a->shown(); }, test::engineWaitCeiling));
    auto b = open("languages.mp4");
    // The window manager gives a new window the focus once it maps: that
    // comes first, or it lands between the activations below.
    ASSERT_TRUE(test::waitFor([&] { return b->shown() && bridge->holder() == b && b->window().is_active(); }, test::engineWaitCeiling));
    AppActivation::activate(G_OBJECT(a->window().gobj()));
    ASSERT_TRUE(test::waitFor([&] { return bridge->holder() == a; }, test::engineWaitCeiling));
    ASSERT_TRUE(test::waitFor([&] { return print("Metadata").find("'hour'") != std::string::npos; }, test::engineWaitCeiling));
    AppActivation::activate(G_OBJECT(b->window().gobj()));
    ASSERT_TRUE(test::waitFor([&] { return bridge->holder() == b; }, test::engineWaitCeiling));

    // Raise presents the holder's window.
    AppActivation::activate(G_OBJECT(a->window().gobj()));
    ASSERT_TRUE(test::waitFor([&] { return bridge->holder() == a; }, test::engineWaitCeiling));
    bridge->quickBegan(b);  // b holds while a is the active window
    EXPECT_EQ(playerctl({"metadata", "title"}), "languages");
    auto raised = test::callOn(bus.connection(), bridge->service().busName(), Mpris::objectPath,
                               "org.mpris.MediaPlayer2", "Raise");
    EXPECT_FALSE(raised.error);
    EXPECT_TRUE(test::waitFor([&] { return b->window().is_active(); }, test::engineWaitCeiling));

    // Bench players: none claims without the variable set to exactly "1".
    for (const char* value : {"", "true", "0"}) {
        EnvMap env{{QuickPlayerVerify::timingVariable, "1"}};
        if (*value) env["ORLEN_VERIFY_NOWPLAYING"] = value;
        auto bench = open("hour.mp4", env);
        ASSERT_TRUE(test::waitFor([&] { return bench->shown(); }, test::engineWaitCeiling));
        EXPECT_FALSE(bench->claimsNowPlaying()) << value;
        EXPECT_NE(bridge->holder(), bench) << value;
        bench->shutDown();
    }
    auto asked = open("hour.mp4", {{QuickPlayerVerify::timingVariable, "1"}, {"ORLEN_VERIFY_NOWPLAYING", "1"}});
    ASSERT_TRUE(test::waitFor([&] { return asked->shown() && bridge->holder() == asked; }, test::engineWaitCeiling));
    asked->shutDown();
    EXPECT_EQ(bridge->holder(), b);  // the most recently opened other shown player

    b->shutDown();
    EXPECT_EQ(bridge->holder(), a);
    EXPECT_EQ(playerctl({"metadata", "title"}), "hour");
    a->shutDown();
    EXPECT_EQ(bridge->holder(), nullptr);
    EXPECT_EQ(playerctl({"metadata", "title"}), "Library film");
    EXPECT_EQ(playerctl({"metadata", "artist"}), "from den");
    EXPECT_EQ(playerctl({"status"}), "Paused");
}

}  // namespace
}  // namespace orlen
