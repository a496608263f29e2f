#pragma once
// The preferences the channel model owns (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct ChannelModelSettings {
    // What a launch opens to: "channels", or "library" (any other text is the library).
    static constexpr Setting<std::string> defaultSurface{"orlen.defaultSurface", "channels"};
};

}  // namespace orlen
