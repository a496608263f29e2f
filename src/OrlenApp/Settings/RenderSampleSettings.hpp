#pragma once
// What the settings render seeds in its verify suite (a store in memory) for
// the views to show in place of live readings (RenderSample asks them). Read
// and written through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct RenderSampleSettings {
    // The provider key state the Film matching and Watching panes show, by its
    // raw value (exact case; providerKeyState).
    static constexpr Setting<std::string> providerKeyState{"orlen.verify.providerKeyState", ""};
    // The Remote pane's sample of a control server that could not start.
    static constexpr Setting<bool> remoteFailure{"orlen.verify.remoteFailure", false};
};

}  // namespace orlen
