#pragma once
// What a mesh coordinator in a benchmark or probe talks to: a shell that shows
// nothing, and no Dropbox, music, Now Playing or speakers.
#include "Mesh/MeshCoordinator.hpp"

namespace orlen::test {

struct QuietShell : MeshShell {
    void setMyPeerName(const std::string&) override {}
    void setAttentionCount(int) override {}
    void setSourceNote(const std::string&, const std::optional<std::string>&) override {}
    void applyMesh(std::vector<PeerLibrary>, std::vector<std::string>) override {}
    void setWatchState(std::map<std::string, PlaybackProgress>) override {}
    void setMarkHooks(ItemHook, ItemHook) override {}
};

struct NoNeighbours : DropboxListing, DropboxMusic, NowPlayingInstall, SpeakerRooms {
    std::optional<PeerLibrary> library() const override { return std::nullopt; }
    std::vector<MeshEntry> entries() const override { return {}; }
    std::vector<std::string> folders() const override { return {}; }
    std::optional<std::string> problem() const override { return std::nullopt; }
    void attach(MeshShell&) override {}
    void update(const std::vector<MeshEntry>&, const std::optional<std::string>&) override {}
    void playbackEnded(const std::optional<std::string>&) override {}
    void install() override {}
    void refresh() override {}
    MeshNeighbours all() { return MeshNeighbours{*this, *this, *this, *this}; }
};

}  // namespace orlen::test
