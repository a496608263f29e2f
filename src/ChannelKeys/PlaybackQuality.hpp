#pragma once
// The smoothness verdict over two readings of a playing video taken a few
// seconds apart: frames a second, the share of dropped frames, whether the
// film kept up with the clock, and the problems in plain words (choppy,
// stalling, low frame rate, no frame counters, low resolution). Pure: the
// playback log takes the readings from the page and writes the verdict.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct PlaybackQuality {
    // One reading of the video element.
    struct Sample {
        double mediaTime = 0;            // position in the film, seconds
        std::int64_t totalFrames = 0;    // cumulative presented frames
        std::int64_t droppedFrames = 0;  // cumulative dropped frames
        double wallTime = 0;             // the clock at the reading, seconds (any origin)
        bool paused = false;
        std::int64_t videoHeight = 0;    // 0 or less: the page cannot tell
        double rate = 1;                 // 0 or less is taken as 1
        bool operator==(const Sample&) const = default;
    };

    // The verdict for one window.
    struct Reading {
        double framesPerSecond = 0;
        double droppedShare = 0;          // 0..1; 0 without presented frames
        std::optional<double> progress;   // film seconds per second over the rate; none: a jump
        std::vector<std::string> problems;
        bool operator==(const Reading&) const = default;
    };

    static constexpr double minimumWindow = 5;      // seconds between the readings
    static constexpr double choppyAbove = 0.02;     // dropped share
    static constexpr double stallBelow = 0.85;      // progress ratio
    static constexpr double lowRateBelow = 20;      // frames a second
    static constexpr double jumpAbove = 1.5;
    static constexpr double jumpBelow = -0.05;
    static constexpr std::int64_t lowResolutionAtMost = 719;
    static constexpr std::int64_t fullHeight = 1080;

    // None when the pair cannot be compared: less than 5 s apart, either
    // paused, or counters that went back (a new video between the readings).
    static std::optional<Reading> read(const Sample& from, const Sample& to, std::int64_t screenPixelHeight);
};

}  // namespace orlen
