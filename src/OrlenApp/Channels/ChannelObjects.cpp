#include "Channels/ChannelObjects.hpp"

#include "Channels/ResourceFolder.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

ChannelObjects::Places ChannelObjects::standardPlaces(Defaults& defaults, bool verifyStores) {
    return {ResourceFolder::rules(), Environment::cacheHome() / kBundleIdentifier / "ContentFilters",
            ChannelSessions::standardLayout(defaults, verifyStores)};
}

ChannelObjects::ChannelObjects(Defaults& defaults, ChannelPresence::Verification verification, Places places,
                               PlaybackRate::Painter painter, unsigned startPageTimeout)
    : shortcuts(defaults),
      presence(defaults, verification),
      rate(std::move(painter)),
      blocker(places.rules, places.filters),
      sessions(std::move(places.sessions)),
      startPageTimeout(startPageTimeout) {}

}  // namespace orlen
