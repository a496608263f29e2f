/*
 * Forwards the consent questions to LocalNetworkFlag and the consent write to SupportSettings, and
 * keeps no state itself; only asked() adds a case, where a test instance counts as asked without
 * counting as answered.
 */
#include "Mesh/OrlenLocalNetwork.hpp"

#include "Platform/Defaults.hpp"
#include "Support/LocalNetworkFlag.hpp"
#include "Support/SupportSettings.hpp"

namespace orlen {

bool OrlenLocalNetwork::answered(const Defaults& defaults) { return LocalNetworkFlag::answered(defaults); }

bool OrlenLocalNetwork::asked(const Defaults& defaults, bool testInstance) {
    return answered(defaults) || testInstance;
}

void OrlenLocalNetwork::adoptEarlierInstall(Defaults& defaults) { LocalNetworkFlag::adoptEarlierInstall(defaults); }

void OrlenLocalNetwork::allow(Defaults& defaults) { SupportSettings::localNetworkAsked.write(defaults, true); }

}  // namespace orlen
