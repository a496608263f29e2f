#pragma once
// This computer's IPv4 address on the local network, as a pairing link names
// it: an interface that is up, IPv4, neither loopback nor link-local
// (169.254.x.x), wired and wireless interfaces ("en", "eth", "wl" names) before
// any other, otherwise in the system's order.
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct LanAddress {
    struct Candidate {
        std::string interface;
        bool v4 = true;
        unsigned char bytes[4] = {0, 0, 0, 0};
    };
    static std::optional<std::string> choose(const std::vector<Candidate>& candidates);
    // The choice over the interfaces that are up now.
    static std::optional<std::string> current();
};

}  // namespace orlen
