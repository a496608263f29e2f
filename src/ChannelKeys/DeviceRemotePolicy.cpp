/*
 * Turns the raw answers of playback devices into a status, title, artist and volume, and decides
 * which remote actions may run. The status words tie the parts together: sonosStatus and spotify
 * produce them, and actions offers controls only for "playing", "paused" and "stopped". admit then
 * checks a requested action against the list its registry holds for the target. Failures come back
 * as values with a status, note or sentence.
 */
#include "ChannelKeys/DeviceRemotePolicy.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "ChannelKeys/XmlText.hpp"
#include "Core/Ascii.hpp"
#include "I18n/CaseMapping.hpp"

namespace orlen {

namespace {

constexpr std::string_view spaceTab = " \t";

// Turns empty text into none, so that a blank title or artist counts as missing.
std::optional<std::string> nonEmpty(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

// Finds the first opening tag written exactly as `<element>`, without attributes, and the first
// closing tag after it. A missing tag or blank content gives none.
std::optional<std::string> between(const std::string& text, std::string_view element) {
    std::string open = "<" + std::string(element) + ">", close = "</" + std::string(element) + ">";
    std::size_t b = text.find(open);
    if (b == std::string::npos) return std::nullopt;
    b += open.size();
    std::size_t e = text.find(close, b);
    if (e == std::string::npos) return std::nullopt;
    return nonEmpty(Ascii::trim(std::string_view(text).substr(b, e - b), " \t\r\n"));
}

// The quotes keep a missing value, nil, apart from a text that reads "nil".
std::string quoted(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "nil"; }

}  // namespace

// Relies on unsigned arithmetic wrapping at 32 bits. Ids are minted from this hash, so changing a
// constant or the order of the two steps changes every id.
std::uint32_t DeviceRemotePolicy::fnv1a(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::string DeviceRemotePolicy::mintId(std::string_view kind, std::string_view key) {
    // Room for eight zero-padded digits and the terminator. The key is lower-cased before hashing,
    // so spellings that differ only in letter case share an id; the kind goes in front unchanged.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(fnv1a(unicode::lower(key))));
    return std::string(kind) + "-" + hex;
}

std::string DeviceRemotePolicy::sonosStatus(const std::optional<std::string>& transport) {
    if (!transport) return "unreachable";
    const std::string& t = *transport;
    // A transport between states counts as playing, which keeps the controls on offer meanwhile.
    if (t == "PLAYING" || t == "TRANSITIONING") return "playing";
    if (t == "PAUSED_PLAYBACK") return "paused";
    if (t == "STOPPED" || t == "NO_MEDIA_PRESENT") return "stopped";
    return "unreachable";
}

std::vector<std::string> DeviceRemotePolicy::actions(std::string_view kind, std::string_view status, bool hasVolume) {
    bool controllable = kind == "sonos" || kind == "spotify";
    bool live = status == "playing" || status == "paused" || status == "stopped";
    // An empty list carries meaning: admit answers it with idleSentence instead of naming the
    // action.
    if (!controllable || !live) return {};
    std::vector<std::string> list = {"previous", "playPause", "next"};
    if (hasVolume) list.push_back("volume");
    return list;
}

int DeviceRemotePolicy::steppedVolume(long long current, long long by, long long maxStep) {
    long long c = std::clamp(current, 0LL, 100LL);
    // `maxStep` must not be negative, since the lower bound would then exceed the upper. With a
    // maximum of 10, a current volume of 130 and a step of -25 become 100 and -10, giving 90.
    long long step = std::clamp(by, -maxStep, maxStep);
    return static_cast<int>(std::clamp(c + step, 0LL, 100LL));
}

DeviceRemotePolicy::Admission DeviceRemotePolicy::admit(const std::string& target, const std::string& action,
                                                        const Registry& registry) {
    auto it = registry.find(target);
    if (it == registry.end()) return Admission::refuse(std::string(goneSentence));
    const auto& offered = it->second;
    // The lookup is exact, and it comes before the empty test only to separate the two refusals:
    // nothing on offer at all, or just not this action.
    if (std::find(offered.begin(), offered.end(), action) != offered.end()) return Admission::ofRun();
    if (offered.empty()) return Admission::refuse(std::string(idleSentence));
    return Admission::refuse("that device does not take " + action + " right now");
}

DeviceRemotePolicy::SpotifyReading DeviceRemotePolicy::spotify(bool running, const std::optional<std::string>& reply,
                                                               const std::optional<int>& errorNumber) {
    // The order of the checks sets their priority: an application that is not running hides any
    // error number, and an error number hides any reply.
    if (!running) return {"notRunning", {}, {}, {}, std::string(notRunningNote)};
    if (errorNumber) {
        if (*errorNumber == automationDenied) return {"needsPermission", {}, {}, {}, std::string(permissionNote)};
        return {"unreachable", {}, {}, {}, std::string(silentNote)};
    }
    if (!reply) return {"unreachable", {}, {}, {}, std::string(silentNote)};

    std::vector<std::string_view> lines;
    std::string_view rest = *reply;
    for (;;) {
        std::size_t nl = rest.find('\n');
        // The last piece is added before the loop ends, so even an empty reply leaves one line and
        // lines[0] exists.
        lines.push_back(rest.substr(0, nl));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    // The first line must be a known state; otherwise the whole reply is dropped, title and volume
    // included.
    std::string_view state = Ascii::trim(lines[0], spaceTab);
    if (state != "playing" && state != "paused" && state != "stopped")
        return {"unreachable", {}, {}, {}, std::string(unreadableNote)};

    SpotifyReading reading{std::string(state), {}, {}, {}, {}};
    // Later lines are optional: a short reply leaves the remaining fields unset and keeps its
    // state.
    if (lines.size() > 1) reading.title = nonEmpty(Ascii::trim(lines[1], spaceTab));
    if (lines.size() > 2) reading.artist = nonEmpty(Ascii::trim(lines[2], spaceTab));
    if (lines.size() > 3) {
        std::string_view v = Ascii::trim(lines[3], spaceTab);
        bool plus = v.starts_with('+');
        // std::from_chars takes a minus sign but no plus, so the plus is removed by hand: "+55"
        // reads as 55. Remembering it lets the check below refuse "+-5", which would otherwise
        // read as -5.
        if (plus) v.remove_prefix(1);
        long long value = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
        // One sign at most; a fraction, a word or digits past 64 bits are no volume.
        bool whole = !v.empty() && !(plus && v.front() == '-') && ec == std::errc{} && end == v.data() + v.size();
        // A whole number out of range is still a volume: "140" becomes 100 and "-5" becomes 0.
        if (whole) reading.volume = static_cast<int>(std::clamp(value, 0LL, 100LL));
    }
    return reading;
}

DeviceRemotePolicy::Track DeviceRemotePolicy::sonosTrack(const std::optional<std::string>& positionInfo) {
    if (!positionInfo) return {};
    std::string text = *positionInfo;
    // between needs literal tags, and the metadata may arrive escaped more than once. Decoding
    // stops as soon as a pass changes nothing, and after three passes at the latest.
    for (int pass = 0; pass < 3; ++pass) {
        std::string decoded = XmlText::decodeOnce(text);
        if (decoded == text) break;
        text = std::move(decoded);
    }
    return {between(text, "dc:title"), between(text, "dc:creator")};
}

bool DeviceRemotePolicy::isAppleTV(const std::optional<std::string>& model) {
    // Only the start of the model is compared, in this exact letter case, so any text may follow
    // it; a missing model is no Apple TV.
    return model && Ascii::trim(*model, spaceTab).starts_with("AppleTV");
}

std::string DeviceRemotePolicy::describe(const SpotifyReading& r) {
    return "status=" + r.status + " title=" + quoted(r.title) + " artist=" + quoted(r.artist) +
           " volume=" + (r.volume ? std::to_string(*r.volume) : "nil") + " note=" + quoted(r.note);
}

std::string DeviceRemotePolicy::describe(const Track& t) {
    return "title=" + quoted(t.title) + " artist=" + quoted(t.artist);
}

}  // namespace orlen
