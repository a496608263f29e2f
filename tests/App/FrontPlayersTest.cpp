// The one command path as the application binds it: the real FrontPlayers
// over real shell, channel and shortcut state, reached by the desktop's
// media keys (Now Playing over a bus of the test's own, driven by playerctl)
// and by the Play menu (its relay); each command lands on what is in front.
#include <gtest/gtest.h>

#include "App/FrontPlayers.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Channels/ChannelTestSupport.hpp"
#include "Channels/PageOnScreen.hpp"
#include "MediaShell/ShellState.hpp"
#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/BusPeer.hpp"
#include "support/PrivateBus.hpp"
#include "support/RecordedShellActions.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

struct Queue : MusicQueue {
    std::vector<AlbumGroup> none;
    int nexts = 0, previouses = 0;
    std::optional<std::string> firstAlbumPeer() const override { return std::nullopt; }
    std::optional<std::string> currentTrackID() const override { return std::nullopt; }
    std::optional<AlbumTrack> current() const override { return std::nullopt; }
    const std::vector<AlbumGroup>& albumList() const override { return none; }
    void next() override { ++nexts; }
    void previous() override { ++previouses; }
};

UnifiedItem item(const std::string& id, const std::string& kind) {
    UnifiedItem i;
    i.peer = "den";
    i.entry.id = id;
    i.entry.title = id;
    i.entry.kind = kind;
    return i;
}

class FrontPlayersTest : public ::testing::Test {
protected:
    FrontPlayersTest()
        : defaults("front", test::freshFolder("front-players"), Defaults::Mode::Memory),
          channels(std::nullopt, defaults),
          shortcuts(defaults),
          front(FrontPlayers::Sources{shell, channels, hosts, [] { return static_cast<WebKitWebView*>(nullptr); },
                                      {}, [this] { return &queue; }, shortcuts, [this] { ++fullScreens; }}),
          menu(front, onScreen) {
        NowPlayingBridge::Setup setup;
        setup.busName = Mpris::busNameFor(NowPlayingBridge::playerName, true);
        setup.busAddress = bus.address();
        setup.front = [this](NowPlayingBridge::Command c) { return front.desktop(c); };
        bridge = std::make_unique<NowPlayingBridge>(Clock::system(), std::move(setup));
        bridge->install(shell, &queue);
        EXPECT_TRUE(MainQueue::runUntil([&] { return bridge->service().owned(); }, test::waitCeiling));
    }
    ~FrontPlayersTest() override {
        bridge.reset();
        test::drainMainLoop();
    }
    // The desktop's media key, as playerctl sends it; the status the bridge answered.
    int mediaKey(const std::string& verb) {
        auto sent = test::runPeer({"playerctl", "-p", "orlen_player", verb}, bus.address());
        EXPECT_EQ(sent.status, 0) << sent.out;
        test::drainMainLoop();
        return bridge->lastStatus().value_or(-1);
    }

    test::PrivateBus bus;
    Defaults defaults;
    test::RecordedShellActions actions;
    ShellState shell{actions};
    ChannelState channels;
    ShortcutStore shortcuts;
    MPVHostRegistry hosts;
    Queue queue;
    int fullScreens = 0;
    FrontPlayers front;
    PageOnScreen onScreen;
    OrlenMenu menu;
    std::unique_ptr<NowPlayingBridge> bridge;
};

TEST_F(FrontPlayersTest, TheMediaKeysAndThePlayMenuDriveWhatIsInFront) {
    test::LogCatcher log;
    // Nothing in front: the desktop hears that nothing could act, the menu
    // says no channel is open, and nothing starts.
    EXPECT_EQ(front.front(), FrontRule::Surface::none);
    EXPECT_EQ(mediaKey("play"), NowPlayingBridge::noActionableItem);
    menu.tile("playPause");
    EXPECT_EQ(log.count("ORLEN_MENU playPause: no channel open"), 1);
    EXPECT_FALSE(shell.isPlaying.get());

    // A film of the library: play/pause from either source, the film is no
    // list, and the menu's full screen is the main window's.
    shell.play(item("film", "video"), true);
    ASSERT_EQ(front.front(), FrontRule::Surface::libraryPlayer);
    EXPECT_EQ(mediaKey("play-pause"), NowPlayingBridge::success);
    EXPECT_FALSE(shell.isPlaying.get());
    menu.tile("playPause");
    EXPECT_TRUE(shell.isPlaying.get());
    EXPECT_EQ(mediaKey("pause"), NowPlayingBridge::success);
    EXPECT_EQ(mediaKey("pause"), NowPlayingBridge::success);
    EXPECT_FALSE(shell.isPlaying.get()) << "an explicit pause does not toggle";
    EXPECT_EQ(mediaKey("next"), NowPlayingBridge::noActionableItem);
    menu.tile("fullscreen");
    EXPECT_EQ(fullScreens, 1);

    // A track of the music queue: next and previous step the queue.
    shell.play(item("song", "audio"), true);
    ASSERT_EQ(front.front(), FrontRule::Surface::music);
    EXPECT_EQ(mediaKey("next"), NowPlayingBridge::success);
    EXPECT_EQ(mediaKey("previous"), NowPlayingBridge::success);
    EXPECT_EQ((std::pair{queue.nexts, queue.previouses}), (std::pair{1, 1}));
    EXPECT_EQ(mediaKey("pause"), NowPlayingBridge::success);
    EXPECT_FALSE(shell.isPlaying.get());
    EXPECT_EQ(log.countContaining("ORLEN_MENU"), 1) << "nothing went on towards a page";

    shell.stopPlaying();
    EXPECT_EQ(mediaKey("play"), NowPlayingBridge::noActionableItem);
    EXPECT_FALSE(shell.isPlaying.get());
}

}  // namespace
}  // namespace orlen
