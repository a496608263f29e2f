/*
 * Fills a fresh record from the environment map it is handed, two members by direct lookup and two
 * through OrlenEnvPolicy's tests.
 */
#include "ChannelModelVerify/ChannelModelVerify.hpp"

#include "ChannelKeys/OrlenEnvPolicy.hpp"

namespace orlen {

ChannelModelVerify ChannelModelVerify::read(const EnvMap& environment) {
    ChannelModelVerify v;
    v.presence.showHubs = lookup(environment, showHubsVariable) == "1";
    v.presence.instance = OrlenEnvPolicy::isVerificationRun(environment);
    v.surface = lookup(environment, surfaceVariable);
    v.verifyStores = OrlenEnvPolicy::usesVerifyJar(environment);
    return v;
}

}  // namespace orlen
