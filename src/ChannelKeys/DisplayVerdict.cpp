/*
 * Sorts one leg's page samples into a reading, then weighs the readings of several legs against
 * each other and words the outcome. The legs handed to summarise already carry their readings; it
 * groups them by channel, picks a single unprotected external leg as decoy for the whole run, and
 * passes protected channels on to conclude. The order of the tests in conclude is the actual
 * decision rule: each one rules out a simpler cause before protection is blamed. No state is kept
 * between calls.
 */
#include "ChannelKeys/DisplayVerdict.hpp"

#include <algorithm>
#include <utility>

namespace orlen {

using R = DisplayVerdict::Reading;

std::string DisplayVerdict::rawValue(Reading r) {
    switch (r) {
        case R::playing: return "PLAYING";
        case R::stalled: return "STALLED";
        case R::noVideo: return "NO VIDEO";
        case R::notPlaced: return "NOT PLACED";
        case R::occluded: return "OCCLUDED";
    }
    return "NOT PLACED";
}

// Searches through rawValue, so the texts stand in one place and printing and parsing cannot drift
// apart. A new enumerator has to join this list too, or its own text would read back as none.
std::optional<DisplayVerdict::Reading> DisplayVerdict::reading(const std::string& text) {
    for (R r : {R::playing, R::stalled, R::noVideo, R::notPlaced, R::occluded})
        if (rawValue(r) == text) return r;
    return std::nullopt;
}

bool DisplayVerdict::isAboutTheDisplay(Reading r) { return r == R::playing || r == R::stalled; }

DisplayVerdict::Reading DisplayVerdict::read(bool placed, bool visible, bool hasVideo, int frameDelta,
                                             double timeDelta) {
    // Either sign of progress is enough. A time growth of 0.5 s with no new frame counts as
    // playing; exactly 0.4 s with no new frame is stalled, because the comparison is strict.
    if (placed && visible && hasVideo) return timeDelta > 0.4 || frameDelta >= 1 ? R::playing : R::stalled;
    // At least one condition has failed here. Placement is tested before visibility, and
    // visibility before video, so a placed but covered window without video reads as occluded, not
    // as noVideo.
    if (!placed) return R::notPlaced;
    if (visible) return R::noVideo;
    return R::occluded;
}

std::string DisplayVerdict::conclude(Reading subject, Reading control, std::optional<Reading> decoy) {
    if (!isAboutTheDisplay(subject)) return "NOT MEASURED (subject leg: " + rawValue(subject) + ")";
    // A playing subject settles the question alone, before control and decoy are looked at.
    // summarise relies on this order when a channel has no built-in leg.
    if (subject == R::playing) return "PROTECTED PLAYBACK SURVIVES THE EXTERNAL DISPLAY";
    // The subject stalled: a refusal needs a control that played.
    if (control == R::stalled) return "NOT MEASURED (it did not play on the built-in display either)";
    if (control != R::playing) return "NOT MEASURED (control leg: " + rawValue(control) + ")";
    if (decoy == R::playing)
        return "PROTECTED PLAYBACK REFUSES ON THE EXTERNAL DISPLAY (DRM-free video plays there)";
    if (decoy == R::stalled)
        return "NOT MEASURED (DRM-free video also stalled on the external display: window management, not "
               "protection)";
    return "REFUSES ON THE EXTERNAL DISPLAY, cause unseparated (no DRM-free decoy ran)";
}

std::vector<DisplayVerdict::Conclusion> DisplayVerdict::summarise(const std::vector<LegRow>& legs) {
    const LegRow* decoy = nullptr;
    // The first pass wants a decoy that played, since only that lets conclude name protection as
    // the cause.
    for (const auto& l : legs)
        if (l.external && !l.drm && l.reading == R::playing) {
            decoy = &l;
            break;
        }
    if (!decoy)
        for (const auto& l : legs)
            if (l.external && !l.drm) {
                decoy = &l;
                break;
            }

    std::vector<std::string> channels;
    for (const auto& l : legs)
        if (std::find(channels.begin(), channels.end(), l.channel) == channels.end()) channels.push_back(l.channel);

    std::vector<Conclusion> rows;
    for (const auto& channel : channels) {
        const LegRow* external = nullptr;
        const LegRow* builtin = nullptr;
        for (const auto& l : legs) {
            if (l.channel != channel) continue;
            // The first leg on each screen counts; later repeats of the same channel and screen
            // are ignored.
            if (l.external && !external) external = &l;
            if (!l.external && !builtin) builtin = &l;
        }
        // A channel is never its own decoy.
        std::optional<Reading> d;
        if (decoy && decoy->channel != channel) d = decoy->reading;
        std::string text;
        if (!external) {
            text = "NOT MEASURED (no external leg ran)";
        } else if (!external->drm) {
            text = external->reading == R::playing
                       ? "NO PROTECTED CONTENT REACHED: unprotected video played on the external display. Usable as "
                         "the DRM-free control; says NOTHING about this service's protected playback."
                       : "NO PROTECTED CONTENT REACHED, and it was " + rawValue(external->reading) +
                             " on the external display.";
        } else if (!builtin) {
            // notPlaced only fills the control argument here: conclude returns on the playing
            // subject before reading it.
            text = external->reading == R::playing
                       ? conclude(R::playing, R::notPlaced, d)
                       : "NOT MEASURED (no built-in control ran, and the external leg did not play)";
        } else {
            text = conclude(external->reading, builtin->reading, d);
        }
        rows.push_back({channel, std::move(text)});
    }
    return rows;
}

std::string DisplayVerdict::scope(const std::string& name) {
    return "MEASURED: whether this system and these services will play protected content in a window on a "
           "NON-BUILT-IN display, using " +
           name +
           ". NOT MEASURED by this run: whether a "
           "specific USB-C-to-HDMI cable and a specific television negotiate HDCP, which adds a "
           "protocol converter and a different sink. A pass here says the design is not dead; it does "
           "not say a given cable works.";
}

}  // namespace orlen
