#pragma once
// The preferences of the big-screen and power rules (standard domain), shared
// by the television code and the application frame. Read and written through
// these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct ChannelKeysSettings {
    // The television's screen name, saved when television mode starts on it.
    static constexpr Setting<std::string> tvDisplayName{"orlen.tv.displayName", ""};
    // Television mode was on when the application quit (only true counts).
    static constexpr Setting<bool> tvOnAtQuit{"orlen.tv.onAtQuit", false};
    // This application turned the lid-closed sleep hold on, so it turns it off.
    static constexpr Setting<bool> clamshellEnabledByOrlen{"orlen.clamshell.enabledByOrlen", false};
};

}  // namespace orlen
