#pragma once
// Whether live work holds an update's install: a film playing on the
// television (a fresh watch probe said so) or the remote used lately. Pure:
// the live-work store gathers the readings under its own lock and asks here.
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct LiveWorkPolicy {
    // A "film is playing" reading counts while its probe is at most this old (s).
    static constexpr double watchingFreshFor = 15;
    // A remote command counts as recent use while it is at most this old (s).
    static constexpr double remoteRecentFor = 600;

    // The reason to hold, or none. `watchingAgo` is the age of the last watch
    // probe and `remoteAgo` that of the last remote command, in seconds (none:
    // never). Both bounds are inclusive; a negative age (a clock that ran
    // backwards) or one that is not a number is never live work.
    static std::optional<std::string> holdReason(bool watching, std::optional<double> watchingAgo,
                                                 std::optional<double> remoteAgo);
};

}  // namespace orlen
