#pragma once
// The preferences of the help and update surfaces (standard domain). Read and
// written through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct UpdateExperienceSettings {
    // The website and support address Help shows, over the build's (empty: the build's).
    static constexpr Setting<std::string> helpWebsite{"orlen.help.website", ""};
    static constexpr Setting<std::string> helpSupportEmail{"orlen.help.supportEmail", ""};
    // The version whose update card was last shown (QXUpdateExperience).
    static constexpr Setting<std::string> cardShownVersion{"qx.update.cardShownVersion", ""};
};

}  // namespace orlen
