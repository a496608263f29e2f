#include "SettingsWindow/SettingsSampleMesh.hpp"

namespace orlen {

SettingsSampleMesh::SettingsSampleMesh(Defaults& preferences, std::vector<std::string> folders)
    : roots_{std::move(folders)} {
    MeshCoordinator::Setup setup;
    setup.defaults = &preferences;
    // A sample that never starts: no sweep reads its clock, which never moves.
    setup.clock = std::make_shared<ManualClock>();
    setup.testInstance = true;
    setup.roots = this;
    // Never started: no enrichment run asks for a client.
    setup.makeTMDB = [] { return std::unique_ptr<TMDB>(); };
    setup.makeBrainz = [] { return std::unique_ptr<MusicBrainz>(); };
    MeshShell& shell = *this;
    const MeshNeighbours none{*this, *this, *this, *this};
    mesh_ = std::make_unique<MeshCoordinator>(shell, none, notifications_, std::move(setup));
    mesh_->roots = roots_;
}

SettingsSampleMesh::~SettingsSampleMesh() { mesh_.reset(); }

}  // namespace orlen
