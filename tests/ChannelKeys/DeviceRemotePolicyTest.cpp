// The room devices' pure rules: ids, status words, actions, volume steps,
// admission, the Spotify reading, the Sonos track and Apple TV models.
#include <gtest/gtest.h>

#include "ChannelKeys/DeviceRemotePolicy.hpp"
#include "ChannelKeysSelftest/DeviceRemotePolicySelftest.hpp"

namespace orlen {
namespace {

using P = DeviceRemotePolicy;

// The self-test returns one text per broken rule, so comparing with an empty vector makes a
// failure print those texts.
TEST(DeviceRemotePolicy, SelftestPasses) { EXPECT_EQ(DeviceRemotePolicySelftest::selftest(), std::vector<std::string>{}); }

// An id is the kind, a dash and eight hex digits taken from the lower-cased key. The literal ids
// pin the hash itself: a different hash would give every known device a new id.
TEST(DeviceRemotePolicy, IdsHashTheLowerCasedKeyAndNeverCarryIt) {
    EXPECT_EQ(P::mintId("sonos", "Living Room"), "sonos-03b1d87b");
    EXPECT_EQ(P::mintId("sonos", "living room"), "sonos-03b1d87b");
    EXPECT_EQ(P::mintId("spotify", "spotify"), "spotify-77d3aeb5");
    // Not trimmed: a trailing space is another room.
    EXPECT_NE(P::mintId("sonos", "Living Room "), "sonos-03b1d87b");
    // The full Unicode mapping, not only ASCII letters.
    EXPECT_EQ(P::mintId("sonos", "ÉTAGE"), P::mintId("sonos", "étage"));
    EXPECT_EQ(P::mintId("sonos", "ΣΑΛΟΝΙ"), P::mintId("sonos", "σαλονι"));
    for (const char* address : {"192.168.1.129", "10.0.0.12", "127.0.0.1"}) {
        std::string id = P::mintId("sonos", address);
        // "sonos-" is 6 characters and the hash 8, so the length is 14 however long the address
        // is.
        EXPECT_EQ(id.size(), 14u);
        EXPECT_EQ(id.find(address), std::string::npos);
        // Looks for a leaked part of the address as well as the whole. The hash is fixed for a
        // given key, so this cannot pass on one run and fail on the next.
        EXPECT_EQ(id.find("192"), std::string::npos) << id;
    }
    // An empty key still gets a full id: 9 is the dash plus eight digits.
    EXPECT_EQ(P::mintId("appleTV", "").size(), std::string("appleTV").size() + 9);
}

TEST(DeviceRemotePolicy, StatusWordsAreExact) {
    // Words match whole and case-sensitively, with no trimming. A missing or unknown word falls to
    // "unreachable", not to "stopped", so "PAUSED" does not pass for "PAUSED_PLAYBACK".
    const std::pair<std::optional<std::string>, std::string> rows[] = {
        {"PLAYING", "playing"},     {"TRANSITIONING", "playing"},     {"PAUSED_PLAYBACK", "paused"},
        {"STOPPED", "stopped"},     {"NO_MEDIA_PRESENT", "stopped"},  {std::nullopt, "unreachable"},
        {"", "unreachable"},        {"playing", "unreachable"},       {" PLAYING", "unreachable"},
        {"PLAYING\n", "unreachable"}, {"PAUSED", "unreachable"},
    };
    for (const auto& [input, want] : rows) EXPECT_EQ(P::sonosStatus(input), want) << input.value_or("nil");
}

TEST(DeviceRemotePolicy, ActionsFollowKindStatusAndVolume) {
    using W = std::vector<std::string>;
    // The vectors are compared in order, so the sequence of the actions is part of the rule.
    const W all = {"previous", "playPause", "next", "volume"}, transport = {"previous", "playPause", "next"};
    EXPECT_EQ(P::actions("sonos", "playing", true), all);
    // Without volume only the last action drops out; the transport actions stay.
    EXPECT_EQ(P::actions("sonos", "playing", false), transport);
    EXPECT_EQ(P::actions("spotify", "stopped", true), all);
    // A status that rules out control empties the list even when the volume is known. The kind can
    // empty it too: "appleTV" takes no actions while playing, and "Sonos" is not "sonos".
    EXPECT_EQ(P::actions("sonos", "unreachable", true), W{});
    EXPECT_EQ(P::actions("spotify", "needsPermission", true), W{});
    EXPECT_EQ(P::actions("appleTV", "playing", true), W{});
    EXPECT_EQ(P::actions("Sonos", "playing", true), W{});
}

TEST(DeviceRemotePolicy, VolumeStepsClampTheCurrentTheStepAndTheSum) {
    // Columns are current, step, largest step and result. The current value is brought into 0..100
    // before the step is added: -4 with step 3 becomes 0 + 3 = 3, where clamping only the sum
    // would give 0. The step is held to the largest step either way, so 50 - 1000 becomes 50 - 20
    // = 30, and a largest step of 0 leaves the volume alone.
    const long long rows[][4] = {
        {20, 5, 20, 25},  {20, -5, 20, 15},    {98, 5, 20, 100}, {2, -5, 20, 0},  {10, 90, 20, 30},
        {50, -1000, 20, 30}, {150, 1, 20, 100}, {-4, 3, 20, 3},  {40, 7, 0, 40},  {0, 0, 20, 0},
    };
    for (const auto& r : rows) EXPECT_EQ(P::steppedVolume(r[0], r[1], r[2]), r[3]) << r[0] << "+" << r[1];
}

TEST(DeviceRemotePolicy, AdmissionDecidesInOrderWithItsSentences) {
    // One device with actions and one with an empty list, so that "not listed" and "listed but not
    // controllable" can be told apart.
    const P::Registry registry = {{"sonos-0000abcd", {"previous", "playPause", "next", "volume"}},
                                  {"spotify-0000beef", {}}};
    EXPECT_EQ(P::admit("sonos-0000abcd", "next", registry), P::Admission::ofRun());
    EXPECT_EQ(P::admit("x", "next", {}),
              P::Admission::refuse("that device is not on this computer's list any more; the list refreshes on its own"));
    // An unlisted id gets the same refusal whether the registry is empty or filled.
    EXPECT_EQ(P::admit("sonos-ffffffff", "next", registry), P::admit("x", "next", {}));
    // The empty list is checked before the action, so this sentence does not mention "seek".
    EXPECT_EQ(P::admit("spotify-0000beef", "seek", registry),
              P::Admission::refuse("that device cannot be controlled right now"));
    EXPECT_EQ(P::admit("sonos-0000abcd", "seek", registry),
              P::Admission::refuse("that device does not take seek right now"));
    // Actions match case-sensitively, and the refusal repeats the word as it was sent.
    EXPECT_EQ(P::admit("sonos-0000abcd", "Next", registry),
              P::Admission::refuse("that device does not take Next right now"));
}

TEST(DeviceRemotePolicy, SpotifyReadingTable) {
    using R = P::SpotifyReading;
    const std::string silent = "Spotify on this computer did not answer";
    const std::string unreadable = "Spotify on this computer gave an answer Orlen could not read";
    const std::string permission =
        "On this computer, Spotify's player refused Orlen's control (a sandbox may need to let Orlen talk to "
        "org.mpris.MediaPlayer2.spotify)";
    // The checks run in the order of these fields: a player that is not running outranks an error,
    // and an error outranks the reply. The first rows pair a good reply with a worse signal to
    // prove it.
    struct Row {
        bool running;
        std::optional<std::string> reply;
        std::optional<int> error;
        R want;
    };
    // A reply is up to four lines: status, title, artist, volume. Spaces and tabs around them are
    // trimmed, and absent or blank lines leave their field unset. Only a bad status word spoils
    // the whole reply; a bad volume costs just the volume. The volume is a whole number with at
    // most one sign, clamped to 0..100: the largest 64-bit value reads as 100, while a number too
    // long for 64 bits stays unset. Lines after the fourth are ignored.
    const Row rows[] = {
        {false, "playing\na\nb\n5", -1743, {"notRunning", {}, {}, {}, "Open Spotify on this computer and it appears here"}},
        {true, "playing\na\nb\n5", -1743, {"needsPermission", {}, {}, {}, permission}},
        {true, "playing\na\nb\n5", -1, {"unreachable", {}, {}, {}, silent}},
        {true, std::nullopt, std::nullopt, {"unreachable", {}, {}, {}, silent}},
        {true, "playing \t\n Song \n\tBand\n 64 ", std::nullopt, {"playing", "Song", "Band", 64, {}}},
        {true, "PLAYING\nx\ny\n5", std::nullopt, {"unreachable", {}, {}, {}, unreadable}},
        {true, "playing\r\nx", std::nullopt, {"unreachable", {}, {}, {}, unreadable}},
        {true, "", std::nullopt, {"unreachable", {}, {}, {}, unreadable}},
        {true, "paused", std::nullopt, {"paused", {}, {}, {}, {}}},
        {true, "stopped\n\n\n140", std::nullopt, {"stopped", {}, {}, 100, {}}},
        {true, "playing\na\nb\n-3", std::nullopt, {"playing", "a", "b", 0, {}}},
        {true, "playing\na\nb\n+7", std::nullopt, {"playing", "a", "b", 7, {}}},
        {true, "playing\na\nb\n64.0", std::nullopt, {"playing", "a", "b", {}, {}}},
        {true, "playing\na\nb\nloud", std::nullopt, {"playing", "a", "b", {}, {}}},
        {true, "playing\na\nb\n+-3", std::nullopt, {"playing", "a", "b", {}, {}}},
        {true, "playing\na\nb\n99999999999999999999", std::nullopt, {"playing", "a", "b", {}, {}}},
        {true, "playing\na\nb\n9223372036854775807", std::nullopt, {"playing", "a", "b", 100, {}}},
        {true, "playing\na\nb\n5\n90\nextra", std::nullopt, {"playing", "a", "b", 5, {}}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(P::spotify(r.running, r.reply, r.error), r.want)
            << r.reply.value_or("nil") << " -> " << P::describe(P::spotify(r.running, r.reply, r.error));
}

TEST(DeviceRemotePolicy, SonosTrackUndoesAtMostThreeEscapingPasses) {
    using T = P::Track;
    // "&amp;lt;" needs two passes: first "&lt;", then "<". With "&amp;amp;amp;lt;" the third pass
    // ends at "&lt;", so no tag is found. The opening tag must be exact, without attributes, and
    // needs its closing tag after it; a closing tag that comes too early is passed over. Blank
    // text counts as absent.
    const std::pair<std::optional<std::string>, T> rows[] = {
        {std::nullopt, {}},
        {"<dc:title> A </dc:title><dc:creator>\nB\t</dc:creator>", {"A", "B"}},
        {"&lt;dc:title&gt;A &amp;amp; B&lt;/dc:title&gt;", {"A & B", {}}},
        // Escaped one time more than usual still reads.
        {"&amp;lt;dc:title&amp;gt;Song&amp;lt;/dc:title&amp;gt;", {"Song", {}}},
        // A fourth level stays escaped after three passes.
        {"&amp;amp;amp;lt;dc:title&amp;amp;amp;gt;Song", {}},
        {"<dc:title id=\"1\">Song</dc:title>", {}},
        {"<dc:title>   </dc:title>", {}},
        {"<dc:title>Open", {}},
        {"</dc:title><dc:title>Late</dc:title>", {"Late", {}}},
    };
    for (const auto& [input, want] : rows) EXPECT_EQ(P::sonosTrack(input), want) << input.value_or("nil");
}

TEST(DeviceRemotePolicy, AppleTVModels) {
    // Surrounding blanks are trimmed, then the model must begin with "AppleTV" in exactly this
    // case.
    for (const char* yes : {"AppleTV14,1", " AppleTV6,2", "\tAppleTV5,3 "}) EXPECT_TRUE(P::isAppleTV(std::string(yes)));
    for (const char* no : {"appletv", "AudioAccessory5,1", "iPad13,1", "", "MacBookPro18,1"})
        EXPECT_FALSE(P::isAppleTV(std::string(no))) << no;
    EXPECT_FALSE(P::isAppleTV(std::nullopt));
    // Pins the length of the note, so an edit to its text has to be matched here.
    EXPECT_EQ(P::appleTVNote.size(), 103u);
    // The table of Spotify readings writes this number out, so the two must stay equal.
    EXPECT_EQ(P::automationDenied, -1743);
}

}  // namespace
}  // namespace orlen
