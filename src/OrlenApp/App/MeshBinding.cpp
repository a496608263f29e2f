#include "App/MeshBinding.hpp"

#include "App/NotBuilt.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "Support/AppPaths.hpp"

namespace orlen {

MeshBinding::MeshBinding(ShellState& shell, NotBuilt& notBuilt, Defaults& defaults, const EnvMap& environment,
                         RemoteControl& remote)
    : shell_(shell), notBuilt_(notBuilt) {
    progress_ = std::make_unique<WatchProgress>(*this, AppPaths::progressPath());
    MeshCoordinator::Setup setup;
    setup.defaults = &defaults;
    setup.environment = environment;
    setup.support = AppPaths::support();
    setup.txtRecord = [&remote] { return remote.txtRecord(); };
    mesh_ = std::make_unique<MeshCoordinator>(*this, MeshNeighbours{*this, *this, *this, *this}, std::move(setup));
}

MeshBinding::~MeshBinding() {
    mesh_.reset();
    progress_.reset();
}

void MeshBinding::setSourceNote(const std::string& source, const std::optional<std::string>& note) {
    if (note)
        sourceNotes_[source] = *note;
    else
        sourceNotes_.erase(source);
}

void MeshBinding::applyMesh(std::vector<PeerLibrary> reachable, std::vector<std::string> unreachable) {
    std::vector<ShellState::PeerStatus> peers;
    for (const auto& library : reachable)
        peers.push_back({library.peer, true, static_cast<int>(library.entries.size())});
    for (const auto& name : unreachable) peers.push_back({name, false, 0});
    if (peers == shell_.model.peerStatus) return;
    shell_.model.peerStatus = std::move(peers);
    shell_.noteChange();
}

void MeshBinding::setMarkHooks(ItemHook watched, ItemHook unwatched) {
    markWatched_ = std::move(watched);
    markUnwatched_ = std::move(unwatched);
}

void MeshBinding::attach(MeshShell&) { notBuilt_.tell("the Dropbox music library"); }
void MeshBinding::playbackEnded(const std::optional<std::string>&) { notBuilt_.tell("the Dropbox music library"); }
void MeshBinding::install() { notBuilt_.tell("the Now Playing bridge"); }
void MeshBinding::refresh() { notBuilt_.tell("the Sonos rooms"); }

}  // namespace orlen
