/*
 * Turns a position and a duration into a fraction, a label and the decisions to store, finish or
 * resume. The fraction and the two threshold tests share one check of the numbers, so a zero
 * duration never reaches a division. resumePoint relies on comparisons instead, which fail for NaN
 * and so give 0.
 */
#include "MediaLibrary/PlaybackProgress.hpp"

#include <cmath>

namespace orlen {

namespace {
bool usable(double position, double duration) {
    return duration > 0 && std::isfinite(position) && std::isfinite(duration);
}
}  // namespace

double PlaybackProgress::fraction() const {
    if (!usable(position, duration)) return 0;
    double f = position / duration;
    if (f < 0) return 0;
    return f > 1 ? 1 : f;
}

double PlaybackProgress::remaining() const {
    double r = duration - position;
    return r >= 0 ? r : 0;  // NaN fails the test too
}

std::string PlaybackProgress::remainingLabel() const {
    if (finished) return "Watched";
    // 3900 s left gives "1 hr 5 min left"; 30 s rounds up to 1 minute, 29 s down to 0 and "Almost
    // done".
    double minutes = std::round(remaining() / 60.0);  // halves away from zero
    // Only a record made outside the store can carry an endless duration.
    if (!std::isfinite(minutes) || minutes > 1e15) return "In progress";
    if (minutes < 1) return "Almost done";
    auto whole = static_cast<long long>(minutes);
    if (whole <= 59) return std::to_string(whole) + " min left";
    long long hours = whole / 60, rest = whole % 60;
    if (rest == 0) return std::to_string(hours) + " hr left";
    return std::to_string(hours) + " hr " + std::to_string(rest) + " min left";
}

std::string ProgressPolicy::key(std::string_view peer, std::string_view itemID) {
    std::string out;
    out.reserve(peer.size() + 1 + itemID.size());
    out.append(peer);
    // The separator keeps "ab" with "c" apart from "a" with "bc".
    out += '\x01';
    out.append(itemID);
    return out;
}

bool ProgressPolicy::isFinished(double position, double duration) {
    return usable(position, duration) && position / duration >= finishedFraction;
}

bool ProgressPolicy::worthRecording(double position, double duration) {
    if (!usable(position, duration) || !(position >= 0)) return false;
    double f = position / duration;
    // A 10 s clip is recorded from 9.5 s on, as finished, and a 7200 s film only from 72 s, the 1%
    // mark.
    return f >= finishedFraction || (position >= minimumSeconds && f >= minimumFraction);
}

double ProgressPolicy::resumePoint(const PlaybackProgress* record) {
    if (!record || record->finished) return 0;
    if (record->position >= minimumSeconds && record->position < record->duration) return record->position;
    return 0;
}

}  // namespace orlen
