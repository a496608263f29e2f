#pragma once
// The preferences of the big-screen and power rules (standard domain), shared
// by the television code and the application frame. Read and written through
// these handles only; see Core/Setting.hpp.
#include <cstdint>
#include <string>

#include "ChannelKeys/BatteryGuardPolicy.hpp"
#include "ChannelKeys/IdleQuitPolicy.hpp"
#include "ChannelKeys/PointerMotion.hpp"
#include "Core/Setting.hpp"

namespace orlen {

struct ChannelKeysSettings {
    // The television's screen name, saved when television mode starts on it.
    static constexpr Setting<std::string> tvDisplayName{"orlen.tv.displayName", ""};
    // Television mode was on when the application quit (only true counts).
    static constexpr Setting<bool> tvOnAtQuit{"orlen.tv.onAtQuit", false};
    // What a television's arrival does: "offer", "move" or "off"
    // (BigScreenArrival::choiceFrom; any other text offers).
    static constexpr Setting<std::string> bigScreenOnArrival{"orlen.bigscreen.onArrival", "offer"};
    // The screens answered "Not This Screen" and those saved with "Always":
    // lists of screen keys (text items only count).
    static constexpr Setting<SettingList> bigScreenDeclined{"orlen.bigscreen.declined"};
    static constexpr Setting<SettingList> bigScreenAlways{"orlen.bigscreen.always"};
    // The sound follows the picture to the television (anything but false is on).
    static constexpr Setting<bool> tvSoundFollows{"orlen.tv.soundFollows", true};
    // This application turned the lid-closed sleep hold on, so it turns it off.
    static constexpr Setting<bool> clamshellEnabledByOrlen{"orlen.clamshell.enabledByOrlen", false};
    // On battery in television mode: warn at one charge and sleep at a lower
    // one (BatteryGuardPolicy::levels holds them apart and in range).
    static constexpr Setting<bool> batteryGuard{"orlen.tv.batteryGuard", true};
    static constexpr Setting<std::int64_t> batteryWarnAt{"orlen.tv.batteryWarnAt", BatteryGuardPolicy::defaultWarn};
    static constexpr Setting<std::int64_t> batterySleepAt{"orlen.tv.batterySleepAt", BatteryGuardPolicy::defaultFloor};
    // Unused minutes before the application quits, at home and away
    // (IdleQuitPolicy::minutes: a value not among its choices reads as the default).
    static constexpr Setting<int> autoQuitIdleMinutes{"orlen.autoQuitIdleMinutes", IdleQuitPolicy::defaultMinutes};
    static constexpr Setting<int> autoQuitIdleMinutesAway{"orlen.autoQuitIdleMinutesAway",
                                                          IdleQuitPolicy::defaultMinutes};
    // The look of the selected Home tile: "dim" or "enlarge" (GridFocus::stored).
    static constexpr Setting<std::string> homeSelectionStyle{"orlen.home.selectionStyle", "dim"};
    // The phone trackpad's pointer speed factor (PointerMotion::speed clamps
    // it and reads what is no positive number as the default).
    static constexpr Setting<double> pointerSpeed{"orlen.remote.pointerSpeed", PointerMotion::defaultSpeed};
    // The user's preferred profile names, in order (ProfilePicker).
    static constexpr Setting<SettingList> preferredProfiles{"orlen.profile.preferred"};
    // The networks counted as home for idle quit: router addresses (text items only count).
    static constexpr Setting<SettingList> homeNetworks{"orlen.home.networks"};
    // A channel's own start page, per channel id (ChannelStartHere).
    static constexpr SettingFamily<std::string> startHere{"orlen.startHere.", ""};
};

}  // namespace orlen
