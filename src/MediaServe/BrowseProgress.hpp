#pragma once
// When a browse for household libraries has its answers: the daemon has said
// it holds all it knows for now, and every announcement it gave has been
// resolved (or has failed, or was withdrawn before it resolved). A browse
// waits for that, up to its window; one that is still resolving a peer that
// answers late keeps waiting for it.
#include <set>
#include <string>
#include <tuple>

namespace orlen {

class BrowseProgress {
public:
    // One announcement: a name on an interface and protocol (each is resolved apart).
    struct Announcement {
        std::string name;
        int interface = 0;
        int protocol = 0;
        auto operator<=>(const Announcement&) const = default;
    };

    void announced(const Announcement& a) { pending_.insert(a); }
    // Resolved or failed: a resolver's first answer counts, a later one changes nothing.
    void answered(const Announcement& a) { pending_.erase(a); }
    void withdrawn(const Announcement& a) { pending_.erase(a); }
    void allForNow() { allForNow_ = true; }

    bool complete() const { return allForNow_ && pending_.empty(); }

private:
    std::set<Announcement> pending_;
    bool allForNow_ = false;
};

}  // namespace orlen
