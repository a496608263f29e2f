#pragma once
// Which peers the library server answers: this machine's own and private
// networks only (loopback, link-local, RFC 1918, fc00::/7) and the prefixes of
// this machine's interfaces. An IPv4-mapped IPv6 address counts as IPv4.
#include <array>
#include <cstdint>
#include <vector>

#include "Platform/NetworkInterfaces.hpp"

namespace orlen {

struct PeerFilter {
    struct Address {
        bool v6 = false;
        std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four
    };
    static Address v4(std::array<std::uint8_t, 4> b);
    static Address v6(const std::array<std::uint8_t, 16>& b);  // unmaps IPv4-mapped

    static bool isPrivateOrLocal(const Address& a);
    static bool isOnLink(const Address& a, const std::vector<NetworkInterfaces::Prefix>& prefixes);
    static bool accepts(const Address& a, const std::vector<NetworkInterfaces::Prefix>& prefixes) {
        return isPrivateOrLocal(a) || isOnLink(a, prefixes);
    }
};

}  // namespace orlen
