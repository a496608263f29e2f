/*
 * Picks the IPv4 address under which other devices can reach this computer. The list of interface
 * prefixes becomes candidates, the choice is made over those, and the result replaces a loopback
 * host in a URL through SonosSoap.
 */
#include "RoomDevices/LanAddress.hpp"

#include "RoomDevices/SonosSoap.hpp"

#include "Platform/NetworkInterfaces.hpp"

namespace orlen {

namespace {
bool preferred(const std::string& name) {
    return name.starts_with("en") || name.starts_with("eth") || name.starts_with("wl");
}
bool usable(const LanAddress::Candidate& c) {
    if (!c.v4 || !c.up || c.interface == "lo") return false;
    if (c.bytes[0] == 127 || c.bytes[0] == 0) return false;
    return !(c.bytes[0] == 169 && c.bytes[1] == 254);
}
std::string dotted(const LanAddress::Candidate& c) {
    return std::to_string(c.bytes[0]) + "." + std::to_string(c.bytes[1]) + "." + std::to_string(c.bytes[2]) + "." +
           std::to_string(c.bytes[3]);
}
}  // namespace

std::optional<std::string> LanAddress::choose(const std::vector<Candidate>& candidates) {
    // Two passes, so list order decides only within a rank: with tun0 listed before eth0, eth0
    // still wins, and tun0 is taken only when no preferred name is usable.
    for (const Candidate& c : candidates)
        if (usable(c) && preferred(c.interface)) return dotted(c);
    for (const Candidate& c : candidates)
        if (usable(c)) return dotted(c);
    return std::nullopt;
}

std::optional<std::string> LanAddress::current() {
    std::vector<Candidate> list;
    for (const NetworkInterfaces::Prefix& p : NetworkInterfaces::onLink()) {
        Candidate c;
        c.interface = p.interface;
        c.v4 = !p.v6;
        // An IPv6 entry also gets four bytes here; usable() rejects it by v4 before reading them.
        for (int i = 0; i < 4; ++i) c.bytes[i] = p.address[i];
        list.push_back(c);
    }
    return choose(list);
}

std::optional<std::string> LanAddress::reachableNow(const std::string& url) {
    return SonosSoap::reachableURL(url, current());
}

}  // namespace orlen
