#pragma once
// The preferences the update service owns (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct UpdaterServiceSettings {
    // The update feed's origin over the build's own.
    static constexpr Setting<std::string> feedBase{"orlen.update.feedBase", ""};
};

}  // namespace orlen
