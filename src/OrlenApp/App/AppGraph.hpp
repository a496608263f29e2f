#pragma once
// The application's objects, made once by the composition root when the
// application starts (on the main loop, after the toolkit is up) and torn
// down with it: the preferences' readers, the navigation states, the channel
// pages and their pool, the watch history, and the content of every window.
// Each shared object is bound as its class's `shared()` while the graph lives;
// subsystems reach one another through the interfaces bound here.
#include <memory>

#include <gtkmm/aboutdialog.h>
#include <optional>

#include "ChannelModel/ChannelOpenSpans.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Commands/AppActions.hpp"
#include "Channels/ChannelAddSite.hpp"
#include "Channels/ChannelIconStore.hpp"
#include "Channels/ChannelObjects.hpp"
#include "Channels/ChannelPageServices.hpp"
#include "Channels/ChannelSignInReader.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "MainWindow/HomeGridScreens.hpp"
#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include "MainWindow/OrlenMenu.hpp"
#include "MainWindow/PoolPages.hpp"
#include "MainWindow/RootView.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/Environment.hpp"
#include "Platform/RootInstance.hpp"
#include "Rail/RailState.hpp"
#include "Rail/RemoteRailBridge.hpp"
#include "App/MeshBinding.hpp"
#include "App/AppPanes.hpp"
#include "App/SiriRemoteBinding.hpp"
#include "Home/JumpPalette.hpp"
#include "Library/ArtworkLoader.hpp"
#include "Platform/HttpClient.hpp"
#include "Home/OrlenMarkChoice.hpp"
#include "MenuKit/AccountMenu.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "Shell/Scenes.hpp"
#include "UpNext/UpNextStore.hpp"
#include "Watching/RecentlyWatched.hpp"

namespace orlen {

class Defaults;
class NotBuilt;
class TelevisionBinding;

// The shared-folder picker over the coordinator, its refusals told in a notice.
void addSharedFolder(MeshCoordinator& mesh);

class AppGraph : public SceneContent {
public:
    // `quickPlayer` takes the app menu's playback commands first (the
    // stand-in's when none).
    AppGraph(NotBuilt& notBuilt, TelevisionBinding& television, Defaults& defaults, const EnvMap& environment,
             QuickPlayerMenu* quickPlayer = nullptr);
    ~AppGraph() override;
    AppGraph(const AppGraph&) = delete;
    AppGraph& operator=(const AppGraph&) = delete;

    ChannelState& channels() { return channels_; }
    RailState& rail() { return rail_; }
    ChannelViewPool& pool() { return pool_; }
    RemoteRailBridge& remoteRail() { return remoteRail_; }
    // "Add a service" from either sidebar: the service picker over the main window.
    void showServicePicker();
    OrlenMenu& menu() { return menu_; }
    // The phone remote's host; start-up calls `remote().start(&channels())`.
    RemoteControl& remote() { return *remote_; }
    // The Apple TV remote's listener, feeding the remote host.
    SiriRemoteBinding& siriRemote() { return *siriRemote_; }
    ShellState& shell() { return shell_; }
    // The household library: coordinator, watch progress and their neighbours.
    MeshBinding& mesh() { return *mesh_; }
    ChannelObjects& objects() { return objects_; }
    // The app-wide shortcut actions over these states.
    AppActions& actions() { return actions_; }
    // The jump palette over the main window.
    JumpPalette& jump() { return *jump_; }
    // The main window's top layer while its content is on screen, else null.
    Gtk::Overlay* topLayer();
    // The top-shelf home holds the keyboard (its arrows are its own then).
    bool shelfHasKeys() const;

    // The Settings window's opener, given by the application once its scenes exist.
    std::function<void()> openSettings;
    // Opens a window scene by id, given with the Settings opener.
    std::function<void(const std::string& sceneID)> openWindow;
    // Signing in to Marivone and checking for updates, when the account client
    // and the updater are part of the build; else the account row says they are not.
    std::function<void()> signIn;
    std::function<void()> checkForUpdates;
    // The account the sidebar's account row reads; none reads signed out.
    const AccountReading* account = nullptr;
    // The titles the account row offered when it last came on screen.
    const AccountMenuRecord& accountMenu() const { return accountMenu_; }
    // The program's mark pictures and icons.
    const MarkFiles& marks() const { return marks_; }
    // The standard About window: name, version and the mark.
    void showAbout();
    // The television the big-screen offer sees, for the phone's answers.
    std::function<std::optional<std::string>()> bigScreenName;
    TelevisionBinding& television() { return television_; }
    // The clamshell window's content, given by the application (its guards own the lid hold).
    std::function<Gtk::Widget*()> clamshellWizard;
    // The library player's host views as the key path reaches them.
    MPVHostRegistry& playerHosts() { return playerHosts_; }

    // SceneContent: the hub is the root view over the application's states;
    // the wizards and Settings are not built yet.
    Gtk::Widget* build(const std::string& sceneID) override;
    // The Apple TV remote's wizard window content.
    Gtk::Widget* siriRemoteWizard();

private:
    NotBuilt& notBuilt_;
    TelevisionBinding& television_;
    Defaults& defaults_;
    EnvMap environment_;

    ChannelObjects objects_;
    // Before every view: the library player's engines are let go through them.
    MPVHostRegistry playerHosts_;
    EngineReaper engineReaper_;
    ChannelIconStore iconStore_;
    RootInstance<ChannelIconStore>::Binding iconStoreBound_{iconStore_};
    sigc::connection picturesArrived_;
    ChannelState channels_;
    RailState rail_;
    ShellState shell_;
    RootInstance<UpNextStore>::Binding upNextBound_;
    RecentlyWatched history_;
    RootInstance<RecentlyWatched>::Binding historyBound_{history_};
    ChannelSignInReader signInReader_;
    ChannelPageServices pageServices_;
    ChannelViewPool pool_;
    RootInstance<ChannelViewPool>::Binding poolBound_{pool_};
    sigc::connection bindingsToPages_;
    PoolPages pages_;
    HomeGridScreens screens_{defaults_, environment_, HomeGridScreens::Parts{&pages_, &history_}};
    AttentionRequests attention_;
    RemoteRailBridge remoteRail_{rail_};
    StoreIcons railIcons_{iconStore_};
    std::unique_ptr<AppPanes> panes_;
    // The library pane's pictures.
    HttpClient artworkHttp_;
    std::unique_ptr<ArtworkLoader> artwork_;
    ChannelOpenSpans openSpans_;
    OrlenMenu menu_;
    AppActions actions_;
    std::unique_ptr<ChannelAddSite> addSite_;
    std::unique_ptr<RemoteControl> remote_;
    std::unique_ptr<SiriRemoteBinding> siriRemote_;
    std::unique_ptr<MeshBinding> mesh_;
    std::unique_ptr<JumpPalette> jump_;
    Gtk::Widget* accountRow(const Palette& palette);

    MarkFiles marks_;
    AccountMenuRecord accountMenu_;
    std::unique_ptr<Gtk::AboutDialog> about_;
    Gtk::Widget* shelf_ = nullptr;  // the top shelf on screen
    RootView* root_ = nullptr;      // the main window's content
};

}  // namespace orlen
