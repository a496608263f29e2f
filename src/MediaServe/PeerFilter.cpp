/*
 * Normalizes peer addresses and tests them against fixed private ranges and the machine's
 * interface prefixes. IPv4 and IPv6 share one 16-byte form, told apart by a flag that must be
 * checked before the bytes are read.
 */
#include "MediaServe/PeerFilter.hpp"

#include <algorithm>

namespace orlen {

PeerFilter::Address PeerFilter::v4(std::array<std::uint8_t, 4> b) {
    Address a;
    std::copy(b.begin(), b.end(), a.bytes.begin());
    return a;
}

PeerFilter::Address PeerFilter::v6(const std::array<std::uint8_t, 16>& b) {
    static constexpr std::uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(mapped, mapped + 12, b.begin())) return v4({b[12], b[13], b[14], b[15]});
    Address a;
    a.v6 = true;
    a.bytes = b;
    return a;
}

bool PeerFilter::isPrivateOrLocal(const Address& a) {
    const auto& b = a.bytes;
    if (!a.v6) {
        // The mask keeps the second byte's upper half: 172.31 gives 16 and passes, 172.32 gives 32
        // and does not.
        return b[0] == 127 || b[0] == 10 || (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168) ||
               (b[0] == 169 && b[1] == 254);
    }
    static constexpr std::array<std::uint8_t, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (b == loopback) return true;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return true;  // fe80::/10
    return (b[0] & 0xfe) == 0xfc;                             // fc00::/7
}

bool PeerFilter::isOnLink(const Address& a, const std::vector<NetworkInterfaces::Prefix>& prefixes) {
    for (const auto& p : prefixes) {
        if (p.v6 != a.v6) continue;
        // Limits the length to the family's width, which keeps the byte index inside the array.
        unsigned bits = std::min<unsigned>(p.length, a.v6 ? 128 : 32);
        // A host route (/32, /128) names one address, not a network.
        if (bits == 0 || bits == (a.v6 ? 128u : 32u)) continue;
        bool same = true;
        for (unsigned i = 0; i < bits && same; ++i) {
            // Bits count from the top of each byte: the last bit of a /20, i = 19, is byte 2, bit
            // 4.
            unsigned byte = i / 8, bit = 7 - i % 8;
            same = ((a.bytes[byte] >> bit) & 1) == ((p.address[byte] >> bit) & 1);
        }
        if (same) return true;
    }
    return false;
}

}  // namespace orlen
