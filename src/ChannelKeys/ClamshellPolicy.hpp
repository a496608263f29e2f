#pragma once
// The lid-closed setting's rules: when to offer it, when this application
// must put it back, whether putting it back needs a system change, and the
// reading of the setting from a power-management listing ("SleepDisabled"
// followed by its value). It owns the key of the flag that records that this
// application turned the setting on. Pure; callable from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct ClamshellPolicy {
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

    // One inhibitor as logind lists it ("what" is a colon-separated list).
    struct Holder {
        std::string what, who, mode;
        unsigned pid = 0;
    };
    // What the lid does already, apart from this application: another
    // process's block of "handle-lid-switch" names its holder ("another
    // program" when it gives no name); else a lid ignored while docked (or
    // always) says so; else nothing. `ownPid` is this process, whose own hold
    // is not a fact about the computer.
    static std::optional<std::string> factsLine(const std::vector<Holder>& holders, unsigned ownPid,
                                                std::string_view handleLidSwitch,
                                                std::string_view handleLidSwitchDocked);
    // What clamshell mode costs in battery: the live drain while a television
    // is driven on battery, else that it depends on the hardware.
    static std::string costSentence(bool televisionOn, bool onBattery, std::optional<double> percentPerHour);
};

}  // namespace orlen
