/*
 * Gathers the folders channel pages use and builds their shared objects from them. What
 * standardPlaces returns goes in as the constructor's `places`, which passes each folder to the
 * object that needs it.
 */
#include "Channels/ChannelObjects.hpp"

#include "Channels/ResourceFolder.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

ChannelObjects::Places ChannelObjects::standardPlaces(Defaults& defaults, bool verifyStores,
                                                     const std::filesystem::path& support, std::shared_ptr<Clock> clock) {
    // The session layout keeps a reference to `defaults`, so the preferences must outlive it.
    return {ResourceFolder::rules(), Environment::cacheHome() / kBundleIdentifier / "ContentFilters",
            ChannelSessions::standardLayout(defaults, verifyStores, support), support, std::move(clock)};
}

// `places.support` is read twice, so it is copied while the session layout is moved.
ChannelObjects::ChannelObjects(Defaults& defaults, ChannelPresence::Verification verification, Places places,
                               PlaybackRate::Painter painter, unsigned startPageTimeout)
    : shortcuts(defaults),
      presence(defaults, verification, ChannelPresence::LiveSetup{places.support / ChannelPresence::eventLogName, places.clock}),
      rate(std::move(painter)),
      blocker(places.rules, places.filters),
      sessions(std::move(places.sessions)),
      startPageTimeout(startPageTimeout),
      support(places.support) {}

}  // namespace orlen
