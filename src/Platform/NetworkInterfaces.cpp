#include "Platform/NetworkInterfaces.hpp"

#include <bit>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace orlen {

namespace {
unsigned maskLength(const std::uint8_t* bytes, std::size_t count) {
    unsigned bits = 0;
    for (std::size_t i = 0; i < count; ++i) bits += static_cast<unsigned>(std::popcount(bytes[i]));
    return bits;
}
}  // namespace

std::vector<NetworkInterfaces::Prefix> NetworkInterfaces::onLink() {
    std::vector<Prefix> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || !a->ifa_netmask || !(a->ifa_flags & IFF_UP)) continue;
        Prefix p;
        p.interface = a->ifa_name ? a->ifa_name : "";
        if (a->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            const auto* mask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask);
            std::memcpy(p.address.data(), &in->sin_addr, 4);
            p.length = maskLength(reinterpret_cast<const std::uint8_t*>(&mask->sin_addr), 4);
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            const auto* in = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            const auto* mask = reinterpret_cast<const sockaddr_in6*>(a->ifa_netmask);
            p.v6 = true;
            std::memcpy(p.address.data(), &in->sin6_addr, 16);
            p.length = maskLength(reinterpret_cast<const std::uint8_t*>(&mask->sin6_addr), 16);
        } else {
            continue;
        }
        out.push_back(std::move(p));
    }
    ::freeifaddrs(list);
    return out;
}

std::optional<std::vector<NetworkInterfaces::Address>> NetworkInterfaces::addresses() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::vector<Address> out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr) continue;
        const int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        Address entry;
        entry.interface = a->ifa_name ? a->ifa_name : "";
        entry.up = (a->ifa_flags & IFF_UP) != 0;
        entry.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        entry.v4 = family == AF_INET;
        char host[1025] = {};
        const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (::getnameinfo(a->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0) entry.text = host;
        entry.physical = isPhysical(entry.interface);
        out.push_back(std::move(entry));
    }
    ::freeifaddrs(list);
    return out;
}

bool NetworkInterfaces::isPhysical(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
    struct stat st {};
    return ::stat(("/sys/class/net/" + name + "/device").c_str(), &st) == 0;
}

std::string NetworkInterfaces::nameOf(int index) {
    char name[IF_NAMESIZE + 1] = {};
    if (index <= 0 || !::if_indextoname(static_cast<unsigned>(index), name)) return {};
    return name;
}

}  // namespace orlen
