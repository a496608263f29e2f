/*
 * Sorts lengths in seconds into coarse buckets by upper bounds tested in rising order. Each bound
 * is excluded, so a length of exactly 60 lands in under10Minutes in both functions.
 */
#include "OrlenDiagnostics/DiagVocabulary.hpp"

#include <cmath>

namespace orlen {

SessionLength SessionLength::bucket(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return unknown;
    const double s = *seconds;
    if (s < 60) return under1Minute;
    if (s < 600) return under10Minutes;
    if (s < 3600) return under1Hour;
    if (s < 21600) return under6Hours;
    return longer;
}

DurationBucket DurationBucket::of(double seconds) {
    if (!std::isfinite(seconds) || seconds < 10) return under10Seconds;
    if (seconds < 60) return under1Minute;
    if (seconds < 600) return under10Minutes;
    if (seconds < 3600) return under1Hour;
    return longer;
}

}  // namespace orlen
