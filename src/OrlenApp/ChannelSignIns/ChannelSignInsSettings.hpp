#pragma once
// The preferences of the channel sign-ins (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct ChannelSignInsSettings {
    // The stream logins' section is shown in the Sign-ins pane (only true counts).
    static constexpr Setting<bool> streamLoginsVisible{"orlen.streamLogins.visible", false};
    // The user's answer to locking sent sign-ins with a code; none until asked.
    static constexpr Setting<bool> lockWithCode{"orlen.signins.lockWithCode", false};
    // A code shown to the user could not be stored in the keyring.
    static constexpr Setting<bool> codeRefused{"orlen.signins.codeRefused", false};
    // The last send and fetch: "<ISO 8601>|<channel count>" (ChannelCloudSync::record).
    static constexpr Setting<std::string> lastPush{"orlen.signins.lastPush", ""};
    static constexpr Setting<std::string> lastPull{"orlen.signins.lastPull", ""};
};

}  // namespace orlen
