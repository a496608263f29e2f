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

std::optional<DisplayVerdict::Reading> DisplayVerdict::reading(const std::string& text) {
    for (R r : {R::playing, R::stalled, R::noVideo, R::notPlaced, R::occluded})
        if (rawValue(r) == text) return r;
    return std::nullopt;
}

bool DisplayVerdict::isAboutTheDisplay(Reading r) { return r == R::playing || r == R::stalled; }

DisplayVerdict::Reading DisplayVerdict::read(bool placed, bool visible, bool hasVideo, int frameDelta,
                                             double timeDelta) {
    if (placed && visible && hasVideo) return timeDelta > 0.4 || frameDelta >= 1 ? R::playing : R::stalled;
    if (!placed) return R::notPlaced;
    if (visible) return R::noVideo;
    return R::occluded;
}

std::string DisplayVerdict::conclude(Reading subject, Reading control, std::optional<Reading> decoy) {
    if (!isAboutTheDisplay(subject)) return "NOT MEASURED (subject leg: " + rawValue(subject) + ")";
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
    return "MEASURED: whether macOS and these services will play protected content in a window on a "
           "NON-BUILT-IN display, using " +
           name +
           ". NOT MEASURED by this run: whether a "
           "specific USB-C-to-HDMI cable and a specific television negotiate HDCP, which adds a "
           "protocol converter and a different sink. A pass here says the design is not dead; it does "
           "not say a given cable works.";
}

std::vector<std::string> DisplayVerdict::selftest() {
    std::vector<std::string> failures;
    auto expect = [&](const std::string& name, const std::string& verdict, const std::string& wanted) {
        if (verdict.find(wanted) == std::string::npos)
            failures.push_back(name + ": got \"" + verdict + "\", wanted it to contain \"" + wanted + "\"");
    };
    const std::optional<Reading> none;
    struct Matrix {
        const char* name;
        Reading subject, control;
        std::optional<Reading> decoy;
        const char* wanted;
    };
    const Matrix matrix[] = {
        {"matrix, everything plays", R::playing, R::playing, R::playing, "SURVIVES"},
        {"matrix, the real refusal", R::stalled, R::playing, R::playing, "REFUSES ON THE EXTERNAL DISPLAY (DRM-free"},
        {"matrix, DRM-free also stalled", R::stalled, R::playing, R::stalled, "NOT MEASURED"},
        {"matrix, control never played", R::stalled, R::stalled, R::playing, "NOT MEASURED"},
        {"matrix, control was occluded", R::stalled, R::occluded, R::playing, "NOT MEASURED"},
        {"matrix, subject was occluded", R::occluded, R::playing, R::playing, "NOT MEASURED"},
        {"matrix, no decoy ran", R::stalled, R::playing, none, "cause unseparated"},
        {"matrix, a positive stands without a control", R::playing, R::notPlaced, R::playing, "SURVIVES"},
        {"matrix, a positive stands with no decoy either", R::playing, R::notPlaced, none, "SURVIVES"},
        {"matrix, a negative still needs its control", R::stalled, R::notPlaced, R::playing, "NOT MEASURED"},
    };
    for (const auto& m : matrix) expect(m.name, conclude(m.subject, m.control, m.decoy), m.wanted);

    auto row = [](const std::vector<LegRow>& legs, const std::string& channel) -> std::string {
        for (const auto& r : summarise(legs))
            if (r.channel == channel) return r.conclusion;
        return "(no row)";
    };
    struct Caller {
        const char* name;
        std::vector<LegRow> legs;
        const char* channel;
        const char* wanted;
    };
    const Caller callers[] = {
        {"caller, real refusal",
         {{"netflix", true, true, R::stalled}, {"netflix", false, true, R::playing}, {"youtube", true, false, R::playing}},
         "netflix",
         "REFUSES"},
        {"caller, decoy also stalled",
         {{"netflix", true, true, R::stalled}, {"netflix", false, true, R::playing}, {"youtube", true, false, R::stalled}},
         "netflix",
         "NOT MEASURED"},
        {"caller, no control leg",
         {{"netflix", true, true, R::stalled}, {"youtube", true, false, R::playing}},
         "netflix",
         "NOT MEASURED"},
        {"caller, everything plays",
         {{"netflix", true, true, R::playing}, {"netflix", false, true, R::playing}, {"youtube", true, false, R::playing}},
         "netflix",
         "SURVIVES"},
        {"caller, the decoy is not a subject",
         {{"youtube", true, false, R::playing}, {"youtube", false, false, R::playing}},
         "youtube",
         "NO PROTECTED CONTENT REACHED"},
    };
    for (const auto& c : callers) expect(c.name, row(c.legs, c.channel), c.wanted);

    auto trailer = summarise({{"disneyplus", true, false, R::playing}});
    if (!trailer.empty() && trailer.front().conclusion.find("SURVIVES") != std::string::npos)
        failures.emplace_back("caller: an unprotected trailer was read as protected playback surviving");
    if (summarise({{"netflix", true, true, R::stalled},
                   {"netflix", false, true, R::playing},
                   {"youtube", true, false, R::playing}})
            .size() != 2)
        failures.emplace_back("caller: a channel vanished from the summary");
    if (scope("DELL U2723QE").find("DELL U2723QE") == std::string::npos)
        failures.emplace_back("scope: does not name the display it measured");
    return failures;
}

}  // namespace orlen
