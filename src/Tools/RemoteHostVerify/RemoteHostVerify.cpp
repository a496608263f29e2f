/*
 * Works in two steps: read takes the switches from the environment, and apply copies them into the
 * remote control's setup.
 */
#include "RemoteHostVerify/RemoteHostVerify.hpp"

#include "ChannelKeys/OrlenEnvPolicy.hpp"

namespace orlen {

RemoteHostVerify RemoteHostVerify::read(const EnvMap& environment) {
    RemoteHostVerify v;
    v.testInstance = OrlenEnvPolicy::isEphemeralInstance(environment);
    v.relay = lookup(environment, relayVariable) == std::optional<std::string>("1");
    // Needs testInstance from above; outside a test copy the path stays empty whatever the
    // variable says.
    if (v.testInstance) v.pairingLinkFile = lookup(environment, pairingLinkFileVariable).value_or("");
    return v;
}

void RemoteHostVerify::apply(RemoteControl::Environment& setup) const {
    setup.testInstance = testInstance;
    // Follows testInstance, with no switch of its own.
    setup.loopbackOnly = testInstance;
    setup.relayInTest = relay;
    setup.pairingLinkFile = pairingLinkFile;
}

}  // namespace orlen
