#pragma once
// The preferences of the sign-in copies' provenance (standard domain). Read
// and written through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct SignInSyncSettings {
    // Where each channel's sign-in came from: channel id to an account, "file" or "conflicting".
    static constexpr Setting<SettingObject> provenance{"orlen.signins.provenance"};
    // When each channel's sign-in was applied: channel id to seconds since 1970.
    static constexpr Setting<SettingObject> provenanceAt{"orlen.signins.provenance.at"};
    // The first account the marks from a file were given to (set once).
    static constexpr Setting<std::string> firstAccount{"orlen.signins.provenance.firstAccount", ""};
};

}  // namespace orlen
