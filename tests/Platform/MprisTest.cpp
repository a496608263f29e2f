// The Now Playing service on a bus of the test's own: what peers read of it
// (gdbus and playerctl, the desktop's own tools), what it tells them when the
// published state changes, and the calls it hands to the application.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Platform/Mpris.hpp"
#include "support/BusPeer.hpp"
#include "support/PrivateBus.hpp"

namespace orlen {
namespace {

// The fixture puts an Mpris service on a private bus with a recorder as its application, and the
// tests then act as peers of it. Two paths are checked: state goes outwards through publish() and
// seeked(), which peers see as properties and signals, and method calls come inwards and end up as
// words in the recorder's list. Playback position takes neither path, since the service asks the
// application for it when a peer reads it. Peers address the service by its bus name, so nothing
// can be read before that name is owned. The two plain name and text tests need no bus.
constexpr const char* root = "org.mpris.MediaPlayer2";
constexpr const char* player = "org.mpris.MediaPlayer2.Player";

struct PlayerRecorder : Mpris::Player {
    std::vector<std::string> heard;
    std::int64_t position = 0;
    void raise() override { heard.push_back("raise"); }
    void call(Mpris::Method m) override {
        // Indexed by the numeric value of the method, so the order of these names must follow the
        // order of the values in Mpris::Method. With five names, a value of 5 or more would read
        // past the end.
        static const char* names[] = {"play", "pause", "playPause", "next", "previous"};
        heard.push_back(names[static_cast<int>(m)]);
    }
    // Read at the moment of the call, so a test changes what peers see by assigning the field,
    // with no publish() in between.
    std::int64_t positionUs() override { return position; }
};

class MprisTest : public ::testing::Test {
protected:
    void SetUp() override {
        Mpris::Setup setup;
        // The true asks for the per-process form of the name, which the first names test spells
        // out.
        setup.busName = Mpris::busNameFor("orlen_test", true);
        setup.address = bus.address();
        setup.identity = "Orlen Player";
        setup.desktopEntry = "orlen-player";
        setup.minimumRate = 0.25;
        setup.maximumRate = 4.0;
        service = std::make_unique<Mpris>(app, setup);
        ASSERT_TRUE(service->connected()) << service->problem();
        // Owning the name is settled through the main queue, after the constructor has returned. A
        // fatal failure here keeps the test body from running against a service that peers cannot
        // find.
        ASSERT_TRUE(MainQueue::runUntil([&] { return service->owned(); }, test::peerCeiling));
    }
    // Returns the value in GVariant text form, which is why expected strings carry their own
    // single quotes and a double of one reads 1.0.
    std::string print(const char* interface, const char* name) {
        return test::printProperty(bus.connection(), service->busName(), Mpris::objectPath, interface, name);
    }
    test::CallResult call(const char* interface, const char* method, GVariant* params = nullptr) {
        return test::callOn(bus.connection(), service->busName(), Mpris::objectPath, interface, method, params);
    }

    // Members are destroyed in reverse order, so the service goes first, while the application and
    // the bus it was built with still exist. Keep it declared last.
    test::PrivateBus bus;
    PlayerRecorder app;
    std::unique_ptr<Mpris> service;
};

TEST(MprisNames, ATestInstanceAddsItsProcessNeverTheUsersName) {
    EXPECT_EQ(Mpris::busNameFor("orlen_player", false), "org.mpris.MediaPlayer2.orlen_player");
    EXPECT_EQ(Mpris::busNameFor("orlen_player", true),
              "org.mpris.MediaPlayer2.orlen_player.instance" + std::to_string(getpid()));
}

TEST(MprisText, AddressesBecomeURIsAndTextBecomesValidUTF8) {
    // An escape that is already complete stays as it is, so a%20b is not encoded twice, while a
    // percent sign without two hex digits after it becomes %25: %zz% turns into %25zz%25. Other
    // bytes are encoded one at a time, so the two bytes of ö give %C3%B6.
    struct Case {
        std::string given, expected;
    } uris[] = {
        {"http://127.0.0.1:8080/covers/a.jpg", "http://127.0.0.1:8080/covers/a.jpg"},
        {"http://127.0.0.1/My Album/cover art.jpg", "http://127.0.0.1/My%20Album/cover%20art.jpg"},
        {"http://127.0.0.1/Bj\xC3\xB6rk/\xE2\x98\x85.png", "http://127.0.0.1/Bj%C3%B6rk/%E2%98%85.png"},
        {"http://127.0.0.1/a%20b?x=1&y=%zz%", "http://127.0.0.1/a%20b?x=1&y=%25zz%25"},
        {"file:///tmp/\"q\"<x>{y}|^`\\", "file:///tmp/%22q%22%3Cx%3E%7By%7D%7C%5E%60%5C"},
    };
    for (const auto& c : uris) EXPECT_EQ(Mpris::uriEncoded(c.given), c.expected) << c.given;
    EXPECT_EQ(Mpris::validUtf8("Caf\xC3\xA9"), "Caf\xC3\xA9");
    // FF and FE can never occur in UTF-8, and each is replaced by its own U+FFFD, the bytes EF BF
    // BD.
    EXPECT_EQ(Mpris::validUtf8("bad \xFF\xFE end"), "bad \xEF\xBF\xBD\xEF\xBF\xBD end");
    // C3 opens a two-byte character whose second byte is missing, so the lone lead byte is
    // replaced too.
    EXPECT_EQ(Mpris::validUtf8("cut \xC3"), "cut \xEF\xBF\xBD");
}

// Nothing has been published at this point, so the status, metadata and rate are the values the
// service starts with. The two rate limits come from the fixture's setup.
TEST_F(MprisTest, PeersReadTheFixedProperties) {
    struct Case {
        const char* interface;
        const char* name;
        std::string printed;
    } cases[] = {
        {root, "Identity", "'Orlen Player'"},
        {root, "DesktopEntry", "'orlen-player'"},
        {root, "CanRaise", "true"},
        {root, "CanQuit", "false"},
        {root, "HasTrackList", "false"},
        {root, "SupportedUriSchemes", "[]"},
        {root, "SupportedMimeTypes", "[]"},
        {player, "PlaybackStatus", "'Stopped'"},
        {player, "Metadata", "{'mpris:trackid': <objectpath '/org/mpris/MediaPlayer2/TrackList/NoTrack'>}"},
        {player, "Volume", "1.0"},
        {player, "Rate", "1.0"},
        {player, "MinimumRate", "0.25"},
        {player, "MaximumRate", "4.0"},
        {player, "CanPlay", "true"},
        {player, "CanPause", "true"},
        {player, "CanGoNext", "true"},
        {player, "CanGoPrevious", "true"},
        {player, "CanControl", "true"},
        {player, "CanSeek", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(print(c.interface, c.name), c.printed) << c.name;
    // 12.5 seconds in microseconds, served without any change signal or publish().
    app.position = 12'500'000;
    EXPECT_EQ(print(player, "Position"), "12500000");
    // Writes to the volume are taken and change nothing.
    auto set = call("org.freedesktop.DBus.Properties", "Set", g_variant_new("(ssv)", player, "Volume", g_variant_new_double(0.3)));
    EXPECT_FALSE(set.error);
    EXPECT_EQ(print(player, "Volume"), "1.0");
    // playerctl finds it by the player's name, instance and all.
    auto status = test::runPeer({"playerctl", "-p", "orlen_test", "status"}, bus.address());
    EXPECT_EQ(status.status, 0) << status.out;
    EXPECT_EQ(status.out, "Stopped");
}

TEST_F(MprisTest, OnePropertiesChangedNamesOnlyWhatChanged) {
    // The log has to be listening before the first publish(), or the signals counted below would
    // be missed.
    test::SignalLog log(bus.connection(), Mpris::objectPath);
    Mpris::State playing;
    playing.status = Mpris::Status::playing;
    playing.track.trackId = "/com/marivone/orlen/track/1";
    playing.track.title = "Tone \xFF";
    playing.track.artist = "from den";
    playing.track.lengthUs = 20'000'000;
    playing.track.artUrl = "http://127.0.0.1/a b.jpg";
    // publish() returns whether anything differed from the state before, so the return values and
    // the signals can be checked against each other.
    EXPECT_TRUE(service->publish(playing));
    EXPECT_FALSE(service->publish(playing));  // the same again says nothing
    // Each later state is a copy with one field altered, so exactly one property name is expected
    // in its signal.
    auto paused = playing;
    paused.status = Mpris::Status::paused;
    EXPECT_TRUE(service->publish(paused));
    auto faster = paused;
    faster.rate = 2.0;
    EXPECT_TRUE(service->publish(faster));
    // A jump in position is announced by a signal of its own, Seeked, and not as a changed
    // property.
    service->seeked(7'000'000);
    print(player, "PlaybackStatus");  // every signal sent before has arrived with this reply
    EXPECT_TRUE(MainQueue::runUntil([&] { return log.signals.size() >= 4; }, test::peerCeiling));
    // The wait above ends at four or more; this demands exactly four: three publishes that changed
    // something plus Seeked. A signal for the repeated state would make it five, and the indexing
    // below relies on the count.
    ASSERT_EQ(log.signals.size(), 4u);
    // Title, artist, length and artwork all travel inside Metadata, so the five track fields and
    // the status add up to two names. Rate kept its value and is absent.
    EXPECT_EQ(log.signals[0].changed(), (std::vector<std::string>{"Metadata", "PlaybackStatus"}));
    EXPECT_EQ(log.signals[1].changed(), (std::vector<std::string>{"PlaybackStatus"}));
    EXPECT_EQ(log.signals[2].changed(), (std::vector<std::string>{"Rate"}));
    EXPECT_EQ(log.signals[3].member, "Seeked");
    EXPECT_EQ(g_variant_get_int64(g_variant_get_child_value(log.signals[3].params.get(), 0)), 7'000'000);

    // The metadata as a peer reads it: the title made valid, one artist, the
    // address encoded.
    EXPECT_EQ(print(player, "Metadata"),
              "{'mpris:trackid': <objectpath '/com/marivone/orlen/track/1'>, 'xesam:title': <'Tone \xEF\xBF\xBD'>, "
              "'xesam:artist': <['from den']>, 'mpris:length': <int64 20000000>, "
              "'mpris:artUrl': <'http://127.0.0.1/a%20b.jpg'>}");
    auto artist = test::runPeer({"playerctl", "-p", "orlen_test", "metadata", "artist"}, bus.address());
    EXPECT_EQ(artist.out, "from den");
}

TEST_F(MprisTest, CallsReachTheApplicationAndUnknownOnesFail) {
    for (const char* m : {"Play", "Pause", "PlayPause", "Next", "Previous", "Stop"})
        EXPECT_FALSE(call(player, m).error) << m;
    EXPECT_FALSE(call(player, "Seek", g_variant_new("(x)", std::int64_t(5'000'000))).error);
    EXPECT_FALSE(call(player, "SetPosition", g_variant_new("(ox)", Mpris::noTrack, std::int64_t(1))).error);
    EXPECT_FALSE(call(player, "OpenUri", g_variant_new("(s)", "file:///tmp/x.mp4")).error);
    EXPECT_FALSE(call(root, "Raise").error);
    // Ten calls succeeded but six words were heard: Stop, Seek, SetPosition and OpenUri are
    // answered without an error and passed on to nobody.
    EXPECT_EQ(app.heard, (std::vector<std::string>{"play", "pause", "playPause", "next", "previous", "raise"}));

    auto unknown = call(player, "Explode");
    ASSERT_TRUE(unknown.error);
    EXPECT_EQ(unknown.error->name, "org.freedesktop.DBus.Error.UnknownMethod");
    // Unlike Volume, whose writes are accepted and dropped, the status refuses a write with an
    // error.
    auto readOnly = call("org.freedesktop.DBus.Properties", "Set",
                         g_variant_new("(ssv)", player, "PlaybackStatus", g_variant_new_string("Playing")));
    EXPECT_TRUE(readOnly.error);
    // The service goes on.
    auto toggled = test::runPeer({"playerctl", "-p", "orlen_test", "play-pause"}, bus.address());
    EXPECT_EQ(toggled.status, 0) << toggled.out;
    // The last word before this was raise, so playPause at the end proves that the new call
    // arrived.
    EXPECT_EQ(app.heard.back(), "playPause");
    // A call does not alter the published state by itself. The status stays Stopped until the
    // application publishes another one, which the recorder never does.
    EXPECT_EQ(print(player, "PlaybackStatus"), "'Stopped'");
}

}  // namespace
}  // namespace orlen
