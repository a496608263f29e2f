#pragma once
// The preferences the remote host owns (standard domain). Read and written
// through these handles only; see Core/Setting.hpp.
#include <cstdint>
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct RemoteHostSettings {
    // The household's revocation generation this computer last answered.
    static constexpr Setting<std::int64_t> revocationsAcknowledged{"orlen.accountPairing.revocationsAcknowledged", 0};
    // The relay's "https://host[:port]"; no relay without it.
    static constexpr Setting<std::string> relayBase{"orlen.remote.relayBase", ""};
    // One certificate authority (PEM file) trusted for the relay beside the system's.
    static constexpr Setting<std::string> relayCAFile{"orlen.remote.relayCAFile", ""};
};

}  // namespace orlen
