#pragma once
// The household library in the application: the coordinator and the
// watch-progress bridge over the shell state, the Dropbox music store the
// root made (the coordinator's music calls go to it), the speaker rooms the
// root made (the coordinator's refresh goes to them), and the sound
// identification (an AcoustID identifier on the metadata clients' AcoustID
// setup); Now Playing is installed by the handler the root gives. The Dropbox listing is the root's Dropbox source.
// Everything the coordinator publishes lands in the shell state.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "MediaShell/ShellState.hpp"
#include "Mesh/MeshCoordinator.hpp"
#include "Mesh/WatchProgress.hpp"

namespace orlen {

class DropboxMusic;
class DropboxSource;
class MetadataClients;
class RemoteControl;

class MeshBinding final : public MeshShell,
                          public DropboxListing,
                          public MeshMusic,
                          public NowPlayingInstall,
                          public SpeakerRooms,
                          public SoundIdentification {
public:
    // Installs the shell state into Now Playing (the application's player
    // owns the desktop's Now Playing service).
    class NowPlayingInstaller {
    public:
        virtual ~NowPlayingInstaller() = default;
        // `music`: the play queue the desktop's next and previous reach.
        virtual void installNowPlaying(ShellState& shell, MusicQueue* music) = 0;
    };
    // The coordinator's TMDB and MusicBrainz clients come from `metadata`;
    // its servers answer the run's shared `routes` too;
    // `testInstance` and `soundKey` are MeshCoordinator::Setup's; `music`, `rooms`
    // and the source `dropbox` gives (made on its first call) outlive the binding.
    MeshBinding(ShellState& shell, Defaults& defaults, NotificationCenter& notifications,
                const AppPaths& paths, bool testInstance, std::string soundKey, RemoteControl& remote,
                MetadataClients& metadata, NowPlayingInstaller& installer, std::shared_ptr<MeshRoutes> routes,
                DropboxMusic& music, std::function<DropboxSource&()> dropbox, SpeakerRooms& rooms);
    ~MeshBinding() override;

    MeshCoordinator& mesh() { return *mesh_; }
    // The library tiles' marks, through the watch progress once it has
    // connected its hooks (setMarkHooks); before that they change nothing.
    void markWatched(const UnifiedItem& item);
    void markUnwatched(const UnifiedItem& item);
    WatchProgress& progress() { return *progress_; }

    // MeshShell
    void setMyPeerName(const std::string& name) override { shell_.myPeerName = name; }
    void setAttentionCount(int count) override { shell_.attentionCount = count; }
    void setSourceNote(const std::string& source, const std::optional<std::string>& note) override;
    void applyMesh(std::vector<PeerLibrary> reachable, std::vector<std::string> unreachable) override {
        shell_.applyMesh(std::move(reachable), std::move(unreachable));
    }
    void setWatchState(std::map<std::string, PlaybackProgress> state) override { shell_.watchState = std::move(state); }
    void setMarkHooks(ItemHook watched, ItemHook unwatched) override;
    // DropboxListing: the Dropbox source's library, listing, folders and sentence.
    std::optional<PeerLibrary> library() const override;
    std::vector<MeshEntry> entries() const override;
    std::vector<std::string> folders() const override;
    std::optional<std::string> problem() const override;
    // MeshMusic: the store's music state linked with the shell state (the
    // shell's `music` becomes it), listings and ends of playback.
    void attach(MeshShell&) override;
    void update(const std::vector<MeshEntry>& entries, const std::optional<std::string>& base) override;
    void playbackEnded(const std::optional<std::string>& itemID) override;
    // NowPlayingInstall, SpeakerRooms
    void install() override;
    void refresh() override;
    // SoundIdentification: an AcoustID identifier with the key, or none (with
    // the file-name line) when the key is blank.
    std::shared_ptr<RecordingIdentifier> identifier(const std::string& appName, const std::string& version,
                                                    const std::string& clientKey) override;

private:
    ShellState& shell_;
    NowPlayingInstaller& installer_;
    DropboxMusic& music_;
    std::function<DropboxSource&()> dropbox_;
    SpeakerRooms& rooms_;
    MetadataClients& metadata_;
    ItemHook markWatched_, markUnwatched_;
    RootsFile roots_;
    std::unique_ptr<WatchProgress> progress_;
    std::unique_ptr<MeshCoordinator> mesh_;
};

}  // namespace orlen
