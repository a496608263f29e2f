#pragma once
// How far the user got in one library item, and the rules for when a playback
// position is worth remembering, when an item counts as finished and where
// playback resumes. An item is named by its library (peer) and its id there.
#include <string>
#include <string_view>

namespace orlen {

struct PlaybackProgress {
    std::string key;  // ProgressPolicy::key(peer, itemID)
    std::string peer;
    std::string itemID;
    std::string title;
    std::string kind;  // as the item's library lists it, as first recorded
    double position = 0;  // seconds
    double duration = 0;  // seconds
    double updatedAt = 0;  // seconds since 1970-01-01 00:00 UTC
    bool finished = false;

    bool operator==(const PlaybackProgress&) const = default;

    // position / duration within [0, 1]; 0 without a usable duration.
    double fraction() const;
    bool inProgress() const { return !finished && fraction() > 0; }
    // duration - position, 0 when negative or not a number.
    double remaining() const;
    // "Watched", "Almost done", "12 min left", "2 hr left", "1 hr 5 min left".
    std::string remainingLabel() const;
};

struct ProgressPolicy {
    static constexpr double minimumSeconds = 15;
    static constexpr double minimumFraction = 0.01;
    static constexpr double finishedFraction = 0.95;

    // The peer name, U+0001, the item id (nothing escaped).
    static std::string key(std::string_view peer, std::string_view itemID);
    static bool isFinished(double position, double duration);
    static bool worthRecording(double position, double duration);
    // 0 for no record or a finished one; the position when it is at least
    // 15 s and short of the duration; else 0.
    static double resumePoint(const PlaybackProgress* record);
};

}  // namespace orlen
