#pragma once
// The preferences the watching lists own (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include <cstdint>

#include "Core/Setting.hpp"

namespace orlen {

struct WatchingSettings {
    // How many entries "Recently watched" shows (below 1 reads as the default).
    static constexpr Setting<std::int64_t> recentCap{"orlen.recent.cap", 5};
    // Where "Get a free key" goes, over the provider's site (ShowsSettingsText::keyPageURL).
    static constexpr Setting<std::string> streamingAvailabilityKeyPage{"orlen.streamingavailability.keyPage", ""};
};

}  // namespace orlen
