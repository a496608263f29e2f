#pragma once
// The preferences the account kit owns (the domain of the store it is given).
// Read and written through these handles only; see Core/Setting.hpp. The
// signed-in e-mail it publishes is orlen::PlatformSettings::accountEmail,
// below the feedback form that reads it.
#include <string>

#include "Core/Setting.hpp"

namespace marivone {

struct MarivoneAccountSettings {
    // The account service's address chosen over the built-in one (empty: the built-in one).
    static constexpr orlen::Setting<std::string> hub{"marivone.account.hub", ""};
    // The user declined to move the session into the keyring; no handoff is
    // offered again until a session is stored there.
    static constexpr orlen::Setting<bool> keyringHandoffDeclined{"marivone.account.keyringHandoffDeclined", false};
    // The way the user last signed in (MarivoneSignInMethods::rawValue).
    static constexpr orlen::Setting<std::string> lastSignInMethod{"MarivoneLastSignInMethod", ""};
    // This computer's stand-by device id, made once where the system has no machine id.
    static constexpr orlen::Setting<std::string> deviceFallbackID{"QXDeviceFallbackID", ""};
    // The last device report the service accepted, per product: an object of
    // "stamp" (version, build, kind and name) and "at" (seconds since 1970).
    static constexpr orlen::SettingFamily<orlen::SettingObject> deviceReported{"marivone.device.reported."};
    // When a person check was last left undecided, per remembered person
    // (seconds since 1970; 0 or none: not held off).
    static constexpr orlen::SettingFamily<double> personHoldOff{"marivone.person.holdoff.", 0};
};

}  // namespace marivone
