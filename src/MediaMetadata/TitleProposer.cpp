#include "MediaMetadata/TitleProposer.hpp"

namespace orlen {

bool BlockingModel::validTimeout(double seconds) {
    // The doubles in [-2^63, 2^63) convert to a signed 64-bit integer.
    return std::isfinite(seconds) && seconds >= -9223372036854775808.0 && seconds < 9223372036854775808.0;
}

std::string BlockingModel::timedOutText(double seconds) {
    return "timed out after " + std::to_string(static_cast<std::int64_t>(std::trunc(seconds))) + " s";
}

}  // namespace orlen
