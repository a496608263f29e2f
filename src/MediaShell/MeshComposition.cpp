/*
 * Merges the own library, the swept peers and the names seen before into a reachable and an
 * unreachable list, comparing names by NFC form but handing them out as they were spelled.
 */
#include "MediaShell/MeshComposition.hpp"

#include <map>

#include "I18n/Normalization.hpp"

namespace orlen {

std::pair<std::vector<PeerLibrary>, std::vector<std::string>> MeshComposition::compose(
    const std::optional<PeerLibrary>& mine, const std::vector<PeerLibrary>& peers,
    const std::set<std::string>& everSeen) {
    std::vector<PeerLibrary> reachable;
    std::set<std::string> present;  // NFC names of the reachable libraries
    std::optional<std::string> own;
    if (mine) {
        own = unicode::nfc(mine->peer);
        reachable.push_back(*mine);
        present.insert(*own);
    }
    for (const auto& library : peers) {
        std::string name = unicode::nfc(library.peer);
        // Only a peer named like the own library is dropped; two peers sharing a name both stay
        // listed. Without `mine` no peer is dropped.
        if (own && name == *own) continue;
        reachable.push_back(library);
        present.insert(std::move(name));
    }
    // By NFC form, which orders by code point and merges equivalent spellings.
    std::map<std::string, std::string> absent;
    for (const auto& name : everSeen) {
        std::string key = unicode::nfc(name);
        // `emplace` keeps the first spelling in the set's order when two names share an NFC form,
        // so one absent library is listed once.
        if (!present.contains(key)) absent.emplace(std::move(key), name);
    }
    std::vector<std::string> unreachable;
    unreachable.reserve(absent.size());
    for (auto& [key, name] : absent) unreachable.push_back(std::move(name));
    return {std::move(reachable), std::move(unreachable)};
}

MeshComposition::Result MeshComposition::names(
    const std::pair<std::vector<PeerLibrary>, std::vector<std::string>>& composed) {
    Result r;
    for (const auto& l : composed.first) r.reachable.push_back(l.peer);
    r.unreachable = composed.second;
    return r;
}

}  // namespace orlen
