#include "App/AppGraph.hpp"

#include <gtkmm/window.h>

#include "App/NotBuilt.hpp"
#include "App/TilePictures.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Home/ChannelTile.hpp"
#include "Home/HomeGridKeyMonitor.hpp"
#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Home/HomeGridKeys.hpp"
#include "Support/AppPaths.hpp"
#include "Shell/WindowMemory.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

namespace {
// Every channel tile under `widget` draws again with the pictures there are now.
void refreshTiles(Gtk::Widget& widget) {
    if (auto* tile = dynamic_cast<ChannelTile*>(&widget)) tile->refreshPictures();
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) refreshTiles(*child);
}

AppActions::Owners actionOwners(NotBuilt& notBuilt) {
    AppActions::Owners owners;
    owners.currentPage = [] { return ChannelWebView::current(); };
    owners.toggleFullScreen = [&notBuilt] { WindowMemory::toggleFullScreen(notBuilt); };
    // The jump palette, television mode and the household mesh are not part
    // of this build: their actions say so.
    owners.notBuilt = [&notBuilt](const std::string& owner) { notBuilt.tell(owner); };
    return owners;
}
}  // namespace

AppGraph::AppGraph(NotBuilt& notBuilt, Defaults& defaults, const EnvMap& environment, QuickPlayerMenu* quickPlayer)
    : notBuilt_(notBuilt),
      defaults_(defaults),
      environment_(environment),
      objects_(defaults, environment, ChannelObjects::standardPlaces()),
      iconStore_(ChannelIconStore::standardSetup(defaults, environment, ChannelCatalog::builtin())),
      channels_(environment, defaults),
      rail_(defaults, environment),
      upNextBound_(notBuilt),
      history_(RecentlyWatched::Setup::standard()),
      signInReader_(objects_.presence,
                    [this] { return PoolNote{WarmPlan::raw(pool_.effectiveLevel()), pool_.summary()}; }),
      pageServices_{notBuilt, history_, signInReader_, notBuilt},
      pool_(pageServices_),
      pages_(pool_, objects_.protectedVideo),
      openSpans_(channels_, notBuilt),
      menu_(quickPlayer ? *quickPlayer : static_cast<QuickPlayerMenu&>(notBuilt)),
      actions_(channels_, objects_.presence, rail_, shell_, actionOwners(notBuilt)) {
    // The household's cloud libraries go by this name.
    shell_.model.cloudPeerNames = {"Dropbox"};
    // The tiles draw what the icon store has and draw again as pictures arrive.
    ChannelTile::setPictureSource([this](const Channel& c) { return tilePictures(iconStore_, c); });
    picturesArrived_ = iconStore_.changed.connect([] {
        for (auto* window : Gtk::Window::list_toplevels()) refreshTiles(*window);
    });
    // New key bindings reach every live page, shown or warmed.
    bindingsToPages_ = objects_.shortcuts.livePagesUpdate.connect([this](const std::string& script) { pool_.evaluateInAll(script); });
    if (auto site = environment_.find(ChannelAddSite::variable); site != environment_.end())
        addSite_ = std::make_unique<ChannelAddSite>(site->second, channels_, objects_.presence, defaults_, objects_.blocker,
                                                    ChannelWebView::probeShown);
    RemoteControl::Environment remote;
    remote.support = AppPaths::support();
    remote.defaults = &defaults_;
    remote.env = environment_;
    // A test copy listens on loopback only, and its pairing link names it.
    remote.loopbackOnly = OrlenEnvPolicy::isEphemeralInstance(environment_);
    remote.commands.rail = &remoteRail_;
    remote.commands.gridKey = HomeGridKeys::hook(channels_, objects_.presence);
    remote.commands.visible = [this] { return objects_.presence.visible(); };
    remote.commands.seekSteps = [this] { return objects_.shortcuts.seek(); };
    remote_ = std::make_unique<RemoteControl>(std::move(remote));
    siriRemote_ = std::make_unique<SiriRemoteBinding>(*remote_);
}

AppGraph::~AppGraph() {
    bindingsToPages_.disconnect();
    picturesArrived_.disconnect();
    ChannelTile::setPictureSource(nullptr);
}

Gtk::Widget* AppGraph::build(const std::string& sceneID) {
    if (sceneID != Scenes::mainID) {
        notBuilt_.tell(sceneID == Scenes::settingsID ? "the Settings window" : "the " + sceneID + " window");
        return nullptr;
    }
    auto* root = Gtk::make_managed<RootView>(channels_, rail_,
                                             RootServices{pages_, screens_, notBuilt_, notBuilt_, attention_});
    return root;
}

}  // namespace orlen
