#include "App/AppGraph.hpp"

#include "App/NotBuilt.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Shell/WindowMemory.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

namespace {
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

AppGraph::AppGraph(NotBuilt& notBuilt, Defaults& defaults, const EnvMap& environment)
    : notBuilt_(notBuilt),
      defaults_(defaults),
      environment_(environment),
      objects_(defaults, environment, ChannelObjects::standardPlaces()),
      channels_(environment, defaults),
      rail_(defaults, environment),
      upNextBound_(notBuilt),
      history_(RecentlyWatched::Setup::standard()),
      pageServices_{notBuilt, history_, notBuilt, notBuilt},
      pool_(pageServices_),
      pages_(pool_, objects_.protectedVideo),
      openSpans_(channels_, notBuilt),
      menu_(notBuilt),
      actions_(channels_, objects_.presence, rail_, shell_, actionOwners(notBuilt)) {
    // The household's cloud libraries go by this name.
    shell_.model.cloudPeerNames = {"Dropbox"};
    // New key bindings reach every live page, shown or warmed.
    bindingsToPages_ = objects_.shortcuts.livePagesUpdate.connect([this](const std::string& script) { pool_.evaluateInAll(script); });
    if (auto site = environment_.find(ChannelAddSite::variable); site != environment_.end())
        addSite_ = std::make_unique<ChannelAddSite>(site->second, channels_, objects_.presence, defaults_, objects_.blocker,
                                                    ChannelWebView::probeShown);
}

AppGraph::~AppGraph() { bindingsToPages_.disconnect(); }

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
