/*
 * Turns a given map of environment variables into the settings of a verification run, without
 * touching the process environment itself.
 */
#include "ChannelModel/ChannelModelVerify.hpp"

#include <algorithm>

#include "ChannelKeys/OrlenEnvPolicy.hpp"

namespace orlen {

ChannelModelVerify ChannelModelVerify::read(const EnvMap& environment) {
    ChannelModelVerify v;
    v.presence.showHubs = lookup(environment, showHubsVariable) == "1";
    // One name that starts with namePrefix is enough, whatever its value, even an empty one.
    v.presence.instance = std::any_of(environment.begin(), environment.end(),
                                      [](auto& e) { return e.first.rfind(namePrefix, 0) == 0; });
    v.surface = lookup(environment, surfaceVariable);
    v.verifyStores = OrlenEnvPolicy::usesVerifyJar(environment);
    return v;
}

}  // namespace orlen
