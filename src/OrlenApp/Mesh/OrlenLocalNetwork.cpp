#include "Mesh/OrlenLocalNetwork.hpp"

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Platform/Defaults.hpp"
#include "Support/LocalNetworkFlag.hpp"

namespace orlen {

bool OrlenLocalNetwork::answered(const Defaults& defaults) { return LocalNetworkFlag::answered(defaults); }

bool OrlenLocalNetwork::asked(const Defaults& defaults, const EnvMap& environment) {
    return answered(defaults) || OrlenEnvPolicy::isEphemeralInstance(environment);
}

void OrlenLocalNetwork::adoptEarlierInstall(Defaults& defaults) { LocalNetworkFlag::adoptEarlierInstall(defaults); }

void OrlenLocalNetwork::allow(Defaults& defaults) { defaults.set(askedKey, true); }

}  // namespace orlen
