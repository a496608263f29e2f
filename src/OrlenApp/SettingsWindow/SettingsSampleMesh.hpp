#pragma once
// A household library coordinator for pictures of the settings: its own
// fresh shell state, its library folders kept in memory and never saved, no
// Dropbox, music, Now Playing or speakers, and its preferences in the store
// it is given. It is never started, so it neither indexes nor serves; the
// panes only read its folders. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "MediaShell/ShellState.hpp"
#include "Mesh/MeshCoordinator.hpp"
#include "Platform/NotificationCenter.hpp"

namespace orlen {

class Defaults;

class SettingsSampleMesh final : private ShellActions,
                                 private MeshShell,
                                 private DropboxListing,
                                 private MeshMusic,
                                 private NowPlayingInstall,
                                 private SpeakerRooms,
                                 private RootsStore {
public:
    // `preferences` outlives this object.
    SettingsSampleMesh(Defaults& preferences, std::vector<std::string> folders);
    ~SettingsSampleMesh() override;

    MeshCoordinator& mesh() { return *mesh_; }
    ShellState& shell() { return shell_; }

private:
    // ShellActions: nothing is shown that acts.
    void markWatched(const UnifiedItem&) override {}
    void markUnwatched(const UnifiedItem&) override {}
    void openAttention() override {}
    // MeshShell: what the coordinator publishes lands in the shell state.
    void setMyPeerName(const std::string& name) override { shell_.myPeerName = name; }
    void setAttentionCount(int count) override { shell_.attentionCount = count; }
    void setSourceNote(const std::string&, const std::optional<std::string>&) override {}
    void applyMesh(std::vector<PeerLibrary> reachable, std::vector<std::string> unreachable) override {
        shell_.applyMesh(std::move(reachable), std::move(unreachable));
    }
    void setWatchState(std::map<std::string, PlaybackProgress> state) override { shell_.watchState = std::move(state); }
    void setMarkHooks(ItemHook, ItemHook) override {}
    // DropboxListing: nothing listed.
    std::optional<PeerLibrary> library() const override { return std::nullopt; }
    std::vector<MeshEntry> entries() const override { return {}; }
    std::vector<std::string> folders() const override { return {}; }
    std::optional<std::string> problem() const override { return std::nullopt; }
    // MeshMusic, NowPlayingInstall, SpeakerRooms: none.
    void attach(MeshShell&) override {}
    void update(const std::vector<MeshEntry>&, const std::optional<std::string>&) override {}
    void playbackEnded(const std::optional<std::string>&) override {}
    void install() override {}
    void refresh() override {}
    // RootsStore: the folders given, kept here.
    Roots load() override { return roots_; }
    std::optional<std::string> save(const Roots& roots) override {
        roots_ = roots;
        return std::nullopt;
    }

    Roots roots_;
    NotificationCenter notifications_;
    ShellState shell_{*this};
    std::unique_ptr<MeshCoordinator> mesh_;
};

}  // namespace orlen
