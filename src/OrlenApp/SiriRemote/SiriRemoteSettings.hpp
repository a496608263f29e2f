#pragma once
// The preferences of the Siri Remote (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct SiriRemoteSettings {
    // The remote steers Orlen (only true counts).
    static constexpr Setting<bool> enabled{"orlen.siriRemote.enabled", false};
    // The remote Orlen answers: its key, vendor and product ids, as text.
    static constexpr Setting<SettingList> enrolledDevice{"orlen.siriRemote.enrolledDevice"};
    // The remote was handed back to an Apple TV (only true counts).
    static constexpr Setting<bool> returnedToAppleTV{"orlen.siriRemote.returnedToAppleTV", false};
    // The command that opens the desktop's Bluetooth settings, when the user set one.
    static constexpr Setting<std::string> bluetoothSettingsCommand{"orlen.bluetooth.settingsCommand", ""};
};

}  // namespace orlen
