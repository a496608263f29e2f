/*
 * Tracks what is on screen: once open(), home(), showHistory() or showComingSoon() returns, at
 * most one of active channel, history and coming-soon page is set.
 */
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/ChannelModelSettings.hpp"

namespace orlen {

bool ChannelState::startsOnChannels(const std::optional<std::string>& forcedSurface,
                                    const std::optional<std::string>& preference) {
    // A forced surface wins outright: "library" gives false even when the preference says
    // "channels".
    if (forcedSurface) return *forcedSurface == "channels";
    return !preference || *preference == "channels";
}

ChannelState::ChannelState(const std::optional<std::string>& forcedSurface, Defaults& defaults) {
    showingChannels.set(startsOnChannels(forcedSurface, ChannelModelSettings::defaultSurface.stored(defaults)));
}

void ChannelState::open(const Channel& channel) {
    active = channel;
    showingChannels = true;
    showingHistory = false;
    showingComingSoon = false;
}

void ChannelState::home() {
    active = std::nullopt;
    showingHistory = false;
    showingComingSoon = false;
    // Posted, so listeners run after the caller has finished. The shared flag is tested before
    // `this` is touched, as the object may be gone by then.
    MainQueue::post([this, alive = alive_] {
        if (*alive) wentHome.emit();
    });
}

void ChannelState::cover(bool history, bool comingSoon) {
    active = std::nullopt;
    showingChannels = true;
    showingHistory = history;
    showingComingSoon = comingSoon;
}

void ChannelState::showHistory() { cover(true, false); }

void ChannelState::showComingSoon() { cover(false, true); }

}  // namespace orlen
