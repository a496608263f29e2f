#pragma once
// The stored answer to the local-network row ("orlen.localNetwork.asked")
// and the adoption of an earlier install's answer.

namespace orlen {

class Defaults;

struct LocalNetworkFlag {
    static bool answered(const Defaults& defaults);
    // Sets the flag when a remembered port shows an earlier install served.
    static void adoptEarlierInstall(Defaults& defaults);
};

}  // namespace orlen
