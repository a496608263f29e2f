#pragma once
// The preferences the player owns (standard domain). Read and written through
// these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct QuickPlayerSettings {
    // The sound output by its device name; "auto" is the system's choice.
    static constexpr Setting<std::string> audioDevice{"orlen.audioDevice", "auto"};
    // The players' volume, 0 to 100, as the last one left it.
    static constexpr Setting<double> volume{"orlen.quick.volume", 100};
};

}  // namespace orlen
