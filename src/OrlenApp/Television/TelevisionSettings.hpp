#pragma once
// The preferences television mode owns (standard domain); the big-screen
// choices its rules read are ChannelKeysSettings. Read and written through
// these handles only; see Core/Setting.hpp.
#include "Core/Setting.hpp"

namespace orlen {

struct TelevisionSettings {
    // The televisions saved with "Always", screen key to the name shown for it.
    static constexpr Setting<SettingObject> bigScreenSavedNames{"orlen.bigscreen.savedNames"};
    // The sound output television mode switched to and the one before it
    // ("switchedTo", "previous"), kept until the sound is switched back.
    static constexpr Setting<SettingObject> soundSwitch{"orlen.tv.soundSwitch"};
};

}  // namespace orlen
