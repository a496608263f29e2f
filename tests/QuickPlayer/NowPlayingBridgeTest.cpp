// Now Playing's rules on a bus of the test's own: players stand in with a
// real model and a clock the test moves, the library is the real shell state
// with a small music queue behind its interface, and a loopback artwork
// server counts the requests it gets. What a peer sees is read over the bus.
#include <gtest/gtest.h>

#include "OrlenApp/QuickPlayer/NowPlayingBridge.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerModel.hpp"
#include "support/BusPeer.hpp"
#include "support/PrivateBus.hpp"
#include "support/Waits.hpp"
#include "support/RecordedShellActions.hpp"

namespace orlen {
namespace {

constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";

struct FakePlayer : NowPlayingHolder {
    QuickPlayerModel m;
    bool isShown = true, isClosing = false, claims = true;
    std::vector<std::string> heard;
    QuickPlayerModel& model() override { return m; }
    bool shown() const override { return isShown; }
    bool closing() const override { return isClosing; }
    bool claimsNowPlaying() const override { return claims; }
    void setPaused(bool paused) override { heard.push_back(paused ? "pause" : "play"); }
    void perform(const QuickKeyMap::Action& action) override { heard.push_back(action.text()); }
    void raise() override { heard.push_back("raise"); }
};

struct TestQueue : MusicQueue {
    std::optional<AlbumTrack> track;
    std::vector<AlbumGroup> groups;
    int nexts = 0, previouses = 0;
    std::optional<std::string> firstAlbumPeer() const override { return std::nullopt; }
    std::optional<std::string> currentTrackID() const override {
        return track ? std::optional(track->id()) : std::nullopt;
    }
    std::optional<AlbumTrack> current() const override { return track; }
    const std::vector<AlbumGroup>& albumList() const override { return groups; }
    void next() override { ++nexts; }
    void previous() override { ++previouses; }
};

UnifiedItem item(const std::string& peer, const std::string& id, const std::string& title) {
    UnifiedItem i;
    i.peer = peer;
    i.entry.id = id;
    i.entry.title = title;
    i.entry.kind = "audio";
    return i;
}

// A loopback server that only counts the connections made to it.
class ArtServer {
public:
    ArtServer() {
        service_.reset(g_socket_service_new());
        bus::GPtr<GSocketAddress> any(g_inet_socket_address_new_from_string("127.0.0.1", 0));
        GSocketAddress* bound = nullptr;
        g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), any.get(), G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
        g_signal_connect(service_.get(), "incoming",
                         G_CALLBACK(+[](GSocketService*, GSocketConnection*, GObject*, gpointer data) -> gboolean {
                             ++*static_cast<int*>(data);
                             return FALSE;
                         }),
                         &requests);
        g_socket_service_start(service_.get());
    }
    ~ArtServer() { g_socket_service_stop(service_.get()); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requests = 0;

private:
    bus::GPtr<GSocketService> service_;
    guint16 port_ = 0;
};

class NowPlayingBridgeTest : public ::testing::Test {
protected:
    NowPlayingBridgeTest() {
        NowPlayingBridge::Setup setup;
        setup.busName = Mpris::busNameFor(NowPlayingBridge::playerName, true);
        setup.busAddress = bus.address();
        setup.players = [this] { return players; };
        setup.raiseMain = [this] { ++mainRaised; };
        bridge = std::make_unique<NowPlayingBridge>(clock, std::move(setup));
    }
    ~NowPlayingBridgeTest() override {
        bridge.reset();
        test::drainMainLoop();
    }

    std::shared_ptr<FakePlayer> open(const std::string& title, double duration = 30) {
        auto p = std::make_shared<FakePlayer>();
        p->m.title = title;
        p->m.duration = duration;
        players.push_back(p);
        return p;
    }
    // Runs what the main loop holds, then a call whose reply comes after
    // every signal sent before it.
    std::string print(const char* name) {
        test::drainMainLoop();
        return test::printProperty(bus.connection(), bridge->service().busName(), Mpris::objectPath,
                                   playerInterface, name);
    }
    std::string metadata() { return print("Metadata"); }
    bool owned() { return MainQueue::runUntil([&] { return bridge->service().owned(); }, test::waitCeiling); }

    test::PrivateBus bus;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::vector<std::shared_ptr<NowPlayingHolder>> players;
    int mainRaised = 0;
    std::unique_ptr<NowPlayingBridge> bridge;
};

// Steady play is told once and then left to the desktop's extrapolation; a
// jump of more than 1.5 s says Seeked and nothing else; changes within one
// turn of the main loop are told in one signal.
TEST_F(NowPlayingBridgeTest, SteadyPlayIsToldOnceAndJumpsOnlySeek) {
    auto a = open("clip", 0);
    bridge->quickBegan(a);
    ASSERT_TRUE(owned());
    test::SignalLog log(bus.connection(), Mpris::objectPath);
    EXPECT_EQ(print("PlaybackStatus"), "'Playing'");
    EXPECT_EQ(metadata(), "{'mpris:trackid': <objectpath '/com/marivone/orlen/track/1'>, 'xesam:title': <'clip'>}");
    a->m.duration = 30;  // the length once known, in microseconds
    EXPECT_EQ(metadata(),
              "{'mpris:trackid': <objectpath '/com/marivone/orlen/track/1'>, 'xesam:title': <'clip'>, "
              "'mpris:length': <int64 30000000>}");
    log.signals.clear();

    for (int tick = 0; tick < 120; ++tick) {  // 30 s of play at 0.25 s a tick
        clock->advance(0.25);
        a->m.position = a->m.position.get() + 0.25;
        test::drainMainLoop();
    }
    EXPECT_EQ(print("Position"), "30000000");
    EXPECT_TRUE(log.signals.empty()) << log.signals.size() << " signal(s), first " << log.signals[0].member;

    a->m.position = a->m.position.get() + 2;  // a seek of 2 s
    print("PlaybackStatus");
    ASSERT_EQ(log.signals.size(), 1u);
    EXPECT_EQ(log.signals[0].member, "Seeked");
    a->m.position = a->m.position.get() + 1;  // 1 s is within the extrapolation
    print("PlaybackStatus");
    EXPECT_EQ(log.signals.size(), 1u);

    // Pause, speed and title in one turn: one signal; paused extrapolates at
    // rate 0 while the published rate stays the speed.
    a->m.paused = true;
    a->m.speed = 2.0;
    a->m.title = "clip";
    EXPECT_EQ(print("PlaybackStatus"), "'Paused'");
    EXPECT_EQ(print("Rate"), "2.0");
    ASSERT_EQ(log.count("PropertiesChanged"), 1u);
    EXPECT_EQ(log.signals.back().changed(), (std::vector<std::string>{"PlaybackStatus", "Rate"}));
    clock->advance(10);
    a->m.position = a->m.position.get();
    print("PlaybackStatus");
    EXPECT_EQ(log.signals.size(), 2u);

    // At the end: paused, however the pause flag reads.
    a->m.paused = false;
    EXPECT_EQ(print("PlaybackStatus"), "'Playing'");
    a->m.eof = true;
    EXPECT_EQ(print("PlaybackStatus"), "'Paused'");
}

// Holders: the last to claim holds; the end of a non-holder changes nothing;
// the holder's end passes to the most recently opened other shown claiming
// player, then to the library, and with nothing installed to Stopped.
TEST_F(NowPlayingBridgeTest, HoldersHandOverInOrder) {
    test::RecordedShellActions shellActions;
    ShellState shell{shellActions};
    auto a = open("first");
    auto b = open("second");
    auto bench = open("bench");
    bench->claims = false;
    auto hidden = open("hidden");
    hidden->isShown = false;

    bridge->quickBegan(a);
    bridge->quickBegan(b);
    EXPECT_EQ(bridge->holder(), b);
    EXPECT_NE(metadata().find("'second'"), std::string::npos);
    bridge->quickBegan(a);  // a made active again
    EXPECT_EQ(bridge->holder(), a);
    bridge->quickEnded(*b);  // not the holder
    EXPECT_EQ(bridge->holder(), a);

    // Commands go to the holder.
    for (auto c : {NowPlayingBridge::Command::play, NowPlayingBridge::Command::pause, NowPlayingBridge::Command::toggle,
                   NowPlayingBridge::Command::next, NowPlayingBridge::Command::previous})
        EXPECT_EQ(bridge->route(c), NowPlayingBridge::success);
    EXPECT_EQ(a->heard, (std::vector<std::string>{"play", "pause", "playPause", "nextFile", "previousFile"}));
    auto raised = test::callOn(bus.connection(), bridge->service().busName(), Mpris::objectPath,
                               "org.mpris.MediaPlayer2", "Raise");
    EXPECT_FALSE(raised.error);
    EXPECT_EQ(a->heard.back(), "raise");

    // Library changes wait while a player holds.
    bridge->install(shell, nullptr);
    test::SignalLog log(bus.connection(), Mpris::objectPath);
    shell.play(item("den", "m1", "Library film"), true);
    print("PlaybackStatus");
    EXPECT_TRUE(log.signals.empty());

    // a ends (still listed, as the registry forgets it only afterwards): b is
    // the most recently opened other shown claimer; bench and hidden are
    // passed over.
    bridge->quickEnded(*a);
    EXPECT_EQ(bridge->holder(), b);
    EXPECT_NE(metadata().find("'second'"), std::string::npos);
    std::erase_if(players, [&](const auto& p) { return p == a; });
    bridge->quickEnded(*b);
    EXPECT_EQ(bridge->holder(), nullptr);
    EXPECT_EQ(print("PlaybackStatus"), "'Playing'");
    EXPECT_NE(metadata().find("'xesam:title': <'Library film'>, 'xesam:artist': <['from den']>"), std::string::npos);
    EXPECT_EQ(print("Position"), "0");
    auto lib = test::callOn(bus.connection(), bridge->service().busName(), Mpris::objectPath,
                            "org.mpris.MediaPlayer2", "Raise");
    EXPECT_FALSE(lib.error);
    EXPECT_EQ(mainRaised, 1);
}

TEST_F(NowPlayingBridgeTest, WithNothingInstalledTheLastEndStops) {
    auto a = open("only");
    bridge->quickBegan(a);
    EXPECT_EQ(print("PlaybackStatus"), "'Playing'");
    a->isShown = false;
    bridge->quickEnded(*a);
    EXPECT_EQ(print("PlaybackStatus"), "'Stopped'");
    EXPECT_EQ(metadata(), "{'mpris:trackid': <objectpath '/org/mpris/MediaPlayer2/TrackList/NoTrack'>}");
    // A command with neither a player nor the library: 110, nothing changes.
    auto played = test::runPeer({"playerctl", "-p", "orlen_player", "play"}, bus.address());
    EXPECT_EQ(played.status, 0) << played.out;
    EXPECT_EQ(bridge->lastStatus(), NowPlayingBridge::noActionableItem);
    EXPECT_TRUE(a->heard.empty());
    EXPECT_EQ(print("PlaybackStatus"), "'Stopped'");
}

// Library playback: the item alone says where it comes from; the queue's
// current track brings its title, artist (the album's when it has none),
// album and cover address, which nobody here fetches.
TEST_F(NowPlayingBridgeTest, LibraryItemsWithTheMusicQueue) {
    ArtServer art;
    test::RecordedShellActions shellActions;
    ShellState shell{shellActions};
    TestQueue queue;
    auto song = item("den", "t1", "01 song.flac");
    auto other = item("den", "t9", "other.flac");
    AlbumGroup album("the band\x01" "blue album", "Blue Album", "The Band", std::nullopt,
                     art.url("/covers/blue album/\xC3\xA9t\xC3\xA9.jpg"), "den",
                     {AlbumTrack("Elsewhere", 1, std::nullopt, std::nullopt, other),
                      AlbumTrack("Song", 2, std::nullopt, std::nullopt, song)},
                     false);

    EXPECT_EQ(bridge->route(NowPlayingBridge::Command::play), NowPlayingBridge::noActionableItem);
    EXPECT_FALSE(shell.isPlaying.get());
    bridge->install(shell, &queue);
    ASSERT_TRUE(owned());
    EXPECT_EQ(print("PlaybackStatus"), "'Stopped'");

    struct Case {
        const char* what;
        std::optional<AlbumTrack> track;
        std::vector<AlbumGroup> groups;
        std::string metadata;
    } cases[] = {
        {"not the queue's track", std::nullopt, {album},
         "'xesam:title': <'01 song.flac'>, 'xesam:artist': <['from den']>}"},
        {"found in its album", AlbumTrack("Song", 2, std::nullopt, std::nullopt, song), {album},
         "'xesam:title': <'Song'>, 'xesam:artist': <['The Band']>, 'xesam:album': <'Blue Album'>, "
         "'mpris:artUrl': <'" + art.url("/covers/blue%20album/%C3%A9t%C3%A9.jpg") + "'>}"},
        {"its own artist", AlbumTrack("Song", 2, std::nullopt, "Guest", song), {album},
         "'xesam:title': <'Song'>, 'xesam:artist': <['Guest']>, 'xesam:album': <'Blue Album'>, "
         "'mpris:artUrl': <'" + art.url("/covers/blue%20album/%C3%A9t%C3%A9.jpg") + "'>}"},
        {"in no album", AlbumTrack("Song \xFF", 2, std::nullopt, std::nullopt, song), {}, "'xesam:title': <'Song \xEF\xBF\xBD'>}"},
    };
    for (const auto& c : cases) {
        queue.track = c.track;
        queue.groups = c.groups;
        shell.stopPlaying();
        shell.play(song, true);
        auto shown = metadata();
        EXPECT_EQ(shown.substr(shown.find(">, ") + 3), c.metadata) << c.what;
        EXPECT_EQ(print("PlaybackStatus"), "'Playing'") << c.what;
    }
    auto title = test::runPeer({"playerctl", "-p", "orlen_player", "metadata", "title"}, bus.address());
    EXPECT_EQ(title.out, "Song \xEF\xBF\xBD");

    // Commands act on the shell and the queue.
    auto toggled = test::runPeer({"playerctl", "-p", "orlen_player", "play-pause"}, bus.address());
    EXPECT_EQ(toggled.status, 0) << toggled.out;
    EXPECT_FALSE(shell.isPlaying.get());
    EXPECT_EQ(print("PlaybackStatus"), "'Paused'");
    EXPECT_EQ(bridge->route(NowPlayingBridge::Command::play), NowPlayingBridge::success);
    EXPECT_TRUE(shell.isPlaying.get());
    queue.track.reset();
    queue.groups.clear();
    EXPECT_EQ(bridge->route(NowPlayingBridge::Command::next), NowPlayingBridge::success);  // an empty queue
    EXPECT_EQ(bridge->route(NowPlayingBridge::Command::previous), NowPlayingBridge::success);
    EXPECT_EQ(queue.nexts, 1);
    EXPECT_EQ(queue.previouses, 1);

    shell.stopPlaying();
    EXPECT_EQ(print("PlaybackStatus"), "'Stopped'");
    EXPECT_EQ(metadata(), "{'mpris:trackid': <objectpath '/org/mpris/MediaPlayer2/TrackList/NoTrack'>}");
    EXPECT_EQ(art.requests, 0);
}

}  // namespace
}  // namespace orlen
