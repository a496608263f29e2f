#pragma once
// The preferences the update service owns (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include <cstdint>
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct UpdaterServiceSettings {
    // The update feed's origin over the build's own.
    static constexpr Setting<std::string> feedBase{"orlen.update.feedBase", ""};

    // In the updater's own store (`qxStore`):
    // the automatic check, download and install (each on while unset), and
    // the silent install while the application is in use (off while unset);
    static constexpr Setting<bool> autoCheck{"QXUpdateAutoCheck", true};
    static constexpr Setting<bool> autoDownload{"QXUpdateAutoDownload", true};
    static constexpr Setting<bool> autoInstall{"QXUpdateAutoInstall", true};
    static constexpr Setting<bool> silentWhenActive{"QXUpdateSilentWhenActive", false};
    // when the last check started, seconds since 1970;
    static constexpr Setting<double> lastCheck{"QXUpdateLastCheck", 0};
    // the version a hand-over to the swap helper was to install, until the
    // next launch settles it;
    static constexpr Setting<std::string> justUpdatedTo{"QXUpdateJustUpdatedTo", ""};
    // the version whose swaps failed and how many times in a row.
    static constexpr Setting<std::string> swapFailVersion{"QXUpdateSwapFailVersion", ""};
    static constexpr Setting<std::int64_t> swapFailCount{"QXUpdateSwapFailCount", 0};
};

}  // namespace orlen
