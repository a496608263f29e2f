#pragma once
// The preferences the sidebar owns (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct RailSettings {
    // The floating sidebar over a channel: "responsive" (ends where its rows
    // end) or "full".
    static constexpr Setting<std::string> sidebarHeight{"orlen.sidebarHeight", "responsive"};
    // How the channels under a hub are drawn (NestStyles::rawValue).
    static constexpr Setting<std::string> nestStyle{"orlen.nestStyle", "disclosure"};
};

}  // namespace orlen
