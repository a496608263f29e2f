/*
 * Runs LocalNetworkFlag's own self-test and hands back its result unchanged.
 */
#include "Mesh/OrlenLocalNetwork.hpp"

#include "Support/LocalNetworkFlag.hpp"

namespace orlen {

int OrlenLocalNetwork::selftest() { return LocalNetworkFlag::selftest(); }

}  // namespace orlen
