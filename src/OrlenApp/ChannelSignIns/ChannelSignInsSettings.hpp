#pragma once
// The preferences of the channel sign-ins (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include "Core/Setting.hpp"

namespace orlen {

struct ChannelSignInsSettings {
    // The stream logins' section is shown in the Sign-ins pane (only true counts).
    static constexpr Setting<bool> streamLoginsVisible{"orlen.streamLogins.visible", false};
};

}  // namespace orlen
