#pragma once
// The preferences of the diagnostics (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include "Core/Setting.hpp"

namespace orlen {

struct DiagnosticsSettings {
    // Crash and hang reports are sent on their own (only true counts).
    static constexpr Setting<bool> autoReport{"orlen.diagnostics.autoReport", false};
};

}  // namespace orlen
