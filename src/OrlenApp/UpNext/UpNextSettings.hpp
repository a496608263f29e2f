#pragma once
// The preferences Up Next owns (standard domain). Read and written through
// these handles only; see Core/Setting.hpp.
#include "Core/Setting.hpp"

namespace orlen {

struct UpNextSettings {
    // A show watched to its end is followed without asking (anything but false is on).
    static constexpr Setting<bool> autoFollow{"orlen.upnext.autoFollow", true};
    // A search site's own address per site name, over its public one (ChannelSearch).
    static constexpr SettingFamily<std::string> searchSite{"orlen.upnext.searchSite.", ""};
};

}  // namespace orlen
