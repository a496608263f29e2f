/*
 * Turns the readings of a film and of the remote into one reason to hold, the film first when both
 * apply.
 */
#include "ChannelKeys/LiveWorkPolicy.hpp"

namespace orlen {

namespace {
// 0 <= age <= limit; false for NaN.
bool within(const std::optional<double>& age, double limit) { return age && *age >= 0 && *age <= limit; }
}  // namespace

std::optional<std::string> LiveWorkPolicy::holdReason(bool watching, std::optional<double> watchingAgo,
                                                      std::optional<double> remoteAgo) {
    // A film last probed 16 seconds ago does not hold, but the remote is still asked.
    if (watching && within(watchingAgo, watchingFreshFor)) return "a film is playing";
    if (within(remoteAgo, remoteRecentFor))
        return "the remote was used " + std::to_string(static_cast<long long>(*remoteAgo / 60)) + " min ago";
    return std::nullopt;
}

}  // namespace orlen
