#pragma once
// The preferences the channel pages own (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct ChannelsSettings {
    // A page's own full screen fills the screen the window is on, without
    // moving to a space of its own ("In the same space" in Settings).
    static constexpr Setting<bool> fullscreenSameSpace{"orlen.fullscreenSameSpace", true};
    // How many channel pages are kept ready: "light", "balanced" or "media"
    // (WarmPlan::storedLevel; any other text is balanced).
    static constexpr Setting<std::string> warmLevel{"orlen.warmLevel", "balanced"};
    // The level follows what the user is doing (anything but false is on).
    static constexpr Setting<bool> warmAuto{"orlen.warmAuto", true};
    // Minutes unused before the adapting level drops to light: 1, 5, 15 or 30.
    static constexpr Setting<int> warmAutoIdleMinutes{"orlen.warmAutoIdleMinutes", 5};
    // The pages' user agent, when the user set one (empty: the built-in one).
    static constexpr Setting<std::string> channelUserAgent{"orlen.channel.userAgent", ""};
    // The artwork lookup's scheme://host[:port] over the public one (empty: the public one).
    static constexpr Setting<std::string> artLookupURL{"orlen.channel.artLookupURL", ""};
};

}  // namespace orlen
