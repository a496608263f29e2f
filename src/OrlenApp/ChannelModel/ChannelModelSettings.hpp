#pragma once
// The preferences the channel model owns (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct ChannelModelSettings {
    // What a launch opens to: "channels", or "library" (any other text is the library).
    static constexpr Setting<std::string> defaultSurface{"orlen.defaultSurface", "channels"};

    // Home's order: channel ids (ChannelPresence::order; text items only count).
    static constexpr Setting<SettingList> channelOrder{"orlen.channel.order"};
    // The channels the user hid, sorted ids.
    static constexpr Setting<SettingList> channelHidden{"orlen.channel.hidden"};
    // The channels drawn under their hub, sorted ids; none stored: every
    // channel that has a parent.
    static constexpr Setting<SettingList> channelNested{"orlen.channel.nested"};
    // The channels hidden by default that the user showed, sorted ids.
    static constexpr Setting<SettingList> channelShownByHand{"orlen.channel.shownByHand"};
    // The signed-in state last read per channel: id to a flag.
    static constexpr Setting<SettingObject> signedInRemembered{"orlen.channel.signedin.remembered"};
    // The user's own signed-in marks: id to a flag (SignInOverrides).
    static constexpr Setting<SettingObject> signedInOverride{"orlen.channel.signedin.override"};
    // A stored value of signedInOverride that was no object, kept as it was before a mark replaced it.
    static constexpr Setting<SettingValue> signedInOverrideUnreadable{"orlen.channel.signedin.override.unreadable"};
    // The user's own sites: records of "id", "name", "url", "hex" and "parent" (CustomChannels).
    static constexpr Setting<SettingList> customChannels{"orlen.channel.custom"};
    // A stored value of customChannels that was no list, kept as it was before a write replaced it.
    static constexpr Setting<SettingValue> customChannelsUnreadable{"orlen.channel.custom.unreadable"};
    // The ad-and-tracker blocking switch per channel: id to a flag (ChannelBlocking).
    static constexpr Setting<SettingObject> channelBlocking{"orlen.channel.blocking"};
    // When each channel was opened: id to its last open times (ChannelUsage).
    static constexpr Setting<SettingObject> channelOpens{"orlen.channel.opens"};
};

}  // namespace orlen
