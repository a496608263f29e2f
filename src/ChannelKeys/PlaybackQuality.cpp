/*
 * Judges playback from the differences between two samples, so the cumulative counters and the
 * clock may start anywhere. Pairs that cannot be compared are turned away first; after that the
 * film's progress decides which of the motion checks apply.
 */
#include "ChannelKeys/PlaybackQuality.hpp"

#include <cmath>
#include <cstdio>

namespace orlen {

namespace {
std::string printed(const char* format, double a, double b = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}
}  // namespace

std::optional<PlaybackQuality::Reading> PlaybackQuality::read(const Sample& a, const Sample& b,
                                                              std::int64_t screenPixelHeight) {
    const double dt = b.wallTime - a.wallTime;
    // Written as a negated comparison so that a NaN time difference is refused too.
    if (!(dt >= minimumWindow) || a.paused || b.paused || b.totalFrames < a.totalFrames ||
        b.droppedFrames < a.droppedFrames)
        return std::nullopt;
    const std::int64_t frames = b.totalFrames - a.totalFrames;
    const std::int64_t dropped = b.droppedFrames - a.droppedFrames;

    Reading r;
    r.droppedShare = frames >= 1 ? double(dropped) / double(frames) : 0;
    r.framesPerSecond = double(frames) / dt;
    const double rate = b.rate > 0 ? b.rate : 1;
    const double moved = b.mediaTime - a.mediaTime;
    // At rate 2, a film that moved 15 s in 10 s gives 15 / (10 * 2) = 0.75, which counts as
    // stalling.
    const double ratio = moved / (dt * rate);
    const bool jumped = ratio > jumpAbove || ratio < jumpBelow;
    if (!jumped) r.progress = ratio;

    if (frames >= 1 && r.droppedShare > choppyAbove)
        r.problems.push_back(printed("choppy: %.1f%% of frames dropped", r.droppedShare * 100));
    // A jump says nothing about smooth motion, so it skips these three checks, of which at most
    // one reports. Choppiness and resolution are still judged.
    if (!jumped) {
        if (ratio < stallBelow)
            r.problems.push_back(printed("stalling: the film moved %.0f s in %.0f s", moved, dt));
        else if (frames > 0 && r.framesPerSecond < lowRateBelow)
            r.problems.push_back(printed("low frame rate: %.0f frames a second", r.framesPerSecond));
        else if (frames == 0)
            r.problems.push_back("no frame counts from this page, so smoothness is not measured");
    }
    const std::int64_t h = b.videoHeight;
    // A 720-line video is reported only when the screen has at least 1080 lines.
    if (h > 0) {
        if (h <= lowResolutionAtMost)
            r.problems.push_back("low resolution: " + std::to_string(h) + "p");
        else if (h < fullHeight && screenPixelHeight >= fullHeight)
            r.problems.push_back("below 1080p: " + std::to_string(h) + "p on a " + std::to_string(screenPixelHeight) +
                                 "-pixel-tall screen");
    }
    return r;
}

}  // namespace orlen
