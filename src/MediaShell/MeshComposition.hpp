#pragma once
// Which libraries the library window lists as reachable and which known names
// as offline, at the end of a household sweep. Pure.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MediaServe/PeerLibrary.hpp"

namespace orlen {

struct MeshComposition {
    // The names of a composition, as compared in tests and logs.
    struct Result {
        std::vector<std::string> reachable;
        std::vector<std::string> unreachable;
        bool operator==(const Result&) const = default;
    };

    // Reachable: `mine` first, then `peers` in order without those named like
    // `mine` (canonically equal names count as one; case counts). Unreachable:
    // the names of `everSeen` that no reachable library carries, once each,
    // in code-point order of their NFC forms.
    static std::pair<std::vector<PeerLibrary>, std::vector<std::string>> compose(
        const std::optional<PeerLibrary>& mine, const std::vector<PeerLibrary>& peers,
        const std::set<std::string>& everSeen);

    static Result names(const std::pair<std::vector<PeerLibrary>, std::vector<std::string>>& composed);
};

}  // namespace orlen
