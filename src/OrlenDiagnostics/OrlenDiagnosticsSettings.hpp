#pragma once
// The preferences of the feedback and diagnostics client (the store it is
// given). Read and written through these handles only; see Core/Setting.hpp.
#include "Core/Setting.hpp"

namespace orlen {

struct OrlenDiagnosticsSettings {
    // When feedback was last sent, seconds since 1970, and the idea prompt's
    // dismissals since (IdeaNudge).
    static constexpr Setting<double> nudgeLastSubmitAt{"marivone.fbnudge.lastSubmitAt", 0};
    static constexpr Setting<double> nudgeDismissals{"marivone.fbnudge.dismissals", 0};
    // The last good rewards reply per app key, as its JSON text (FeedbackRewards::decode reads it).
    static constexpr SettingFamily<std::string> rewardsReply{"marivone.fb.rewards.", ""};
};

}  // namespace orlen
