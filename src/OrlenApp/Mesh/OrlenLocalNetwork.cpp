#include "Mesh/OrlenLocalNetwork.hpp"

#include "Platform/Defaults.hpp"
#include "Support/LocalNetworkFlag.hpp"

namespace orlen {

bool OrlenLocalNetwork::answered(const Defaults& defaults) { return LocalNetworkFlag::answered(defaults); }

bool OrlenLocalNetwork::asked(const Defaults& defaults, bool testInstance) {
    return answered(defaults) || testInstance;
}

void OrlenLocalNetwork::adoptEarlierInstall(Defaults& defaults) { LocalNetworkFlag::adoptEarlierInstall(defaults); }

void OrlenLocalNetwork::allow(Defaults& defaults) { defaults.set(askedKey, true); }

}  // namespace orlen
