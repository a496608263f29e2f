#pragma once
// This computer's IPv4 address on the local network, the one rule for the
// pairing link and the speakers: an interface that is up, not the loopback
// interface ("lo"), an IPv4 address that is neither loopback nor link-local
// (169.254.x.x); wired and wireless interfaces ("en", "eth", "wl" names) before
// any other, otherwise the first in the system's order. IPv6 never.
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct LanAddress {
    struct Candidate {
        std::string interface;
        bool v4 = true;
        unsigned char bytes[4] = {0, 0, 0, 0};
        bool up = true;
    };
    static std::optional<std::string> choose(const std::vector<Candidate>& candidates);
    // The choice over the interfaces that are up now.
    static std::optional<std::string> current();
    // `url` as a device on the local network can fetch it: a loopback host
    // becomes current()'s address; none without one. The composition root
    // hands this reading to what sends addresses to speakers.
    static std::optional<std::string> reachableNow(const std::string& url);
};

}  // namespace orlen
