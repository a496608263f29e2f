#pragma once
// The preferences of the brand mark (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct OrlenMarkKitSettings {
    // The play colour by its raw value (OrlenPlayColor::rawValue).
    static constexpr Setting<std::string> playColor{"orlen.mark.play", "gold"};
};

}  // namespace orlen
