/*
 * Finds the default router in two steps: the route table gives its gateway and interface, then the
 * neighbour table gives its hardware address. Marking and forgetting read the stored list through
 * homes(), change it and write the whole list back. Nothing is cached, so the tables and
 * preferences are read afresh on every call.
 */
#include "OrlenApp/Television/HomeNetwork.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "ChannelKeys/IdleQuitPolicy.hpp"
#include "Platform/Defaults.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"

namespace orlen {

HomeNetwork::HomeNetwork(Defaults& defaults, std::filesystem::path procRoot)
    : defaults_(defaults), procRoot_(std::move(procRoot)) {}

std::string HomeNetwork::readTable(const char* name) const {
    // The kernel's tables report a size of zero: read to the end.
    std::ifstream in(procRoot_ / "net" / name, std::ios::binary);
    // A table that cannot be opened reads as an empty one.
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> HomeNetwork::currentRouter() const {
    const auto route = IdleQuitPolicy::parseProcRoute(readTable("route"));
    if (!route) return std::nullopt;
    return IdleQuitPolicy::parseProcArp(readTable("arp"), route->gateway, route->interface);
}

std::vector<std::string> HomeNetwork::homes() const {
    std::vector<std::string> out;
    const auto stored = ChannelKeysSettings::homeNetworks.value(defaults_);
    if (!stored || !stored->is_array()) return out;
    for (const auto& entry : *stored) {
        if (!entry.is_string()) continue;
        if (auto mac = IdleQuitPolicy::normalizedMAC(entry.get<std::string>())) out.push_back(std::move(*mac));
    }
    return out;
}

bool HomeNetwork::markCurrentAsHome() {
    const auto router = currentRouter();
    if (!router) return false;
    auto list = homes();
    // Both sides are in normalised form, so plain string comparison finds a router already listed.
    // The list is written back either way, which also clears stored entries that homes() dropped.
    if (std::ranges::find(list, *router) == list.end()) list.push_back(*router);
    ChannelKeysSettings::homeNetworks.write(defaults_, list);
    return true;
}

void HomeNetwork::forgetCurrentHome() {
    const auto router = currentRouter();
    if (!router) return;
    auto list = homes();
    // Removes every copy, since homes() keeps duplicates.
    std::erase(list, *router);
    ChannelKeysSettings::homeNetworks.write(defaults_, list);
}

}  // namespace orlen
