#pragma once
// A shell state filled from libraries of the test's own, and the readings the
// pane tests make: items of a library, a fake music queue, labels' texts.
#include <optional>
#include <string>
#include <vector>

#include "LibraryFixture.hpp"
#include "MediaShell/ShellState.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::test {

inline MeshEntry entry(std::string id, std::string kind = "video", std::optional<std::string> series = {},
                       std::optional<int> episode = {}) {
    MeshEntry e;
    e.id = id;
    e.title = (series ? *series + " " : std::string("Title ")) + id;
    e.kind = std::move(kind);
    e.size = 100;
    e.series = std::move(series);
    if (e.series) e.season = 1;
    if (episode) e.episode = *episode;
    return e;
}

inline PeerLibrary library(std::string peer, std::vector<MeshEntry> entries) {
    return {peer, "http://127.0.0.1:9/" + peer, std::move(entries)};
}

// A progress record that makes `id` of `peer` in progress (Keep watching).
inline PlaybackProgress inProgress(const std::string& peer, const std::string& id) {
    return {ProgressPolicy::key(peer, id), peer, id, "Title " + id, "video", 600, 3600, 1, false};
}

// A music queue with albums and a current track, as the music library would
// hand the shell.
class FakeQueue : public MusicQueue {
public:
    std::vector<AlbumGroup> groups;
    std::optional<AlbumTrack> track;
    int nexts = 0;
    std::optional<std::string> firstAlbumPeer() const override {
        if (groups.empty()) return std::nullopt;
        return groups[0].peer();
    }
    std::optional<std::string> currentTrackID() const override {
        if (!track) return std::nullopt;
        return track->id();
    }
    std::optional<AlbumTrack> current() const override { return track; }
    const std::vector<AlbumGroup>& albumList() const override { return groups; }
    void next() override { ++nexts; }
    void previous() override {}
};

inline std::vector<std::string> texts(const std::vector<Gtk::Label*>& labels) {
    std::vector<std::string> out;
    for (auto* l : labels) out.push_back(l->get_text());
    return out;
}

inline std::string accessibleDescriptionMismatch(Gtk::Widget& w, const std::string& text) {
    return accessibleMismatch(w, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text);
}

// Runs the main loop until the state's coalesced `changed` has gone out.
inline bool settle(ShellState& state) {
    bool fired = false;
    auto c = state.changed.connect([&] { fired = true; });
    state.noteChange();
    bool ok = waitFor([&] { return fired; });
    c.disconnect();
    return ok && drainMainLoop();
}

}  // namespace orlen::test
