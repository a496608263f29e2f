#pragma once
// The preferences of the feedback and diagnostics client (the store it is
// given). Read and written through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct OrlenDiagnosticsSettings {
    // When feedback was last sent, seconds since 1970, and the idea prompt's
    // dismissals since (IdeaNudge).
    static constexpr Setting<double> nudgeLastSubmitAt{"marivone.fbnudge.lastSubmitAt", 0};
    static constexpr Setting<double> nudgeDismissals{"marivone.fbnudge.dismissals", 0};
    // The last good rewards reply per app key, as its JSON text (FeedbackRewards::decode reads it).
    static constexpr SettingFamily<std::string> rewardsReply{"marivone.fb.rewards.", ""};
    // The contact address the person last gave, kept both in the store the
    // client is handed and in the key-value store shared with the other
    // copies (the shared one wins while it is valid).
    static constexpr Setting<std::string> contactEmail{"feedback.contact.email", ""};
    // Where other programs publish the signed-in e-mail, after the account
    // kit's own (PlatformSettings::accountEmail); read only.
    static constexpr Setting<std::string> accountEmailCamel{"marivoneAccountEmail", ""};
    static constexpr Setting<std::string> accountEmailDotted{"account.email", ""};
    static constexpr Setting<std::string> signedInEmail{"signedInEmail", ""};
};

}  // namespace orlen
