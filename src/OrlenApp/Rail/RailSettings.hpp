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
    // When the sidebar shows: "always", "home" or "autohide". None stored (or
    // another text) reads "always" when the earlier pinned flag is true, else
    // "home" (RailState::storedMode).
    static constexpr Setting<std::string> sidebarMode{"orlen.sidebarMode", "home"};
    // The earlier pinned flag, still written beside the mode.
    static constexpr Setting<bool> railPinned{"orlen.railPinned", false};
    // The closed sidebar: "hidden" or "strip" (an icon strip).
    static constexpr Setting<std::string> railClosedStyle{"orlen.railClosedStyle", "hidden"};
    // The sidebar peeks out while the remote steps channels.
    static constexpr Setting<bool> railPeekOnStep{"orlen.railPeekOnStep", true};
    // The order of the sidebar's sections, keys the user dragged
    // (RailSections::sectionOrder reads it, whatever its form).
    static constexpr Setting<SettingList> sectionOrder{"orlen.rail.sectionOrder"};
};

}  // namespace orlen
