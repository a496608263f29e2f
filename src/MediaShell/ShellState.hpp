#pragma once
// The shell's observable model of the household library and its playback: the
// source the library shows, whether library playback runs, the search text, and
// the libraries of the household with their reachability. One instance lives in
// the application's state objects; the sidebar, the menus and the app-wide
// actions read and write it. Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MediaShell/LibraryViewModel.hpp"
#include "Platform/Published.hpp"

namespace orlen {

class ShellState : public Observable {
public:
    // One library source of the household as the views list it.
    struct PeerStatus {
        std::string name;
        bool reachable = false;
        int itemCount = 0;
        bool operator==(const PeerStatus&) const = default;
    };

    // The household's libraries as far as the shell needs them: every known
    // source in the view's order, and the names listed as cloud libraries
    // rather than household computers.
    struct Model {
        std::vector<PeerStatus> peerStatus;
        std::set<std::string> cloudPeerNames;
        // How many of the items the library lists now come from each source;
        // the library fills it as it lists.
        std::map<std::string, std::int64_t> visibleCounts;
        // The household computers' libraries, in `peerStatus` order.
        std::vector<PeerStatus> familyPeers() const;
        // The cloud libraries, in `peerStatus` order.
        std::vector<PeerStatus> cloudPeers() const;
        // The items the library lists now from `peer`; 0 for a source it lists none of.
        std::int64_t counts(const std::string& peer) const;
    };

    // The source whose items alone the library shows; none shows everyone's.
    Published<std::optional<std::string>> selectedPeer{this};
    // Library playback runs (false while paused).
    Published<bool> isPlaying{this, false};
    Published<std::string> search{this};
    // The kind of items the library lists.
    Published<LibraryViewModel::Mode> mode{this, LibraryViewModel::Mode::all};
    // This computer's name among the household's; may be empty.
    Published<std::string> myPeerName{this};
    // Changed only by the household's sweep, never announced by itself.
    Model model;
};

}  // namespace orlen
