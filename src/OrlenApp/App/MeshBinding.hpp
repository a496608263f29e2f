#pragma once
// The household library in the application: the coordinator and the
// watch-progress bridge over the shell state, with stand-ins for the
// neighbours this build does not have (the Dropbox source lists nothing; the
// Dropbox music, Now Playing and the speaker rooms say once that they are
// not built). The shell state does not yet hold the library's own fields
// (own name, attention count, source notes, watch state, mark hooks): they
// are kept here until it does; the libraries reach its peer list.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "MediaShell/ShellState.hpp"
#include "Mesh/MeshCoordinator.hpp"
#include "Mesh/WatchProgress.hpp"

namespace orlen {

class NotBuilt;
class RemoteControl;

class MeshBinding final : public MeshShell,
                          public DropboxListing,
                          public DropboxMusic,
                          public NowPlayingBridge,
                          public SpeakerRooms {
public:
    MeshBinding(ShellState& shell, NotBuilt& notBuilt, Defaults& defaults, const EnvMap& environment,
                RemoteControl& remote);
    ~MeshBinding() override;

    MeshCoordinator& mesh() { return *mesh_; }
    WatchProgress& progress() { return *progress_; }

    // MeshShell
    void setMyPeerName(const std::string& name) override { myPeerName_ = name; }
    void setAttentionCount(int count) override { attentionCount_ = count; }
    void setSourceNote(const std::string& source, const std::optional<std::string>& note) override;
    void applyMesh(std::vector<PeerLibrary> reachable, std::vector<std::string> unreachable) override;
    void setWatchState(std::map<std::string, PlaybackProgress> state) override { watchState_ = std::move(state); }
    void setMarkHooks(ItemHook watched, ItemHook unwatched) override;
    // DropboxListing: nothing listed, nothing chosen.
    std::optional<PeerLibrary> library() const override { return std::nullopt; }
    std::vector<MeshEntry> entries() const override { return {}; }
    std::vector<std::string> folders() const override { return {}; }
    std::optional<std::string> problem() const override { return std::nullopt; }
    // DropboxMusic, NowPlayingBridge, SpeakerRooms
    void attach(MeshShell&) override;
    void update(const std::vector<MeshEntry>&, const std::optional<std::string>&) override {}
    void playbackEnded(const std::optional<std::string>& itemID) override;
    void install() override;
    void refresh() override;

private:
    ShellState& shell_;
    NotBuilt& notBuilt_;
    std::string myPeerName_;
    int attentionCount_ = 0;
    std::map<std::string, std::string> sourceNotes_;
    std::map<std::string, PlaybackProgress> watchState_;
    ItemHook markWatched_, markUnwatched_;
    std::unique_ptr<WatchProgress> progress_;
    std::unique_ptr<MeshCoordinator> mesh_;
};

}  // namespace orlen
