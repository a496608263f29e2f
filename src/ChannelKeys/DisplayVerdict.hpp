#pragma once
// What the external-display measuring run saw, turned into verdicts a person
// can act on. A leg is one channel played in the main window on one screen;
// three kinds are compared: the subject (external screen, media keys reached),
// the control (the same channel on the built-in screen) and the decoy
// (external screen, no media keys: it separates a protection refusal from a
// window or display problem). Pure: every input comes in as an argument.
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct DisplayVerdict {
    enum class Reading { playing, stalled, noVideo, notPlaced, occluded };

    // "PLAYING", "STALLED", "NO VIDEO", "NOT PLACED", "OCCLUDED".
    static std::string rawValue(Reading reading);
    // Exactly one of the five texts above (case-sensitive), else none.
    static std::optional<Reading> reading(const std::string& rawValue);
    // True for a reading that says something about the display (playing or
    // stalled); the others mean the measurement never got that far.
    static bool isAboutTheDisplay(Reading reading);

    struct LegRow {
        std::string channel;
        bool external = false;
        bool drm = false;
        Reading reading = Reading::notPlaced;
    };
    struct Conclusion {
        std::string channel;
        std::string conclusion;
        bool operator==(const Conclusion&) const = default;
    };

    // Two page samples of one leg as a reading. `frameDelta` is the growth of
    // the decoded-frame count, `timeDelta` of the playback time (seconds).
    static Reading read(bool placed, bool visible, bool hasVideo, int frameDelta, double timeDelta);
    // The external protected leg against the same channel's built-in leg and
    // the external unprotected leg (none when no decoy ran).
    static std::string conclude(Reading subject, Reading control, std::optional<Reading> decoy);
    // One conclusion per channel, in the order each channel first occurs.
    static std::vector<Conclusion> summarise(const std::vector<LegRow>& legs);
    // What a run measures and what it does not, naming the display it used.
    static std::string scope(const std::string& externalDisplayName);
};

}  // namespace orlen
