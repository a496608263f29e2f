/*
 * Decides from two remembered ports whether the question is already settled, and carries its own
 * table of example calls for that rule.
 */
#include "ChannelKeys/LocalNetworkAdoption.hpp"

namespace orlen {

bool LocalNetworkAdoption::adopts(bool asked, std::optional<std::int64_t> meshPort,
                                  std::optional<std::int64_t> remotePort) {
    if (asked) return false;
    // A missing port reads as 0 and fails. One port above the bound is enough, and the bound
    // itself does not count: 1025 adopts, 1024 does not.
    return meshPort.value_or(0) > 1024 || remotePort.value_or(0) > 1024;
}

std::vector<std::string> LocalNetworkAdoption::checks() {
    auto line = [](bool pass, const char* text) { return std::string(pass ? "PASS " : "FAIL ") + text; };
    return {
        line(!adopts(false, std::nullopt, std::nullopt),
             "CONTROL a new computer is shown the row first (no remembered port)"),
        line(adopts(false, 52671, std::nullopt), "CONTROL a computer whose mesh served before is not asked again"),
        line(adopts(false, std::nullopt, 1025), "CONTROL a computer whose remote listened before is not asked again"),
        line(!adopts(false, 1024, 0) && !adopts(false, -5, 443) && !adopts(false, std::nullopt, 1024),
             "DECOY a privileged or junk port is not an earlier install"),
    };
}

}  // namespace orlen
