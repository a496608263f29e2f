#pragma once
// The preferences the player owns (standard domain). Read and written through
// these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct QuickPlayerSettings {
    // The sound output by its device name; "auto" is the system's choice.
    static constexpr Setting<std::string> audioDevice{"orlen.audioDevice", "auto"};
};

}  // namespace orlen
