/*
 * Builds the remote's two menu entries; each brings up the wizard window before it starts its flow
 * on the shared pairing object.
 */
#include "OrlenApp/SiriRemote/SiriRemoteCommands.hpp"

#include "ChannelKeys/RemoteSituation.hpp"
#include "OrlenApp/SiriRemote/SiriRemotePairing.hpp"

namespace orlen {

SiriRemoteCommands::SiriRemoteCommands(std::function<void()> presentWindow, SiriRemotePairing& pairing)
    : presentWindow_(std::move(presentWindow)), pairing_(pairing) {}

std::vector<SiriRemoteCommands::Item> SiriRemoteCommands::items() const {
    // The closures hold a copy of the callback and the pairing's address, so they may outlive this
    // object but not the pairing.
    auto present = presentWindow_;
    auto* pairing = &pairing_;
    return {
        Item{RemoteSituation::pairLabel(), "siriRemotePair",
             [present, pairing] {
                 if (present) present();
                 pairing->beginPair();
             }},
        Item{RemoteSituation::giveBackLabel(), "siriRemoteGiveBack",
             [present, pairing] {
                 if (present) present();
                 pairing->beginReturn();
             }},
    };
}

}  // namespace orlen
