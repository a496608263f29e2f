#include "MediaShell/ShellState.hpp"

namespace orlen {

std::vector<ShellState::PeerStatus> ShellState::Model::familyPeers() const {
    std::vector<PeerStatus> out;
    for (const auto& p : peerStatus)
        if (!cloudPeerNames.contains(p.name)) out.push_back(p);
    return out;
}

std::vector<ShellState::PeerStatus> ShellState::Model::cloudPeers() const {
    std::vector<PeerStatus> out;
    for (const auto& p : peerStatus)
        if (cloudPeerNames.contains(p.name)) out.push_back(p);
    return out;
}

std::int64_t ShellState::Model::counts(const std::string& peer) const {
    auto it = visibleCounts.find(peer);
    return it == visibleCounts.end() ? 0 : it->second;
}

}  // namespace orlen
