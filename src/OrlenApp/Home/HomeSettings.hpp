#pragma once
// The preferences Home owns (standard domain). Read and written through these
// handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct HomeSettings {
    // The mark's raw value ("v5-ember", "c1-white", "c3-teal"); absent or
    // unknown: the shipped one (OrlenMarkChoice::stored).
    static constexpr Setting<std::string> mark{"orlen.mark", ""};
    // The one-time move of "c1-white" to the shipped mark ran.
    static constexpr Setting<bool> markMigratedToV5{"orlen.mark.migratedToV5", false};
};

}  // namespace orlen
