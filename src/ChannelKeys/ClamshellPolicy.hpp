#pragma once
// The lid-closed setting's rules: when to offer it, when this application
// must put it back, whether putting it back needs a system change, and the
// reading of the setting from a power-management listing ("SleepDisabled"
// followed by its value). It owns the key of the flag that records that this
// application turned the setting on. Pure; callable from any thread.
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct ClamshellPolicy {
    static constexpr const char* orlenEnabledKey = "orlen.clamshell.enabledByOrlen";

    // A television attached, on battery and the setting not already on.
    static bool shouldOffer(bool televisionAttached, bool onBattery, bool alreadyAllowed);
    // The flag is set and the application quits, no television is attached or
    // the charge is at or below the floor. Never with the flag clear: a setting
    // made elsewhere is never touched.
    static bool mustRestore(bool orlenEnabled, bool televisionAttached, bool quitting, int batteryPercent, int floor);
    // Only both set need a system change; a flag over a setting already off
    // only clears the flag.
    static bool needsSystemChange(bool orlenEnabled, bool systemFlagOn);
    // The first line naming the setting (any letter case, a whole word)
    // decides: true exactly when the word after it is "1".
    static bool sleepDisabled(std::string_view listing);

    static std::vector<std::string> selftest();
};

}  // namespace orlen
