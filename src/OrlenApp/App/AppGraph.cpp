/*
 * Builds the application's long-lived objects, wires them to each other and hands out the widgets
 * of its windows. The constructor makes the owners in dependency order; where one needs another
 * that does not exist yet, it gets a lambda that looks the other up when it runs. After that,
 * build() turns a scene ID into a window's content, and the pane makers and settings factories
 * fill that content from the same shared members. Widgets made here belong to their GTK parents,
 * so the graph keeps plain pointers to a few of them and clears these on destroy. Some owners are
 * made on first use instead. The destructor takes the most entangled owners apart by hand before
 * the remaining members go.
 */
#include "App/AppGraph.hpp"
#include "App/FrontPlayers.hpp"

#include <cstdio>

#include "Watching/ShowsSettings.hpp"

#include <stdexcept>

#include <gtkmm/window.h>

#include "App/NotBuiltLog.hpp"
#include "Settings/HelpLine.hpp"
#include "Home/OrlenAppearance.hpp"
#include "Platform/KeySink.hpp"
#include "Shell/VerificationHooks.hpp"
#include "WindowChecks/ChannelPageChecks.hpp"
#include "WindowChecks/FullScreenCheck.hpp"
#include "WindowChecks/LibraryPlayCheck.hpp"
#include "WindowChecks/NamingCheck.hpp"
#include "WindowChecks/SidebarFlipProbe.hpp"
#include "ChannelSignIns/StreamLoginRows.hpp"
#include "SignInData/SiteArchive.hpp"
#include "SignInData/StreamLogins.hpp"
#include "QXUSwap/Seal.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "MainWindow/LibraryPlayerViews.hpp"
#include "MainWindow/MeshStatusBar.hpp"
#include "App/TelevisionBinding.hpp"
#include "App/TilePictures.hpp"
#include "App/WizardPlacement.hpp"
#include "Channels/ResourceFolder.hpp"
#include "Home/TopTabs.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/NotificationCenter.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "RailView/AccountRow.hpp"
#include "MediaControl/ControlLog.hpp"
#include "RoomDevices/LanAddress.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/NotificationCenter.hpp"
#include "SiriRemote/SiriRemoteWizardView.hpp"
#include "App/PermissionsBinding.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Home/ChannelTile.hpp"
#include "Home/HomeGridKeyMonitor.hpp"
#include "ChannelKeys/AccountRail.hpp"
#include "ChannelKeys/ChannelNavHints.hpp"
#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Home/HomeGridKeys.hpp"
#include "MenuKit/MenuKitBridge.hpp"
#include "Library/AttentionView.hpp"
#include "Library/LibraryWindow.hpp"
#include "MusicViews/MusicHome.hpp"
#include "MusicViews/MusicTransport.hpp"
#include "Mesh/LibrarySharing.hpp"
#include "Mesh/OrlenLocalNetwork.hpp"
#include "Home/TopShelfHome.hpp"
#include "QuickPlayer/QuickX11Window.hpp"
#include "Support/AppPaths.hpp"
#include "Shell/AppNotifications.hpp"
#include "Shell/WindowMemory.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Process.hpp"
#include "Platform/Timeline.hpp"
#include "Platform/Clock.hpp"
#include "Playback/ProbeWebView.hpp"
#include "Playback/PlayPress.hpp"
#include "Playback/PlaybackQualityLog.hpp"
#include "Platform/Accounts.hpp"
#include "PlaybackVerify/PlaybackSweep.hpp"
#include "PlaybackVerify/PlaybackSweepRun.hpp"
#include "Playback/ProfileAutoPick.hpp"
#include "SettingsWindow/SettingsView.hpp"
#include "SettingsWindowVerify/SettingsRenderVerify.hpp"
#include "Rail/RailFocus.hpp"
#include "DropboxVerify/DropboxSourceVerify.hpp"
#include "DropboxVerify/DropboxVerify.hpp"
#include "MusicVerify/MusicVerify.hpp"
#include "RemoteHostVerify/RemoteHostVerify.hpp"

namespace orlen {

namespace {

// Every channel tile under `widget` draws again with the pictures there are now.
void refreshTiles(Gtk::Widget& widget) {
    if (auto* tile = dynamic_cast<ChannelTile*>(&widget)) tile->refreshPictures();
    // The next sibling is read after the child has been refreshed, so refreshing must leave the
    // child in its place under its parent; a tile that took itself out would cut the walk short. A
    // tile's own children are walked as well, because the cast above does not end the function.
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) refreshTiles(*child);
}

}  // namespace

// The callback holds `dialogs` by reference, so the presenter has to outlive any use the sharing
// code makes of the callback.
void addSharedFolder(MeshCoordinator& mesh, qx::QXDialog& dialogs) {
    LibrarySharing::addFolder(mesh, nullptr, [&dialogs](const std::string& text) {
        MenuKitBridge::notice(dialogs, "Some folders were not shared", text);
    });
}

namespace {
// Runs inside AppGraph's initializer list, when the mesh and the jump palette have not been made.
// It may therefore store references and lambdas but must not call into `graph` itself; each lambda
// looks its target up when an action is performed.
AppActions::Owners actionOwners(NotBuiltLog& notBuilt, AppGraph& graph, TelevisionBinding& television,
                                std::function<void()> jump) {
    AppActions::Owners owners;
    owners.currentPage = [&graph] { return graph.pool().onScreen().page(); };
    owners.toggleFullScreen = [&television] { WindowMemory::toggleFullScreen(television); };
    owners.bigScreen = [&television] { television.toggle(); };
    owners.addFolder = [&graph] { addSharedFolder(graph.mesh().mesh(), graph.dialogs()); };
    owners.findFamily = [&graph] { graph.mesh().mesh().findFamily(); };
    owners.jump = std::move(jump);
    owners.notBuilt = [&notBuilt](const std::string& owner) { notBuilt.tell(owner); };
    return owners;
}
}  // namespace


// Nested in AppGraph so that it can reach the private members it builds from. It stores one
// reference and no state of its own, and reads the members at the time a pane is asked for.
// AppPanes is built on this object, so the object has to stay alive for as long as panes are
// requested.
class AppGraph::PaneMakers final : public AppPanes::Makers {
public:
    explicit PaneMakers(AppGraph& graph) : g_(graph) {}

    OrlenRail::Parts parts() override {
        // Starts from the parts any rail gets and adds the bridge, which AppGraph::parts leaves
        // unset. The remote control's commands point at the same remoteRail_, and that shared
        // object is what ties a remote press to the rail built here.
        OrlenRail::Parts parts = g_.parts(g_.rail_);
        parts.bridge = &g_.remoteRail_;
        return parts;
    }
    // The main window's hooks, each time its content comes on screen.
    void scheduleVerificationHooks(RootView& root) override { g_.windowHooks().scheduleVerificationHooks(root); }
    RailStrip::Parts strip() override {
        // The fields are given by position, so this list has to follow the declaration order of
        // RailStrip::Parts. The lambdas reach the picker and the settings through the graph when
        // pressed, not while the strip is built.
        return RailStrip::Parts{g_.shell_,
                                g_.channels_,
                                g_.rail_,
                                g_.objects_.presence,
                                g_.railIcons_,
                                g_.defaults_,
                                [&g = g_] { g.showServicePicker(); },
                                {},
                                g_.marks_,
                                &g_.objects_.shortcuts,
                                [&g = g_] { g.host_.settings.openSettings(std::nullopt); }};
    }
    // Builds a new shelf on each call and notes it in shelf_, which shelfHasKeys() reads. shelf_
    // does not own the widget: a managed widget lives and dies with the container it is put in,
    // hence the destroy handler below.
    Gtk::Widget* shelf(const Palette& palette) override {
        TopShelfHome::Sources sources;
        sources.artwork = [&g = g_](const Channel& c) { return g.iconStore_.tvArtwork(c); };
        sources.picturesArrived = &g_.iconStore_.changed;
        sources.tiles = g_.tilePictures();
        sources.timeline = Timeline::system();
        auto* shelf =
            Gtk::make_managed<TopShelfHome>(g_.shell_, g_.channels_, g_.objects_.presence, std::move(sources), palette);
        g_.shelf_ = shelf;
        shelf->signal_destroy().connect([&g = g_, shelf] {
            // Clears the pointer just when it still means this shelf. If shelf B is built before
            // shelf A is torn down, shelf_ already points at B, and A's late destroy signal must
            // not wipe it.
            if (g.shelf_ == shelf) g.shelf_ = nullptr;
        });
        return shelf;
    }
    Gtk::Widget* tabs(const Palette& palette) override {
        return Gtk::make_managed<TopTabs>(TopTabs::Parts{g_.shell_, g_.channels_, g_.defaults_, g_.marks_, {}}, palette);
    }
    Gtk::Widget* attentionSheet() override { return Gtk::make_managed<AttentionView>(g_.mesh_->mesh()); }
    Gtk::Widget* librarySurface(bool detail) override {
        // The two branches make different widget types, and a conditional expression needs one
        // common type, so the first is cast to Gtk::Widget* and the second converts to match.
        Gtk::Widget* library =
            detail ? static_cast<Gtk::Widget*>(
                         Gtk::make_managed<LibraryDetail>(g_.shell_, false, g_.artwork_.get(), g_.musicViews()))
                   : Gtk::make_managed<LibraryWindow>(g_.shell_, g_.artwork_.get(), g_.musicViews());
        // Where items are picked: the players get ready while it shows.
        attachAfterShown(*library, g_.playerHosts_);
        return library;
    }
    Gtk::Widget* statusBarPane() override {
        return Gtk::make_managed<MeshStatusBar>(g_.mesh_->mesh(), g_.appearance_.isDark());
    }
    Gtk::Widget* playerPane() override {
        // The player layer gets a factory, not finished services. Each run reads the grace period
        // and passes references to the graph's shared player hosts, settings and engine reaper, so
        // these members must outlive the layer.
        LibraryPlayerServices player{g_.shell_, g_.mesh_->progress(), [&g = g_] {
                                         MPVHostView::Services services{g.playerHosts_,   g.defaults_,
                                                                        g.notifications_, g.engineReaper_,
                                                                        g.playerVerify_.verificationRun,
                                                                        {}, {}, {}, Clock::system()};
                                         services.onScreenGrace = g.playerVerify_.onScreenGrace();
                                         return services;
                                     }};
        // Read on each call, so a change of the reduced-motion setting takes effect without
        // rebuilding the layer.
        player.reduceMotion = [&g = g_] { return g.appearance_.reduceMotion.get(); };
        return Gtk::make_managed<LibraryPlayerLayer>(std::move(player));
    }
    // A GTK widget can have one parent, and the graph keeps a single probe host. If two contents
    // ask while the first still holds it, the first has the widget and the second gets null, so
    // callers must accept a null pane. Once the holder is gone the host has no parent and can be
    // handed out again.
    Gtk::Widget* probeHostPane() override {
        GtkWidget* host = g_.probeHost();
        // It stays in the content that holds it; a later one gets none.
        if (gtk_widget_get_parent(host)) return nullptr;
        return Glib::wrap(host);
    }

private:
    AppGraph& g_;
};

// C++ initializes members in the order the class declares them, whatever the order of this list,
// so moving a declaration changes what exists when. Several entries are given lambdas over members
// that come later: the up-next binding's hook uses comingSoon_, the sign-in reader uses pool_, and
// front_ uses music_. Such a lambda may run only once its target has been made. front_'s queue
// hook tests music_ and answers null until then. An entry that dereferences another member at
// once, such as upNext_->store(), needs that member declared earlier.
AppGraph::AppGraph(NotBuiltLog& notBuilt, TelevisionBinding& television, PageOnScreen& pageOnScreen, Defaults& defaults,
                   std::shared_ptr<Keychain> keychain, NotificationCenter& notifications, qx::QXDialog& dialogs, qx::QXPopupPresenter& popups,
                   Appearance& appearance, const EnvMap& environment, const HomeVerify& homeVerify,
                   const QuickPlayerVerify& playerVerify, const AppPaths& paths, Host host)
    : notBuilt_(notBuilt),
      television_(television),
      defaults_(defaults),
      notifications_(notifications),
      dialogs_(dialogs),
      popups_(popups),
      appearance_(appearance),
      environment_(environment),
      paths_(paths),
      host_(host),
      homeVerify_(homeVerify),
      playerVerify_(playerVerify),
      renderSuite_(SettingsRender::suiteName(Process::id()), defaults.file().parent_path(), Defaults::Mode::Memory),
      renderSample_(settingsVerify_, renderSuite_),
      objects_(defaults, channelModelVerify_.presence,
               ChannelObjects::standardPlaces(defaults, channelModelVerify_.verifyStores, paths.support(),
                                              Clock::system())),
      iconStore_(ChannelIconStore::standardSetup(defaults, AccountRail::decide(environment, false),
                                                 ChannelCatalog::builtin(), paths.support())),
      channels_(channelModelVerify_.surface, defaults),
      rail_(defaults, notifications, railVerify_.state, railFocus_, Timeline::system()),
      metadata_(defaults, keychain, environment_, Clock::system()),
      history_(Clock::system(), RecentlyWatched::Setup::standard(defaults, watchingVerify_.recentFixtures, paths.support())),
      upNext_(std::make_unique<UpNextBinding>(UpNextBinding::Parts{
          host.session, notifications, *meshRoutes_, paths, environment_, defaults,
          metadata_, [this] { comingSoon_->make(); }, history_})),
      watchNotes_(history_, upNext_->store()),
      comingSoon_(std::make_unique<ComingSoonBinding>(*upNext_, *meshRoutes_, defaults, environment_, popups,
                                                      notifications, host.settings, host.application)),
      signInReader_(objects_.presence,
                    [this] { return PoolNote{WarmPlan::raw(pool_.effectiveLevel()), pool_.summary()}; }),
      pageServices_{television, watchNotes_, signInReader_, host.diagnostics,
                    notifications, objects_, pageOnScreen,  host_.liveWork, network_, *Clock::system(),
                    channelsVerify_.openTimes},
      pool_(pageServices_, defaults, Clock::system()),
      pages_(pool_, objects_.protectedVideo),
      cloudSync_(std::make_unique<CloudSyncBinding>(CloudSyncBinding::Parts{
          host.session, defaults, objects_, pool_, upNext_->ledger(), upNext_->provenance(),
          SiteArchive::stagingRootOf(environment_), host.signInCodes, dialogs,
          [this] { return host_.application.usageCounters(); }, Clock::system(), Timeline::system()})),
      openSpans_(channels_, host.diagnostics),
      front_(std::make_unique<FrontPlayers>(FrontPlayers::Sources{
          shell_, channels_, playerHosts_, [this] { return pool_.onScreen().page(); },
          [this] { return host_.application.quickPlayers(); },
          [this]() -> MusicQueue* { return music_ ? &music_->state() : nullptr; }, objects_.shortcuts,
          [this] { WindowMemory::toggleFullScreen(television_); }})),
      menu_(*front_, pageOnScreen),
      actions_(channels_, objects_.presence, rail_, shell_, actionOwners(notBuilt, *this, television, [this] {
                   // jump_ is made near the end of the constructor body and emptied in the
                   // destructor, so outside that span the action does nothing.
                   if (jump_) jump_->toggle();
               })),
      settingsRender_(SettingsRender::Parts{renderSuite_, popups, settingsPanes_, renderSample_, settingsVerify_.height,
                                            *this},
                      SettingsRenderVerify::read(environment_)),
      homeRender_(HomeRender::Parts{objects_.presence, railFocus_, objects_.shortcuts, defaults_, tilePictures(), *this,
                                    [this](ChannelState& state, const Palette& palette) -> Gtk::Widget* {
                                        // makeUpNextRow dereferences artwork_, which the
                                        // constructor body makes later, so this hook may run only
                                        // after construction has finished.
                                        return makeUpNextRow(state, palette);
                                    }},
                  HomeRenderVerify::read(environment_)),
      sidebarRender_(*this, accountMenu_, SidebarRenderVerify::read(environment_)),
      marks_{ResourceFolder::path()} {
    // The household's cloud libraries go by this name.
    shell_.model.setCloudPeerNames({"Dropbox"});
    // The tiles draw what the icon store has (tilePictures) and draw again as pictures arrive.
    picturesArrived_ = iconStore_.changed.connect([] {
        // Starts from the process's top-level windows and not from root_, so tiles in other
        // windows are redrawn too. The lambda captures nothing, so it does not depend on which
        // widgets the graph still points at.
        for (auto* window : Gtk::Window::list_toplevels()) refreshTiles(*window);
    });
    // New key bindings reach every live page, shown or warmed.
    bindingsToPages_ = objects_.shortcuts.livePagesUpdate.connect([this](const std::string& script) { pool_.evaluateInAll(script); });
    // Without a site in the verification settings addSite_ stays null.
    if (channelsVerify_.addSite) addSite_ = makeAddSite(*channelsVerify_.addSite);
    devices_ = makeDevices();
    // Has to come before remoteEnvironment(), which copies pointer_.get() out at once. Made
    // afterwards, the remote's commands would keep a null pointer for good, while devices_ and
    // siriRemote_ are looked up through lambdas each time.
    pointer_ = std::make_unique<PointerControl>(defaults_, PointerControl::system(Gdk::Display::get_default()),
                                                host_.permissions.pointerHooks());
    RemoteControl::Environment remote = remoteEnvironment();
    // testInstance is read here because the environment is moved into the RemoteControl two steps
    // on. The pairing goes in as a raw pointer, so accountPairing_ keeps the ownership and must
    // outlive remote_'s use of it.
    accountPairing_ = makeAccountPairing(remote.testInstance);
    remote.accountPairing = accountPairing_.get();
    remote_ = std::make_unique<RemoteControl>(std::move(remote), notifications_, host_.liveWork);
    siriRemote_ = std::make_unique<SiriRemoteBinding>(*remote_, host_.permissions, defaults_, environment_);
    dropbox_ = std::make_unique<DropboxBinding>(keychain, defaults_, notifications_, environment_);
    // This and the playback helpers below borrow nav() or pagePointer() from remote_, so they can
    // be made only after it.
    profileAutoPick_ = std::make_unique<ProfileAutoPick>(
        ProfileAutoPick::Services{defaults_, remote_->nav(), pool_.onScreen(), Timeline::system()});
    playbackQualityLog_ = makePlaybackQualityLog();
    playPress_ = std::make_unique<Playback::PlayPress>(remote_->pagePointer(), pool_.onScreen(), Timeline::system());
    playbackSweep_ = makePlaybackSweep();
    // makePlaybackSweepRun() dereferences playbackSweep_, so the sweep comes first.
    playbackSweepRun_ = makePlaybackSweepRun();
    // The music library and the Sonos rooms precede the mesh because its constructor takes both by
    // reference. The Dropbox source is passed as a lambda: it is made on the first request, and by
    // now the dropbox_ and music_ it needs exist, even if the mesh asks while it is being built.
    music_ = makeMusic();
    sonosRooms_ = makeSonosRooms();
    mesh_ = std::make_unique<MeshBinding>(shell_, defaults_, notifications_, paths_,
                                          OrlenEnvPolicy::isEphemeralInstance(environment_),
                                          lookup(environment_, MeshCoordinator::soundKeyVariable).value_or(""),
                                          *remote_, metadata_, host_.application, meshRoutes_, *music_,
                                          [this]() -> DropboxSource& { return dropboxSource(); }, *sonosRooms_);
    // The verification settings are applied to the finished palette, so jump_ has to exist before
    // the next step dereferences it.
    jump_ = makeJump();
    homeVerify_.apply(*jump_);

    artwork_ = std::make_unique<ArtworkLoader>(artworkHttp_);
    // Last in the body, once the members that the pane methods dereference, such as mesh_, music_
    // and artwork_, are in place. AppPanes takes the makers by dereference, which fixes the order
    // of these two.
    paneMakers_ = std::make_unique<PaneMakers>(*this);
    panes_ = std::make_unique<AppPanes>(*paneMakers_);
}

// The probe lambda asks the pool for its on-screen page when a script is run, so nothing here
// holds on to a particular page. It passes the probe's own return value back to the caller.
std::unique_ptr<ChannelAddSite> AppGraph::makeAddSite(const std::string& site) {
    return std::make_unique<ChannelAddSite>(site, channels_, objects_.presence, defaults_, objects_.blocker,
                                            [this](const std::string& script, PageOnScreen::ProbeResult done) {
                                                return pool_.onScreen().probe(script, std::move(done));
                                            });
}

// The local-network answer is looked up in the settings on each call, so one given after start is
// seen without making the hub again. The hub works on the graph's own Sonos, Spotify and Apple TV
// members and must not outlive them.
std::unique_ptr<DeviceHub> AppGraph::makeDevices() {
    return std::make_unique<DeviceHub>(DeviceHub::Setup{
        sonos_, spotify_, Clock::system(), [this] { return OrlenLocalNetwork::answered(defaults_); },
        [](const std::string& line) { ControlLog::note(line); }, &appleTVs_});
}

// Gathers what the remote control may touch. It runs before remote_ and siriRemote_ exist, so most
// hooks are lambdas over `this` that fetch their target when a command arrives. Values taken
// directly, such as the clock and the pointer, are fixed at this moment. The result is a plain
// local that the constructor completes with the account pairing before moving it on.
RemoteControl::Environment AppGraph::remoteEnvironment() {
    RemoteControl::Environment remote;
    remote.support = paths_.support();
    remote.defaults = &defaults_;
    remote.clock = Clock::system();
    // A test copy listens on loopback only, and its pairing link names it.
    RemoteHostVerify::read(environment_).apply(remote);
    // Assigned after the test settings have been applied, so where both set the same command
    // field, the value given here stands.
    remote.commands.rail = &remoteRail_;
    remote.commands.gridKey = HomeGridKeys::hook(channels_, objects_.presence);
    remote.commands.visible = [this] { return objects_.presence.visible(); };
    remote.commands.page = [this] { return pool_.onScreen().page(); };
    remote.commands.standIn = [this] { return pool_.onScreen().standIn(); };
    // Goes through front_, which chooses among the players it was given, so the remote does not
    // need to know whether the library player or a quick player is in use.
    remote.commands.player = [this] { return front_->inFront(); };
    remote.commands.findChannel = [this](const std::string& id) { return ChannelCatalog::channel(id, defaults_); };
    remote.commands.seekSteps = [this] { return objects_.shortcuts.seek(); };
    remote.commands.televisionActive = [this] { return television_.active(); };
    remote.commands.televisionEnter = [this] { television_.enter(); };
    remote.commands.televisionExit = [this](const std::string& reason) { television_.exit(reason); };
    remote.commands.bigScreenName = [this] { return host_.application.bigScreenName(); };
    remote.commands.fullscreenInPlace = [this] { return television_.inPlaceActive(); };
    remote.commands.leaveFullscreenInPlace = [this] {
        // The window is looked up when the command comes; with no in-place full screen there is
        // none, and the command does nothing.
        if (auto* w = television_.inPlace().window()) television_.exitInPlace(w, false);
    };
    // A raw pointer copied now, not a lookup: pointer_ must already be set and must not be
    // replaced while the remote lives.
    remote.commands.pointer = pointer_.get();
    remote.commands.countCommand = [this] { host_.diagnostics.countCommand(); };
    remote.commands.devices = [this] { return devices_->current(); };
    remote.commands.device = [this](const std::string& target, const std::string& action,
                                    std::optional<std::int64_t> by) { return devices_->perform(target, action, by); };
    // The ring starts where the playback automation says.
    remote.firstStop = &ChannelNavHints::firstStop;
    // The Apple TV remote's binding is made after the host it sends presses to.
    SiriRemoteBinding::wire(remote.commands, [this] { return siriRemote_.get(); });
    return remote;
}

std::unique_ptr<AccountPairing> AppGraph::makeAccountPairing(bool testInstance) {
    // Kept as a local copy so that the identifier hook below can capture it by value. The hook
    // outlives this call, and a reference to the local would dangle.
    const std::filesystem::path support = paths_.support();
    return std::make_unique<AccountPairing>(AccountPairing::Options{
        host_.session, accountPairingHttp_, support, defaults_, Clock::system(), testInstance,
        [support] { return RemoteControl::installationId(support); }, [] { return RemoteControl::macName(); },
        [](const std::string& line) { ControlLog::note(line); }, {}});
}

std::unique_ptr<PlaybackQualityLog> AppGraph::makePlaybackQualityLog() {
    // The playback log names a screen as television mode does (connector and
    // EDID model).
    return std::make_unique<PlaybackQualityLog>(PlaybackQualityLog::Services{
        pool_.onScreen(), television_, [this] { return television_.audio().currentOutputName(); },
        [](GdkMonitor* monitor) {
            // A new roster is read for each lookup, so a screen connected after start is found.
            // Entries are matched by monitor pointer, and a monitor that is not listed gets an
            // empty name from the return below.
            for (const DisplayRoster::Entry& e : DisplayRoster().read())
                if (e.monitor == monitor) return e.name;
            return std::string();
        },
        paths_.logFolder(), Timeline::system(), Clock::system()});
}

std::unique_ptr<Playback::PlaybackSweep> AppGraph::makePlaybackSweep() {
    // The playback sweep of a test instance, when its environment asks.
    return std::make_unique<Playback::PlaybackSweep>(Playback::PlaybackSweep::Services{
        paths_.logFolder(), pool_.onScreen(), remote_->nav(), defaults_, remote_->pagePointer(), Timeline::system(),
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }});
}

std::unique_ptr<Playback::PlaybackSweepRun> AppGraph::makePlaybackSweepRun() {
    // The run drives the sweep it is given and asks television mode through lambdas, so whether
    // the mode can start is judged when the run asks and not when the program starts.
    return std::make_unique<Playback::PlaybackSweepRun>(Playback::PlaybackSweepRun::Services{
        *playbackSweep_, pool_.onScreen(), remote_->nav(), defaults_, environment_,
        [this] { return television_.mode().canStart(); }, [this] { return television_.mode().enter(); },
        [] {
            // Xvfb shows its one output as "screen"; any other is a desktop's.
            for (const DisplayRoster::Entry& e : DisplayRoster().read())
                if (e.connector != "screen") return true;
            // One output with another name is enough for true. Outputs "screen" and "HDMI-1" give
            // true, "screen" alone gives false, and so does an empty roster.
            return false;
        },
        Timeline::system(), Accounts::ownRealName().value_or(""),
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }});
}

// The bundle is taken to lie two levels above the marks' data folder: /opt/app/share/data gives
// /opt/app. A trailing slash counts as a level for parent_path(), so /opt/app/share/data/ would
// give /opt/app/share and the identity would be looked for in the wrong place.
std::unique_ptr<DropboxMusic> AppGraph::makeMusic() {
    // The cover and sound passes' services: the settings' addresses and
    // contact, the program's MusicBrainz pacer and AcoustID setup, and the
    // bundle's version ("0" without one).
    const auto bundle = marks_.dataFolder.parent_path().parent_path();
    // The fallback covers both an unreadable identity and one whose version is empty, so the
    // lookups do not receive an empty version.
    std::string version = "0";
    if (auto identity = qx::BundleIdentity::read(bundle.string()); identity && !identity->version.empty())
        version = identity->version;
    // Takes the pacer from metadata_ instead of making one, so that music lookups and the other
    // metadata lookups are spaced out by the same pacer. metadata_ has to be initialized before
    // this runs.
    DropboxMusic::Lookups lookups{metadata_.musicBrainzBase(), metadata_.coverArtBase(), metadata_.contact(),
                                  version, metadata_.musicBrainzPacer(), metadata_.acoustIDSetup(),
                                  environment_, Timeline::system()};
    return std::make_unique<DropboxMusic>(
        DropboxMusic::setupFor(MusicVerify::read(environment_).privateHome(), paths_, environment_),
        DropboxMusic::Services{musicRanges_, notifications_, Clock::system(), {}, std::move(lookups)});
}

std::unique_ptr<SonosRooms> AppGraph::makeSonosRooms() {
    // The speaker address hook calls dropboxSource(), which makes the source if nobody has asked
    // for it yet. A first request from a speaker can therefore be what creates it.
    return std::make_unique<SonosRooms>(SonosRooms::Setup{
        sonos_, [this] { return OrlenLocalNetwork::answered(defaults_); },
        [this]() -> std::optional<SonosRooms::Item> {
            MPVHostView* host = playerHosts_.current();
            // Both tests are needed before the item is read: there may be no player host, or a
            // host with nothing loaded. Either way the rooms are told there is nothing to play.
            if (!host || !host->currentItem()) return std::nullopt;
            return SonosRooms::Item{host->currentItem()->streamURL, host->currentItem()->entry.title};
        },
        [this](const std::string& url) { return dropboxSource().speakerURL(url); }, &LanAddress::reachableNow,
        [this](const std::string& title, const std::string& message) {
            MenuKitBridge::notice(dialogs_, title, message);
        }});
}

std::unique_ptr<JumpPalette> AppGraph::makeJump() {
    // The jump palette over the main window's top layer.
    JumpPalette::Owners jump;
    // Full screen and reload go through actions_ instead of touching the television or the pool
    // directly, so what these actions do is decided in one place for the palette and for other
    // callers.
    jump.toggleFullScreen = [this] { actions_.perform(ShortcutAction::toggleFullScreen); };
    jump.reloadChannel = [this] { actions_.perform(ShortcutAction::reloadChannel); };
    jump.layer = [this] { return topLayer(); };
    jump.windowNumber = []() -> unsigned long {
        Gtk::Window* window = WindowMemory::main();
        // Zero stands for no main window; xid() needs a real window to ask.
        return window ? QuickX11Window::xid(*window) : 0;
    };
    JumpPalette::Setup setup;
    setup.probeTag = HomeVerify::jumpProbeVariable;
    return std::make_unique<JumpPalette>(channels_, objects_.presence, shell_, objects_.shortcuts, std::move(jump),
                                         std::move(setup));
}

// Collects references and hooks for the navigation settings. The pane changes the pool through
// these hooks, so the graph must stay alive while the pane is up. Memory use and the engine are
// fetched on request, not captured when the pane opens.
NavigationSettingsCompact::Services AppGraph::navigationServices() {
    return NavigationSettingsCompact::Services{
        objects_.shortcuts,
        history_,
        [this] { pool_.reconsider(); },
        [this](WarmLevel level) { pool_.setStoredLevel(level); },
        [] { return ChannelViewPool::webContentMegabytes(); },
        [this]() -> MPVEngine* {
            // The sound devices are the engine's: with nothing played yet
            // the library player makes its engine for them.
            MPVHostView* host = playerHosts_.attached();
            // With no host attached the answer is null, so the pane has to cope with having no
            // engine and hence no sound devices to list.
            return host ? host->engine() : nullptr;
        },
        "/proc",
        railVerify_.state.mode,
    };
}

// Made in place on the first call; later calls return that same router. It is built over the
// graph's shortcuts and handlers, so a change to either does not need a new router.
KeyRouter& AppGraph::routeKeys() {
    if (!keys_) keys_.emplace(objects_.shortcuts, keyHandlers_);
    return *keys_;
}

// A root that exists but is not mapped counts as no layer, so the jump palette is not put over a
// window that cannot be seen. Callers must handle null, which they also get before the main window
// is built and after it is destroyed.
Gtk::Overlay* AppGraph::topLayer() { return root_ && root_->get_mapped() ? &root_->layers() : nullptr; }

Gtk::Widget* AppGraph::accountRow(const Palette& palette) {
    AccountRow::Actions actions;
    actions.signIn = [this] { host_.account.signIn(); };
    actions.checkForUpdates = [this] { host_.account.checkForUpdates(); };
    actions.openSettings = [this](std::optional<std::string> section) { host_.settings.openSettings(std::move(section)); };
    actions.openWindow = [this](const std::string& sceneID) { host_.application.openWindow(sceneID); };
    actions.about = [this] { showAbout(); };
    AccountRowReader reader;
    // The account is asked for once, while the row is built, whereas the actions above reach the
    // host each time they are used. The sample's signed-in answer travels beside it, so a settings
    // render can have its own.
    reader.account = host_.account.account();
    reader.renderSignedIn = renderSample_.accountSignedIn();
    return Gtk::make_managed<AccountRow>(
        AccountRow::Parts{reader, notifications_, accountMenu_, std::move(actions), popups_}, palette);
}

void AppGraph::markWatched(const UnifiedItem& item) { mesh_->markWatched(item); }
void AppGraph::markUnwatched(const UnifiedItem& item) { mesh_->markUnwatched(item); }
// The library's "Needs your eye" entries: the sheet over the main window's content.
void AppGraph::restoreWindow() { WindowMemory::restore(television_, defaults_, false); }

// Raises a request and opens nothing itself. build() hands the same attention_ to the main
// window's root, and the sheet comes from the pane makers, so a request has no content of its own
// here.
void AppGraph::openAttention() { attention_.request(); }

// Dereferences artwork_ and takes the store from upNext_, so it needs a finished graph. The clock
// handle is kept inside the lambda, which lets the row ask for the current time whenever it draws
// instead of using the time it was built.
UpNextRow* AppGraph::makeUpNextRow(ChannelState& state, const Palette& palette) {
    return Gtk::make_managed<UpNextRow>(
        UpNextRow::Services{state, upNext_->store(), host_.settings, SettingsContext{appearance_, defaults_, popups_},
                            defaults_, WatchHistoryView::locale(environment_),
                            [clock = Clock::system()] { return clock->wall(); }, {}, *artwork_},
        palette);
}

Gtk::Widget* AppGraph::makeWatchingPane(const SettingsContext& context) {
    // Kept by the graph and not by the pane, because the pane receives the queue by reference.
    // Opening the pane again uses the same serial queue, so searches from an earlier pane and a
    // later one still run one after another.
    if (!watchingSearches_) watchingSearches_ = std::make_unique<SerialQueue>("watching-search");
    return Gtk::make_managed<ShowsSettings>(
        context, ShowsSettings::Services{upNext_->store(), upNext_->arrivals(), upNext_->ledger(), host_.settings,
                                         *watchingSearches_, [&metadata = metadata_] { return metadata.installedTMDB(); },
                                         *artwork_, WatchHistoryView::locale(environment_),
                                         [clock = Clock::system()] { return clock->wall(); }, watchingVerify_.scrollTarget,
                                         [&presence = objects_.presence] { return presence.visible(); },
                                         [this]() -> std::string {
                                             const MeshNode* node = mesh_->mesh().node();
                                             // There may be no mesh node, for instance when none
                                             // is running; the pane then gets an empty network
                                             // name instead of a null dereference.
                                             return node ? node->homeNetworkName() : std::string();
                                         },
                                         renderSample_});
}

Gtk::Widget* AppGraph::makeAppearancePane(const SettingsContext& context) {
    return Gtk::make_managed<MarkSettingsCompact>(context, MarkSettingsCompact::Services{host_.brand, marks_});
}

Gtk::Widget* AppGraph::makeSignInsPane(const SettingsContext& context) {
    return Gtk::make_managed<SignInsSettingsCompact>(
        context, SignInsSettingsCompact::Services{
                     host_.account, *cloudSync_, host_.signInCodes, renderSample_,
                     WatchHistoryView::locale(environment_), [this](const SettingsContext& rows) -> Gtk::Widget* {
                         // Made when the rows are first built and kept for later ones. The rows
                         // borrow it by reference, so it has to live in the graph, not in this
                         // callback.
                         if (!streamLogins_)
                             streamLogins_ = std::make_unique<StreamLogins>(
                                 host_.signInCodes,
                                 StreamLogins::accessGroup(
                                     qx::Seal::teamOfKeys(qx::QXUpdateService::buildPublisherKeys()).value_or("")),
                                 *Clock::system());
                         // A review render reads no keyring: the rows show the render's sample.
                         return Gtk::make_managed<StreamLoginRows>(rows, *streamLogins_,
                                                                   renderSample_.on() ? StreamLoginRows::Source::renderSample
                                                                                      : StreamLoginRows::Source::keyring);
                     }});
}

FilmMatchingSettingsCompact::Services AppGraph::filmPane(MeshCoordinator& mesh) {
    // One queue is kept for the key work across openings of the pane, so two key changes are
    // handled in order and not side by side. The rescan hook holds `mesh` by reference, so the
    // pane must be gone before the mesh is.
    if (!keyWork_) keyWork_ = std::make_unique<SerialQueue>("settings-tmdb-key");
    return FilmMatchingSettingsCompact::Services{metadata_.keys(), [this] { return metadata_.tmdbEndpoints(); },
                                                 [&mesh] { mesh.rescan(); }, *keyWork_, &renderSample_};
}

FolderSettingsCompact::Services AppGraph::folderPane(MeshCoordinator& mesh) {
    // Calling dropboxSource() here means that opening the folder pane creates the source if it did
    // not exist. The other values are read once, so the verification flags and the locale stay as
    // they were when the pane was made.
    DropboxSettingsCompact::Services dropbox{dropbox_->auth(),
                                             dropboxSource(),
                                             *music_,
                                             &DropboxBinding::rclone,
                                             settingsVerify_.dropboxKeyRowForced,
                                             DropboxVerify::read(environment_).tokenFile.has_value(),
                                             WatchHistoryView::locale(environment_),
                                             &renderSample_};
    // The sharing hook ends in addSharedFolder, the same path the rail and the menu's folder
    // picker take, so folders are added and refusals reported alike from all three. The attention
    // count is read on each call, so the pane can show the present number.
    return FolderSettingsCompact::Services{mesh,
                                           [&mesh] { mesh.rescan(); },
                                           [this, &mesh] { addSharedFolder(mesh, dialogs_); },
                                           [this] { return shell_.attentionCount.get(); },
                                           [this] { openAttention(); },
                                           Environment::home(),
                                           std::move(dropbox)};
}

// Needs a finished remote_, pointer_ and siriRemote_, all dereferenced here without a test. The
// time hook converts the system clock to seconds with a fraction: 1500 milliseconds past the epoch
// reads as 1.5.
RemoteSettingsCompact::Services AppGraph::remotePane() {
    return RemoteSettingsCompact::Services{
        *remote_,
        *pointer_,
        siriRemote_->pairing(),
        siriRemote_->input(),
        siriRemote_->automation(),
        host_.application.remoteTelevision(),
        notifications_,
        [] { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); },
        WatchHistoryView::locale(environment_),
        &renderSample_,
        &host_.permissions.grants().remoteRoute()};
}

// The dialog is made once and shown again later. The name and version are set at that first time,
// since they do not change while the program runs; the icon and the parent window are set on each
// showing because they can.
void AppGraph::showAbout() {
    if (!about_) {
        about_ = std::make_unique<Gtk::AboutDialog>();
        about_->set_program_name("Orlen Player");
        const auto bundle = marks_.dataFolder.parent_path().parent_path();
        // Without a readable identity or with an empty version, the dialog is left without a
        // version instead of showing a made-up one.
        if (auto identity = qx::BundleIdentity::read(bundle.string()); identity && !identity->version.empty())
            about_->set_version(identity->version);
        // Closing a GTK window normally destroys it. Hiding it instead keeps the window behind
        // about_ usable for the next showing.
        about_->set_hide_on_close(true);
    }
    // Looked up on each showing, so a mark chosen in the settings since the last time appears
    // here.
    about_->set_logo_icon_name(OrlenMarkChoice::stored(defaults_).windowIconName(marks_));
    if (auto* main = WindowMemory::main()) about_->set_transient_for(*main);
    AppActivation::activateIgnoringOthers(G_OBJECT(about_->gobj()));
}

// The pointer test comes first because shelf_ is null when no shelf exists. has_focus() speaks of
// the shelf widget itself, so focus on one of its children does not count.
bool AppGraph::shelfHasKeys() const { return shelf_ && shelf_->get_mapped() && shelf_->has_focus(); }

// The palette is chosen from the look at the moment of opening, and the main window passed as
// parent may be null.
void AppGraph::showServicePicker() {
    screens_.presentPicker(channels_, objects_.presence, Palette::forScheme(appearance_.isDark()),
                           WindowMemory::main());
}

GtkWidget* AppGraph::probeHost() {
    // A new GTK widget starts with a floating reference. Sinking it makes that reference the
    // caller's, and adopt() takes it over without adding a second, so exactly one belongs to the
    // graph. This reference keeps the host alive when the content holding it is destroyed.
    if (!probeHost_) probeHost_ = GObjectRef<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(ProbeWebView::makeHost())));
    return probeHost_.get();
}

void AppGraph::closeStores() {
    // The process may end right after: no engine is left half made.
    engineReaper_.settle();
    // If the process ends right after this call, the destructors do not run, so whatever has to
    // reach the disk is pushed out here and not left to them. upNext_ is made in the initializer
    // list and used without a test; remote_ and the quality log are made in the body and are
    // tested.
    upNext_->store().flushTicks();
    if (remote_) remote_->closeFiles();
    if (playbackQualityLog_) playbackQualityLog_->log().flush();
}

AppGraph::~AppGraph() {
    cloudSync_.reset();    // lets the stores go first: no send starts after it
    windowHooks_.reset();  // before the library its naming check uses
    // Goes before the Dropbox source because the mesh holds a hook that calls dropboxSource().
    // That method makes a source when it finds none, so with the order reversed a late call from
    // the mesh would create a new one during teardown.
    mesh_.reset();
    // The source was given references to dropbox_ and metadata_ and a raw pointer to music_, so it
    // is dropped while those still exist.
    dropboxSource_.reset();
    // Emptied before the binding goes, so the host's hooks find no wizard.
    siriRemote_.reset();
    // reset() empties the pointer before it destroys the palette, so the jump action's test
    // already finds null. The palette's own hooks use actions_ and root_, which are still there at
    // this point.
    jump_.reset();
    // The handler captures `this` and uses pool_. Cutting the connection now keeps a late binding
    // change from reaching a pool that is being destroyed.
    bindingsToPages_.disconnect();
    picturesArrived_.disconnect();
}

MusicViews AppGraph::musicViews() {
    // The pane hands the queue it reads; the views act on the music library's
    // own state, which is that queue.
    MusicState& music = music_->state();
    ArtworkLoader* artwork = artwork_.get();
    // Both factories ignore the queue argument and use the captured state, which belongs to
    // music_. The views hold references into it, so they must be gone before music_ is. The
    // artwork loader is a borrowed pointer with the same condition.
    return MusicViews{[&music, artwork](ShellState& shell, MusicQueue&, const Palette& palette) -> Gtk::Widget* {
                          return Gtk::make_managed<MusicHome>(shell, music, palette, artwork);
                      },
                      [&music](ShellState& shell, MusicQueue&, const Palette& palette) -> Gtk::Widget* {
                          return Gtk::make_managed<MusicTransport>(shell, music, palette);
                      }};
}

ChannelTile::PictureSource AppGraph::tilePictures() {
    // The `orlen::` prefix is needed: inside this method the plain name finds the member function
    // first, which takes no arguments and hides the namespace function. The lambda captures the
    // icon store and not the graph, so it can be made as soon as iconStore_ exists, as the
    // initializer list does.
    return [&store = iconStore_](const Channel& c) { return orlen::tilePictures(store, c); };
}

// Maps a scene ID to newly built content for its window. An ID that matches nothing is reported
// and gives null, so the caller must be ready to open no window: "help" would be reported as "the
// help window".
Gtk::Widget* AppGraph::build(const std::string& sceneID) {
    if (sceneID == Scenes::siriRemoteWizardID) return siriRemoteWizard();
    if (sceneID == Scenes::clamshellWizardID) return host_.application.clamshellWizard();
    if (sceneID == Scenes::settingsID) return settingsWindow();
    if (sceneID != Scenes::mainID) {
        notBuilt_.tell("the " + sceneID + " window");
        return nullptr;
    }
    RootView::Options options;
    options.forcedNav = mainWindowVerify_.nav;
    options.restoresWindow = mainWindowVerify_.restoresWindow;
    auto* root = Gtk::make_managed<RootView>(channels_, rail_,
                                             RootServices{pages_, screens_, *panes_, television_, attention_,
                                                          notifications_, objects_, *this},
                                             defaults_, Timeline::system(), std::move(options));
    // Remembered without ownership for topLayer(), and through it for the jump palette. The
    // handler below clears it on destroy unless a newer root has taken its place by then.
    root_ = root;
    root->signal_destroy().connect([this, root] {
        if (root_ == root) root_ = nullptr;
    });
    return root;
}

// Made on the first call, from whichever of the mesh, the speakers or the settings asks first, and
// then shared by them. It dereferences dropbox_, so it may be called only after the constructor
// has made that.
DropboxSource& AppGraph::dropboxSource() {
    if (!dropboxSource_) {
        DropboxSourceServices services{defaults_,      notifications_,          *dropbox_,
                                       paths_.support(), environment_,        &DropboxBinding::rclone,
                                       Timeline::system(), AppNotifications::willTerminate, {}};
        services.makeTMDB = [this] { return metadata_.installedTMDB(); };
        services.makeBrainz = [this] { return metadata_.libraryMusicBrainz(); };
        services.enricher = metadata_.enricherOptions();
        // The pointer is copied once, when the source is made. If the first call came before
        // makeMusic(), the source would keep a null music library for its whole life; that is why
        // music_ is made ahead of the mesh and the rooms' first use.
        services.music = music_.get();
        services.firstWindow = [] { return std::uint64_t{QuickX11Window::firstMappedWindow()}; };
        services.reachable = &LanAddress::reachableNow;
        services.loopbackOnly = OrlenEnvPolicy::isEphemeralInstance(environment_);
        services.run = DropboxSourceVerify::read(environment_);
        dropboxSource_ = std::make_unique<DropboxSource>(std::move(services));
    }
    return *dropboxSource_;
}

// Uses the same log and wording as an unknown scene in build(): a pane called "Shows" is reported
// as "the Settings window's Shows pane".
void AppGraph::missingPane(const std::string& name) { notBuilt_.tell("the Settings window's " + name + " pane"); }

// Goes through dropboxSource(), so a render that reaches this point creates the source if there is
// none.
void AppGraph::renderSamplePhase(bool loading) { dropboxSource().renderSamplePhase(loading); }

void AppGraph::quit() { host_.application.quit(); }

ComingSoonRender* AppGraph::comingSoonRender() {
    return comingSoon_->render([this](int status) { host_.application.quitWithStatus(status); }, artwork_.get());
}

// The frame, the checks and the dispatch over them, made together.
struct AppGraph::WindowHooks {
    // Members are built in this order and destroyed in reverse. frame comes first because the
    // checks take it, library precedes pageChecks, which uses it, and hooks is last because it
    // points at the others. Reordering the declarations would pass references to objects not yet
    // built.
    VerificationHooks frame;
    FullScreenCheck fullScreen;
    NamingCheck naming;
    SidebarFlipProbe flip;
    LibraryPlayCheck library;
    ChannelPageChecks pageChecks;
    MainWindowHooks hooks;

    // Without a running default application, or with one that is not a Gtk::Application, the cast
    // gives null and the list is empty.
    static std::vector<Gtk::Window*> windows() {
        if (auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default()))
            return app->get_windows();
        return {};
    }

    // The parts refer to their sibling members, so the object must stay at one address, which the
    // unique_ptr in the graph ensures. It dereferences mesh_ and playPress_, so the graph has to
    // be complete first.
    explicit WindowHooks(AppGraph& g)
        : frame(g.environment_, Timeline::system(),
                VerificationHooks::Setup{VerificationHooks::folderFrom(g.environment_), {}}),
          fullScreen(FullScreenCheck::Parts{
              frame, g.television_, g.pool_.onScreen(), [] { return WindowMemory::main(); }, &windows,
              [](std::string* error) { return KeySink::xtest("", error); },
              [&g]() -> std::optional<std::string> {
                  const auto look = OrlenAppearance::current(g.homeVerify_.appearance, g.defaults_);
                  // The automatic look forces nothing, so it is given as no value; a fixed light
                  // or dark look is given as its stored text.
                  if (look == AppearanceLook::automatic) return std::nullopt;
                  return Appearance::raw(look);
              },
              [&g] { return g.appearance_.isDark(); }, {}}),
          naming(g.mesh_->mesh(), frame, g.paths_.supportOverride().has_value()),
          flip(frame, g.remoteRail_, SidebarFlipVerify::read(g.environment_), [&g] { g.quit(); }),
          library(LibraryPlayCheck::Parts{
              frame, g.playerHosts_,
              [&g] { return g.shell_.items().copy(); },
              [&g](const UnifiedItem& item, bool fromStart) { g.shell_.play(item, fromStart); }, &windows, {}}),
          pageChecks(ChannelPageChecks::Parts{frame, g.channels_, g.pool_.onScreen(), *g.playPress_, library,
                                              [] { return WindowMemory::main(); },
                                              [](std::string* error) { return KeySink::xtest("", error); }}),
          hooks(MainWindowHooks::Parts{frame, g.environment_, g.channels_, g.rail_, g.pool_, g.defaults_, fullScreen,
                                       naming, g.sidebarRender_, flip, g, &pageChecks}) {}
};

// Made on the first request, which comes once the main window's content is on screen, and by then
// the graph is finished. The returned reference points inside the struct and ends when the
// destructor resets it.
MainWindowHooks& AppGraph::windowHooks() {
    if (!windowHooks_) windowHooks_ = std::make_unique<WindowHooks>(*this);
    return windowHooks_->hooks;
}

void AppGraph::openSettings() { host_.settings.openSettings(std::nullopt); }
void AppGraph::nextChannel() { actions_.perform(ShortcutAction::nextChannel); }
void AppGraph::showFolderPicker() { addSharedFolder(mesh_->mesh(), dialogs_); }

// Gives the caller a rail state of its own. It shares the saved settings, notifications and
// railFocus_ with rail_ but starts with empty overrides, so values that railVerify_ forces on the
// main rail do not carry over.
std::unique_ptr<RailState> AppGraph::railState() {
    return std::make_unique<RailState>(defaults_, notifications_, RailState::Overrides{}, railFocus_,
                                       Timeline::system());
}

// Takes the rail state as an argument so that one set of parts serves both rail_ and a state from
// railState(). The services are handed over as references into the graph, and the account row is
// built only when the rail asks for one, with the palette of that moment.
OrlenRail::Parts AppGraph::parts(RailState& rail) {
    OrlenRail::Parts parts{shell_,    channels_,  rail,      objects_.presence, railIcons_,
                           history_,  railFocus_, objects_.shortcuts, defaults_, host_.settings};
    parts.forcedNestStyle = railVerify_.nestStyle;
    parts.addFolder = [this] { addSharedFolder(mesh_->mesh(), dialogs_); };
    parts.showPicker = [this] { showServicePicker(); };
    parts.accountRow = [this](const Palette& palette) { return accountRow(palette); };
    return parts;
}

Gtk::Widget* AppGraph::settingsWindow() {
    // Captures nothing, so it can be copied both into the view's parts and into the placement call
    // below.
    auto note = [](const std::string& line) { ControlLog::note(line); };
    auto* view = Gtk::make_managed<SettingsView>(
        SettingsView::Parts{{SettingsContext{appearance_, defaults_, popups_}, settingsPanes_, settingsSearch_,
                             host_.settings, mesh_->mesh()},
                            [this] { return host_.application.usageCounters(); },
                            note,
                            Timeline::system()},
        settingsVerify_);
    // Placed outermost: on the right screen while television mode is on.
    WizardPlacement::onFirstShowWithTelevision(
        *view, [this] { return television_.mode().active(); }, [this] { return television_.mode().displayName(); },
        note);
    return view;
}

Gtk::Widget* AppGraph::siriRemoteWizard() {
    // Dereferenced without a test, since siriRemote_ is set in the constructor and emptied in the
    // destructor; the wizard can be built only between the two.
    auto& siri = *siriRemote_;
    auto* view = Gtk::make_managed<SiriRemoteWizardView>(
        SiriRemoteParts{siri.pairing(), siri.input(), siri.automation(), appearance_}, Timeline::system(),
        SiriRemoteWizardView::Options{true, &host_.settings, [](const std::string& line) { ControlLog::note(line); }});
    // Television mode is passed as hooks and not as values, so the placement can ask for its state
    // when the view first shows, which may differ from the state while it was built.
    WizardPlacement::onFirstShow(
        *view, [this] { return television_.mode().active(); },
        [this] { return television_.mode().displayName(); }, [](const std::string& line) { ControlLog::note(line); });
    return view;
}

}  // namespace orlen
