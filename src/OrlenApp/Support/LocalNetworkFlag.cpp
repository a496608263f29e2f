#include "Support/LocalNetworkFlag.hpp"

#include "ChannelKeys/LocalNetworkAdoption.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

bool LocalNetworkFlag::answered(const Defaults& defaults) { return defaults.boolean(askedKey).value_or(false); }

void LocalNetworkFlag::adoptEarlierInstall(Defaults& defaults) {
    if (LocalNetworkAdoption::adopts(answered(defaults), defaults.integer(meshPortKey),
                                     defaults.integer(remotePortKey)))
        defaults.set(askedKey, true);
}

}  // namespace orlen
