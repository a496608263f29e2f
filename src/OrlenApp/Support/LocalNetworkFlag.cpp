/*
 * Reads the stored answer and, when LocalNetworkAdoption accepts that answer together with the two
 * stored ports, writes it as true. Nothing here writes false, so an answer already given is not
 * taken back.
 */
#include "Support/LocalNetworkFlag.hpp"

#include "ChannelKeys/LocalNetworkAdoption.hpp"
#include "Platform/Defaults.hpp"
#include "Support/SupportSettings.hpp"

namespace orlen {

bool LocalNetworkFlag::answered(const Defaults& defaults) { return SupportSettings::localNetworkAsked.read(defaults); }

void LocalNetworkFlag::adoptEarlierInstall(Defaults& defaults) {
    if (LocalNetworkAdoption::adopts(answered(defaults), SupportSettings::meshPort.stored(defaults),
                                     SupportSettings::remotePort.stored(defaults)))
        SupportSettings::localNetworkAsked.write(defaults, true);
}

}  // namespace orlen
