#pragma once
// The preferences the platform layer reads itself (standard domain). Read and
// written through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct PlatformSettings {
    // The program's look: "auto" (the desktop's), "light" or "dark"
    // (Appearance::lookFrom; any other text is auto).
    static constexpr Setting<std::string> appearance{"orlen.appearance", "auto"};
};

}  // namespace orlen
