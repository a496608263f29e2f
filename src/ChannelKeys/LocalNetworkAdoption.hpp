#pragma once
// Whether an earlier install already served on the home network, so that the
// local-network question counts as answered: the stored answer stands; else a
// remembered library-server or remote-control port above 1024 shows that the
// computer served before. 1024 and below (privileged, 0 for "any" or junk)
// proves nothing. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct LocalNetworkAdoption {
    // True when the flag is to be set now (it is not set and a port proves it).
    static bool adopts(bool asked, std::optional<std::int64_t> meshPort, std::optional<std::int64_t> remotePort);

    // The four lines of the rule's checks, each "PASS " or "FAIL " and its
    // kind ("CONTROL " or "DECOY ") and sentence, in order.
    static std::vector<std::string> checks();
};

}  // namespace orlen
