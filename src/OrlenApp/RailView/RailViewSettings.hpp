#pragma once
// The preferences the sidebar's view owns (standard domain); the sidebar's
// mode and look are RailSettings. Read and written through these handles
// only; see Core/Setting.hpp.
#include "Core/Setting.hpp"

namespace orlen {

struct RailViewSettings {
    // The titles of the sections the user folded (text items only count).
    static constexpr Setting<SettingList> collapsed{"orlen.rail.collapsed"};
    // The hubs whose channels the user unfolded: channel ids.
    static constexpr Setting<SettingList> expandedParents{"orlen.rail.expandedParents"};
};

}  // namespace orlen
