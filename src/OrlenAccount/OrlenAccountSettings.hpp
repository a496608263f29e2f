#pragma once
// The preferences of the account's synced choices (standard domain). Read and
// written through these handles only; see Core/Setting.hpp.
#include <cstdint>

#include "Core/Setting.hpp"

namespace orlen {

struct OrlenAccountSettings {
    // When the play colour last changed here, milliseconds since 1970 (PlayColorSync).
    static constexpr Setting<std::int64_t> playColorUpdatedAt{"orlen.mark.play.updatedAt", 0};
};

}  // namespace orlen
