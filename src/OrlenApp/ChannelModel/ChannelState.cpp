#include "ChannelModel/ChannelState.hpp"

namespace orlen {

bool ChannelState::startsOnChannels(const EnvMap& environment, const std::optional<std::string>& preference) {
    auto it = environment.find("ORLEN_VERIFY_SURFACE");
    if (it != environment.end()) return it->second == "channels";
    return !preference || *preference == "channels";
}

ChannelState::ChannelState(const EnvMap& environment, Defaults& defaults) {
    showingChannels.set(startsOnChannels(environment, defaults.string("orlen.defaultSurface")));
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
