#pragma once
// The preferences playback owns (standard domain). Read and written through
// these handles only; see Core/Setting.hpp.
#include "Core/Setting.hpp"

namespace orlen {

struct PlaybackSettings {
    // A channel's profile is picked without asking (the preferred names first).
    static constexpr Setting<bool> profileAutoPick{"orlen.profile.autoPick", true};
};

}  // namespace orlen
