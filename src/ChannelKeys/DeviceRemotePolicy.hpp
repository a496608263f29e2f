#pragma once
// The rules of the room devices on the phone remote that need no network:
// device ids, a Sonos transport state as a status word, the actions a device
// offers, volume steps, whether a phone command is let through, the Spotify
// read's four-line answer, the track inside a Sonos position-info answer, and
// which home-network model is an Apple TV. Pure and safe from any thread.
//
// Kinds: "sonos", "spotify", "appleTV". Status words: "playing", "paused",
// "stopped", "unreachable", "notRunning", "needsPermission", "notPaired".
// Actions, in the order a device offers them: "previous", "playPause",
// "next", "volume".
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct DeviceRemotePolicy {
    // The outcome of `admit`: run, or refuse with the sentence the phone shows.
    struct Admission {
        bool run = false;
        std::string sentence;  // refusals only
        static Admission ofRun() { return {true, {}}; }
        static Admission refuse(std::string sentence) { return {false, std::move(sentence)}; }
        bool operator==(const Admission&) const = default;
    };

    // What the Spotify read's answer says.
    struct SpotifyReading {
        std::string status;
        std::optional<std::string> title;
        std::optional<std::string> artist;
        std::optional<int> volume;
        std::optional<std::string> note;
        bool operator==(const SpotifyReading&) const = default;
    };

    struct Track {
        std::optional<std::string> title;
        std::optional<std::string> artist;
        bool operator==(const Track&) const = default;
    };

    // The error number of a control the player refused until the user allows it.
    static constexpr int automationDenied = -1743;
    static constexpr std::string_view appleTVNote =
        "Found on your network. Pairing Orlen with this Apple TV comes next; until then, use the Apple TV remote";

    // The refusal and reading sentences.
    static constexpr std::string_view goneSentence =
        "that device is not on this computer's list any more; the list refreshes on its own";
    static constexpr std::string_view idleSentence = "that device cannot be controlled right now";
    static constexpr std::string_view notRunningNote = "Open Spotify on this computer and it appears here";
    static constexpr std::string_view permissionNote =
        "On this computer, Spotify's player refused Orlen's control (a sandbox may need to let Orlen talk to "
        "org.mpris.MediaPlayer2.spotify)";
    static constexpr std::string_view silentNote = "Spotify on this computer did not answer";
    static constexpr std::string_view unreadableNote = "Spotify on this computer gave an answer Orlen could not read";

    // kind + "-" + eight hex digits of the 32-bit FNV-1a of the key's UTF-8
    // after the full Unicode lower-case mapping (not trimmed).
    static std::string mintId(std::string_view kind, std::string_view key);
    // The 32-bit FNV-1a of `bytes`.
    static std::uint32_t fnv1a(std::string_view bytes);
    static std::string sonosStatus(const std::optional<std::string>& transport);
    static std::vector<std::string> actions(std::string_view kind, std::string_view status, bool hasVolume);
    // `maxStep` must not be negative.
    static int steppedVolume(long long current, long long by, long long maxStep);
    using Registry = std::map<std::string, std::vector<std::string>>;
    static Admission admit(const std::string& target, const std::string& action, const Registry& registry);
    static SpotifyReading spotify(bool running, const std::optional<std::string>& reply,
                                  const std::optional<int>& errorNumber);
    static Track sonosTrack(const std::optional<std::string>& positionInfo);
    static bool isAppleTV(const std::optional<std::string>& model);

    // Printouts for the self-test's lines.
    static std::string describe(const SpotifyReading& reading);
    static std::string describe(const Track& track);
};

}  // namespace orlen
