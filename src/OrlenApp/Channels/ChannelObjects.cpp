#include "Channels/ChannelObjects.hpp"

#include "Channels/ResourceFolder.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

ChannelObjects::Places ChannelObjects::standardPlaces(Defaults& defaults, const EnvMap& environment) {
    return {ResourceFolder::rules(), Environment::cacheHome() / kBundleIdentifier / "ContentFilters",
            ChannelSessions::standardLayout(defaults, environment)};
}

ChannelObjects::ChannelObjects(Defaults& defaults, const EnvMap& environment, Places places,
                               PlaybackRate::Painter painter, unsigned startPageTimeout)
    : shortcuts(defaults),
      presence(defaults, environment),
      rate(std::move(painter)),
      blocker(places.rules, places.filters),
      sessions(std::move(places.sessions)),
      startPageTimeout(startPageTimeout) {}

}  // namespace orlen
