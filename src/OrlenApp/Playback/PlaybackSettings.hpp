#pragma once
// The preferences playback owns (standard domain). Read and written through
// these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct PlaybackSettings {
    // A channel's profile is picked without asking (the preferred names first).
    static constexpr Setting<bool> profileAutoPick{"orlen.profile.autoPick", true};
    // The name a playback sweep's opening line gives the person signed in,
    // over the account's real name (SweepVerify::ownerName; verification runs only).
    static constexpr Setting<std::string> sweepOwnerName{"orlen.sweep.ownerName", ""};
};

}  // namespace orlen
