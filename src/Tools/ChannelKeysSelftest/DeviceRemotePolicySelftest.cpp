/*
 * Checks the device remote's rules from id to button: how an id is minted, how a player's status
 * is read, which actions that status offers, and whether a requested action is admitted. Replies
 * from Spotify, Sonos and Apple TV model names are parsed from fixed text. Every check runs even
 * after an earlier one failed, and the collected lines are returned together. Lines starting with
 * "decoy" mark input that must be turned down.
 */
#include <cstdio>

#include "ChannelKeysSelftest/DeviceRemotePolicySelftest.hpp"

namespace orlen {

std::vector<std::string> DeviceRemotePolicySelftest::selftest() {
    std::vector<std::string> failures;
    auto fail = [&](std::string line) { failures.push_back(std::move(line)); };

    // ids
    std::string living = mintId("sonos", "Living Room");
    // The key is lower-cased before hashing, so a room keeps its id when only its capitals change.
    if (living != mintId("sonos", "living room")) fail("ids: the same room in another case minted a different id");
    if (living == mintId("sonos", "Bedroom")) fail("ids: two rooms minted the same id");
    // "sonos-" is 6 characters and the hash 8 hex digits, which gives the length of 14 and the
    // substr offset of 6.
    bool form = living.starts_with("sonos-") && living.size() == 14 &&
                living.substr(6).find_first_not_of("0123456789abcdef") == std::string::npos;
    if (!form) fail("ids: " + living + " is not family-dash-eight-hex");
    if (mintId("sonos", "192.168.1.129").find("192") != std::string::npos) fail("decoy: an address leaked into an id");
    {
        // The hash again, byte by byte, apart from the minting code.
        unsigned h = 0x811C9DC5u;
        // The cast keeps a byte above 0x7F from being sign-extended into the upper bits of the
        // hash. The key is written in lower case here because mintId folds it first.
        for (char c : std::string("living room")) h = (h ^ static_cast<unsigned char>(c)) * 0x01000193u;
        // Eight digits and the terminator. The %08x below pads with zeros, so a small hash still
        // fills all eight.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", h);
        if (living != std::string("sonos-") + hex) fail("ids: the id is not FNV-1a of the key");
    }

    // status
    const std::pair<std::optional<std::string>, std::string> statusRows[] = {
        {"PLAYING", "playing"},   {"TRANSITIONING", "playing"}, {"PAUSED_PLAYBACK", "paused"},
        {"STOPPED", "stopped"},   {std::nullopt, "unreachable"}, {"", "unreachable"},
        {"playing", "unreachable"},
    };
    for (const auto& [input, want] : statusRows) {
        std::string got = sonosStatus(input);
        if (got != want) fail("status: " + input.value_or("nil") + " read as " + got + ", want " + want);
    }

    // actions
    using Words = std::vector<std::string>;
    // The last argument says whether a volume could be read, and the volume action appears only
    // when it is true.
    if (actions("sonos", "playing", true) != Words{"previous", "playPause", "next", "volume"})
        fail("actions: a playing room lost a button");
    if (actions("spotify", "paused", false) != Words{"previous", "playPause", "next"})
        fail("actions: volume offered with no volume read, or transport lost");
    const std::pair<const char*, const char*> silent[] = {{"sonos", "unreachable"}, {"spotify", "notRunning"},
                                                          {"spotify", "needsPermission"}, {"appleTV", "notPaired"},
                                                          {"appleTV", "playing"}, {"roku", "playing"}};
    // Volume is passed as readable, so an empty list can only come from the kind or the status. An
    // Apple TV and an unknown kind get no buttons even while playing.
    for (const auto& [kind, status] : silent)
        if (!actions(kind, status, true).empty())
            fail(std::string("decoy: ") + kind + " " + status + " was offered buttons");

    // volume
    const int volumeRows[][3] = {{20, 5, 25},  {20, -5, 15},    {98, 5, 100}, {2, -5, 0},
                                 {10, 90, 30}, {50, -1000, 30}, {150, 1, 100}, {-4, 3, 3}};
    for (const auto& row : volumeRows) {
        int got = steppedVolume(row[0], row[1], 20);
        if (got != row[2])
            fail("volume: " + std::to_string(row[0]) + "+" + std::to_string(row[1]) + " -> " + std::to_string(got) +
                 ", want " + std::to_string(row[2]));
    }

    // admission
    const Registry registry = {{"sonos-0000abcd", {"previous", "playPause", "next", "volume"}},
                               {"spotify-0000beef", {}}};
    if (!admit("sonos-0000abcd", "volume", registry).run) fail("admit: a listed device and action was refused");
    if (admit("sonos-ffffffff", "playPause", registry).run) fail("decoy: an unlisted id was admitted");
    if (admit("spotify-0000beef", "playPause", registry).run) fail("decoy: a device offering nothing was admitted");
    if (admit("sonos-0000abcd", "seek", registry).run) fail("decoy: an action the device does not offer was admitted");

    // spotify
    SpotifyReading full = spotify(true, "playing\nTEST: Sample track\nTEST Artist\n64", std::nullopt);
    if (full != SpotifyReading{"playing", "TEST: Sample track", "TEST Artist", 64, std::nullopt})
        fail("spotify: a full reply misread: " + describe(full));
    if (spotify(true, "PLAYING\nx\ny\n5", std::nullopt).status != "unreachable")
        fail("decoy: an unknown state word was accepted");
    // Blank title and artist lines become absent values, not empty strings, and a volume of 140 is
    // cut to 100.
    SpotifyReading stopped = spotify(true, "stopped\n\n\n140", std::nullopt);
    if (stopped != SpotifyReading{"stopped", std::nullopt, std::nullopt, 100, std::nullopt})
        fail("spotify: stopped with no track misread: " + describe(stopped));

    // sonos track
    Track once = sonosTrack(
        "<TrackMetaData>&lt;DIDL-Lite&gt;&lt;item&gt;&lt;dc:title&gt;TEST: Sample &amp;amp; Song&lt;/dc:title&gt;"
        "&lt;dc:creator&gt;TEST Band&lt;/dc:creator&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;</TrackMetaData>");
    if (once != Track{"TEST: Sample & Song", "TEST Band"})
        fail("sonos track: " + describe(once) + " from a once-escaped record");
    Track none = sonosTrack("<TrackMetaData>NOT_IMPLEMENTED</TrackMetaData>");
    if (none != Track{}) fail("decoy: a record with no track produced " + describe(none));

    // Apple TV
    for (const char* model : {"AppleTV14,1", "AppleTV6,2"})
        if (!isAppleTV(std::string(model))) fail(std::string("appleTV: ") + model + " not recognized");
    // The match is case-sensitive, so "appletv" is refused, as are an empty model and other Apple
    // devices.
    for (const char* model : {"MacBookPro18,1", "iPhone14,2", "iPad13,1", "", "appletv", "AudioAccessory5,1"})
        if (isAppleTV(std::string(model))) fail(std::string("decoy: ") + model + " read as an Apple TV");
    return failures;
}

}  // namespace orlen
