#include "Mesh/OrlenLocalNetwork.hpp"

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

bool OrlenLocalNetwork::answered(const Defaults& defaults) { return defaults.boolean(askedKey).value_or(false); }

bool OrlenLocalNetwork::asked(const Defaults& defaults, const EnvMap& environment) {
    return answered(defaults) || OrlenEnvPolicy::isEphemeralInstance(environment);
}

void OrlenLocalNetwork::adoptEarlierInstall(Defaults& defaults) {
    if (answered(defaults)) return;
    auto above = [&defaults](const char* key) { return defaults.integer(key).value_or(0) > 1024; };
    if (above("orlen.mesh.port") || above("orlen.remote.port")) defaults.set(askedKey, true);
}

void OrlenLocalNetwork::allow(Defaults& defaults) { defaults.set(askedKey, true); }

}  // namespace orlen
