#pragma once
// The application's objects, made once by the composition root when the
// application starts (on the main loop, after the toolkit is up) and torn
// down with it: the preferences' readers, the navigation states, the channel
// pages and their pool, the watch history, and the content of every window.
// Each object is given what it uses when it is made; subsystems reach one
// another through the interfaces bound here.
#include <memory>

#include <gtkmm/aboutdialog.h>
#include <optional>

#include "ChannelModelVerify/ChannelModelVerify.hpp"
#include "ChannelModel/ChannelOpenSpans.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Commands/AppActions.hpp"
#include "Channels/ChannelAddSite.hpp"
#include "Channels/ChannelIconStore.hpp"
#include "Channels/ChannelObjects.hpp"
#include "Channels/GObjectRef.hpp"
#include "Channels/NetworkReach.hpp"
#include "Channels/ChannelPageServices.hpp"
#include "Channels/ChannelSignInReader.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "ChannelsVerify/ChannelsVerify.hpp"
#include "Channels/PageOnScreen.hpp"
#include "HomeVerify/HomeVerify.hpp"
#include "Home/WatchHistoryView.hpp"
#include "MainWindow/HomeGridScreens.hpp"
#include "MainWindowVerify/MainWindowVerify.hpp"
#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include "QuickPlayerVerify/QuickPlayerVerify.hpp"
#include "MainWindow/OrlenMenu.hpp"
#include "MainWindow/PoolPages.hpp"
#include "MainWindow/RootView.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Environment.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailState.hpp"
#include "RailVerify/RailVerify.hpp"
#include "Support/AppPaths.hpp"
#include "Rail/RemoteRailBridge.hpp"
#include "App/DropboxBinding.hpp"
#include "App/MeshBinding.hpp"
#include "Music/DropboxMusic.hpp"
#include "App/AppKeys.hpp"
#include "App/CloudSyncBinding.hpp"
#include "MediaMetadata/MetadataClients.hpp"
#include "Platform/Keychain.hpp"
#include "App/AppPanes.hpp"
#include "App/ComingSoonBinding.hpp"
#include "App/UpNextBinding.hpp"
#include "App/SiriRemoteBinding.hpp"
#include "Home/JumpPalette.hpp"
#include "Library/LibraryGrid.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "Platform/HttpClient.hpp"
#include "Home/OrlenMarkChoice.hpp"
#include "MenuKit/AccountMenu.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "MenuKit/AccountServices.hpp"
#include "RemoteHost/PointerControl.hpp"
#include "RemoteHost/AccountPairing.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "RoomDevices/AvahiServiceBrowse.hpp"
#include "RoomDevices/DeviceHub.hpp"
#include "RoomDevices/SonosControl.hpp"
#include "Platform/MprisPlayer.hpp"
#include "Mesh/SonosRooms.hpp"
#include "App/DiagnosticsBinding.hpp"
#include "Platform/Defaults.hpp"
#include "Settings/RenderSample.hpp"
#include "Platform/SerialQueue.hpp"
#include "Settings/SettingsRequest.hpp"
#include "SettingsVerify/SettingsVerify.hpp"
#include "SettingsWindow/SettingsPlaceholderPane.hpp"
#include "SettingsWindow/SettingsRender.hpp"
#include "WindowChecks/HomeRender.hpp"
#include "WindowChecks/MainWindowHooks.hpp"
#include "WindowChecks/SidebarRender.hpp"
#include "SettingsWindow/SettingsSearchKey.hpp"
#include "SettingsWindow/MarkSettingsCompact.hpp"
#include "SettingsWindow/SettingsWindowPanes.hpp"
#include "SettingsWindow/SignInsSettingsCompact.hpp"
#include "Shell/Scenes.hpp"
#include "UpNext/UpNextStore.hpp"
#include "Watching/RecentlyWatched.hpp"
#include "Watching/WatchNotes.hpp"
#include "Watching/UpNextRow.hpp"
#include "WatchingVerify/WatchingVerify.hpp"

namespace orlen {

class FrontPlayers;
class PermissionsBinding;
class ProfileAutoPick;
class QuickPlayerController;
class PlaybackQualityLog;
namespace Playback {
class PlayPress;
class PlaybackSweep;
class PlaybackSweepRun;
}

class Appearance;
class Defaults;
class KeychainItems;
class StreamLogins;
class NotBuiltLog;
class NotificationCenter;
class OrlenLiveWork;
class TelevisionBinding;
class UsageCounting;

// The shared-folder picker over the coordinator, its refusals told in a notice
// among `dialogs`' sessions.
void addSharedFolder(MeshCoordinator& mesh, qx::QXDialog& dialogs);

class AppGraph : public SceneContent,
                 private ShellActions,
                 private WindowRestore,
                 private SettingsRender::Host,
                 private HomeRender::Host,
                 private SidebarRender::Host,
                 private MainWindowHooks::Host {
public:
    // What the application around the graph gives it; every member is required.
    // What the graph asks of the application around it; the application
    // implements it.
    // Also lists the application's windows for the Coming Soon press plan.
    class Application : public MeshBinding::NowPlayingInstaller, public CSPressPlan::Windows {
    public:
        // Opens a window scene by id.
        virtual void openWindow(const std::string& sceneID) = 0;
        // The clamshell window's content (the application's guards own the lid hold).
        virtual Gtk::Widget* clamshellWizard() = 0;
        // The television the big-screen offer sees, for the phone's answers.
        virtual std::optional<std::string> bigScreenName() = 0;
        // What the Remote pane's television groups call (the guards' battery,
        // big-screen and lid operations).
        virtual RemoteSettingsCompact::Television remoteTelevision() = 0;
        // The running diagnostics hub's usage counters; null without a hub.
        virtual UsageCounting* usageCounters() = 0;
        // The open Quick Players, oldest first (none before they start).
        virtual std::vector<std::shared_ptr<QuickPlayerController>> quickPlayers() = 0;
        // Ends the application through its quit path.
        virtual void quit() = 0;
        // The same, the run then ending with `status` (a failed check's 1).
        virtual void quitWithStatus(int status) {
            (void)status;
            quit();
        }
    };
    struct Host {
        SettingsRequest& settings;  // the Settings window, on a section, and the section asked
        AccountServices& account;  // the account row's account, sign-in and update check
        // The live-work readings the pages and the remote stamp.
        OrlenLiveWork& liveWork;
        Application& application;
        // The permission catalogue: the pointer control's offer, the Apple
        // TV remote's access request.
        PermissionsBinding& permissions;
        // The signed-in account, for the watch ledger's sync.
        AccountSession& session;
        // Failed pages, channel-open spans and remote commands, counted by
        // the diagnostics hub once it started.
        DiagnosticsBinding& diagnostics;
        // What the Appearance pane applies and sends, and the keyring item
        // holding the sign-in code.
        MarkSettingsCompact::Brand& brand;
        KeychainItems& signInCodes;
    };

    // The Play menu's commands go to what is in front (front()).
    // The pool shows its pages through `pageOnScreen`.
    // `notifications` carries the application's notices between its objects;
    // its cards run among `dialogs`' sessions and its popups go through `popups`.
    // Its views follow `appearance`.
    // `keychain`: the run's secrets (the metadata clients' keys).
    // `homeVerify`, `playerVerify`: the home screen's and the player's switches, read once by the
    // application (it outlives the graph).
    // `paths`: where the application keeps its files, made once by the application.
    AppGraph(NotBuiltLog& notBuilt, TelevisionBinding& television, PageOnScreen& pageOnScreen, Defaults& defaults,
             std::shared_ptr<Keychain> keychain, NotificationCenter& notifications, qx::QXDialog& dialogs, qx::QXPopupPresenter& popups,
             Appearance& appearance, const EnvMap& environment, const HomeVerify& homeVerify,
             const QuickPlayerVerify& playerVerify, const AppPaths& paths, Host host);
    ~AppGraph() override;
    AppGraph(const AppGraph&) = delete;
    // The quit's close of what the graph's stores still hold in memory (the
    // watch ticks not yet in the ledger, the lines the logs have queued) and
    // of the files naming this run (the remote's pairing link); every object
    // is still alive. The ledger,
    // the library's and the watch progress's databases and the sign-in vault
    // commit each write as it is made, so nothing of theirs waits here.
    void closeStores();
    AppGraph& operator=(const AppGraph&) = delete;

    ChannelState& channels() { return channels_; }
    RailState& rail() { return rail_; }
    ChannelViewPool& pool() { return pool_; }
    RemoteRailBridge& remoteRail() { return remoteRail_; }
    // "Add a service" from either sidebar: the service picker over the main window.
    void showServicePicker();
    OrlenMenu& menu() { return menu_; }
    FrontPlayers& front() { return *front_; }
    // The phone remote's host; start-up calls `remote().start(&channels())`.
    RemoteControl& remote() { return *remote_; }
    // The Sonos speakers on the local network.
    SonosControl& sonos() { return sonos_; }
    // The room's devices on the phone remote, and the Play menu's Sonos rooms.
    DeviceHub& devices() { return *devices_; }
    SonosRooms& sonosRooms() { return *sonosRooms_; }
    // The Apple TV remote's listener, feeding the remote host.
    SiriRemoteBinding& siriRemote() { return *siriRemote_; }
    // Passes a channel's profile picker; start-up starts it after the remote host.
    ProfileAutoPick& profileAutoPick() { return *profileAutoPick_; }
    // The host of the pages read off screen (ProbeWebView's), one for the
    // process, put into the first main window's content that asks.
    GtkWidget* probeHost();
    PlaybackQualityLog& playbackQualityLog() { return *playbackQualityLog_; }
    // Presses a channel page's Play control for the measuring runs.
    Playback::PlayPress& playPress() { return *playPress_; }
    Playback::PlaybackSweepRun& playbackSweep() { return *playbackSweepRun_; }
    ShellState& shell() { return shell_; }
    // The household library: coordinator, watch progress and their neighbours.
    MeshBinding& mesh() { return *mesh_; }
    // The Dropbox sign-in and its window.
    DropboxBinding& dropbox() { return *dropbox_; }
    // The Dropbox library, made on first use (the start-up work's Dropbox
    // step, or the household library's first look).
    DropboxSource& dropboxSource();
    // The watch ledger and the Up Next store.
    UpNextBinding& upNext() { return *upNext_; }
    // The Coming Soon model: none until the turn after the Up Next store.
    ComingSoonModel* comingSoon() { return comingSoon_->model(); }
    ChannelObjects& objects() { return objects_; }
    // The channel sign-ins carried to the account: the launch's automatic
    // sends, the menu's commands, the Sign-ins pane's flows.
    CloudSyncBinding& cloudSync() { return *cloudSync_; }
    // The app-wide shortcut actions over these states.
    AppActions& actions() { return actions_; }
    // Makes the key router over the shortcut store with the application's
    // steps (start-up's "shortcut actions"); once: a second call keeps it.
    KeyRouter& routeKeys();
    // The key router once start-up has made it, else null.
    KeyRouter* keys() { return keys_ ? &*keys_ : nullptr; }
    // The jump palette over the main window.
    JumpPalette& jump() { return *jump_; }
    // The main window's top layer while its content is on screen, else null.
    Gtk::Overlay* topLayer();
    // The top-shelf home holds the keyboard (its arrows are its own then).
    bool shelfHasKeys() const;

    // The titles the account row offered when it last came on screen.
    const AccountMenuRecord& accountMenu() const { return accountMenu_; }
    // The program's mark pictures and icons.
    const MarkFiles& marks() const { return marks_; }
    // The standard About window: name, version and the mark.
    void showAbout();
    TelevisionBinding& television() { return television_; }
    // The application's card sessions.
    qx::QXDialog& dialogs() { return dialogs_; }
    // The library player's host views as the key path reaches them.
    MPVHostRegistry& playerHosts() { return playerHosts_; }

    // SceneContent: the hub is the root view over the application's states,
    // beside the wizards' and the Settings window's contents.
    Gtk::Widget* build(const std::string& sceneID) override;
    // The Settings window's content.
    Gtk::Widget* settingsWindow();
    // Ctrl+F into the Settings window's search field.
    SettingsSearchKey& settingsSearch() { return settingsSearch_; }
    // The Apple TV remote's wizard window content.
    Gtk::Widget* siriRemoteWizard();
    // The off-screen render of the Settings panes (the launch starts it when asked).
    SettingsRender& settingsRender() { return settingsRender_; }
    // The home grid's and the sidebar's off-screen renders (the launch and the
    // main window's content start them when asked).
    HomeRender& homeRender() { return homeRender_; }
    // The Coming Soon render when one is asked (made at the first call); it
    // quits with its status.
    ComingSoonRender* comingSoonRender();
    SidebarRender& sidebarRender() { return sidebarRender_; }

private:
    NotBuiltLog& notBuilt_;
    TelevisionBinding& television_;
    Defaults& defaults_;
    NotificationCenter& notifications_;
    qx::QXDialog& dialogs_;
    qx::QXPopupPresenter& popups_;
    Appearance& appearance_;
    EnvMap environment_;
    const AppPaths& paths_;
    Host host_;
    // The verification switches of what the graph makes, each read once from
    // `environment_` (the home screen's and the player's by the application,
    // which outlives the graph).
    const HomeVerify& homeVerify_;
    const RailVerify railVerify_ = RailVerify::read(environment_);
    const MainWindowVerify mainWindowVerify_ = MainWindowVerify::read(environment_);
    const QuickPlayerVerify& playerVerify_;
    const ChannelModelVerify channelModelVerify_ = ChannelModelVerify::read(environment_);
    const ChannelsVerify channelsVerify_ = ChannelsVerify::read(environment_);
    const WatchingVerify watchingVerify_ = WatchingVerify::read(environment_);
    // The Settings window's and the review renders' switches, read once.
    const SettingsVerify settingsVerify_ = SettingsVerify::read(environment_);
    // The review renders' samples: their switches, read from the entry's
    // environment, and the settings render's verify suite (kept in memory).
    Defaults renderSuite_;
    RenderSample renderSample_;
    // The stream logins the Sign-ins pane's rows edit (made at the first pane).
    std::unique_ptr<StreamLogins> streamLogins_;

    ChannelObjects objects_;
    // Before every view: the library player's engines are let go through them.
    MPVHostRegistry playerHosts_;
    EngineReaper engineReaper_;
    ChannelIconStore iconStore_;
    sigc::connection picturesArrived_;
    ChannelState channels_;
    RailFocus railFocus_;
    RailState rail_;
    // The metadata clients' shared addresses, cooldowns, pacer and key.
    MetadataClients metadata_;
    // The routes every library server of the run shares ("/upnext.ics").
    std::shared_ptr<MeshRoutes> meshRoutes_ = std::make_shared<MeshRoutes>();
    // Before Up Next, whose store reads its latest titles from its start.
    RecentlyWatched history_;
    std::unique_ptr<UpNextBinding> upNext_;
    // The pages' watch reports, to the history and the store.
    WatchNotes watchNotes_;
    // Made after Up Next, gone before it.
    std::unique_ptr<ComingSoonBinding> comingSoon_;
    // The home screen's Up Next row over the store, on `state`.
    UpNextRow* makeUpNextRow(ChannelState& state, const Palette& palette);
    // ShellActions: the marks go to the watch progress once it is connected,
    // the attention row opens the sheet over the root view.
    void markWatched(const UnifiedItem& item) override;
    void markUnwatched(const UnifiedItem& item) override;
    void openAttention() override;
    // WindowMemory's restore of the main window. The root view asks it only
    // outside verification runs (MainWindowVerify::restoresWindow), so it is
    // never one here.
    void restoreWindow() override;
    // The library views' actions reach the graph.
    ShellState shell_{*this};
    ChannelSignInReader signInReader_;
    // Whether the computer is online, for the channel pages' failure cards.
    NetworkReach network_{NetworkReach::systemWatch("com.marivone.orlen.channel-path")};
    ChannelPageServices pageServices_;
    ChannelViewPool pool_;
    sigc::connection bindingsToPages_;
    PoolPages pages_;
    // Over the channel stores, the pool and the ledger; gone before them.
    std::unique_ptr<CloudSyncBinding> cloudSync_;
    HomeGridScreens screens_{HomeGridScreens::Parts{objects_.presence, railFocus_, objects_.shortcuts, defaults_,
                                                    &pages_, &history_, nullptr, tilePictures(),
                                                    WatchHistoryView::locale(environment_),
                                                    [this](ChannelState& state, const Palette& palette) {
                                                        return makeUpNextRow(state, palette);
                                                    },
                                                    [this](ChannelState& state, const Palette& palette) {
                                                        return comingSoon_->screen(state, palette, artwork_.get());
                                                    },
                                                    Timeline::system()},
                             homeVerify_.run()};
    AttentionRequests attention_;
    RemoteRailBridge remoteRail_{rail_};
    StoreIcons railIcons_{iconStore_};
    // What the main window's panes are made of.
    class PaneMakers;
    std::unique_ptr<PaneMakers> paneMakers_;
    std::unique_ptr<AppPanes> panes_;
    // The library pane's pictures.
    HttpClient artworkHttp_;
    std::unique_ptr<ArtworkLoader> artwork_;
    ChannelOpenSpans openSpans_;
    // What is in front of the user: the program's own player there, for the
    // remote's play/pause, skips and state, and the surface every input
    // source's playback commands go to.
    std::unique_ptr<FrontPlayers> front_;
    OrlenMenu menu_;
    AppActions actions_;
    AppKeys keyHandlers_{*this};
    std::optional<KeyRouter> keys_;
    std::unique_ptr<ChannelAddSite> addSite_;
    // The phone's trackpad as this computer's pointer (the remote's commands reach it).
    std::unique_ptr<PointerControl> pointer_;
    // Pairing by account: the root pairing secret and this computer's entry
    // in the household list, over a client of its own.
    HttpClient accountPairingHttp_;
    std::unique_ptr<AccountPairing> accountPairing_;
    std::unique_ptr<RemoteControl> remote_;
    // The speakers' SOAP calls have a client of their own.
    HttpClient speakerHttp_;
    SonosControl sonos_{SonosControl::Config{}, speakerHttp_};
    // The Spotify player on this computer, through its MPRIS service.
    MprisPlayer spotify_{"org.mpris.MediaPlayer2.spotify"};
    // The Apple TVs on the network.
    AvahiServiceBrowse appleTVs_{DeviceHub::appleTVService};
    std::unique_ptr<DeviceHub> devices_;
    std::unique_ptr<SonosRooms> sonosRooms_;
    std::unique_ptr<SiriRemoteBinding> siriRemote_;
    std::unique_ptr<ProfileAutoPick> profileAutoPick_;
    std::unique_ptr<PlaybackQualityLog> playbackQualityLog_;
    std::unique_ptr<Playback::PlayPress> playPress_;
    std::unique_ptr<Playback::PlaybackSweep> playbackSweep_;
    std::unique_ptr<Playback::PlaybackSweepRun> playbackSweepRun_;
    GObjectRef<GtkWidget> probeHost_;
    // The one client of the music library's range reads, declared before
    // the library so that it outlives the library's workers.
    HttpClient musicRanges_{HTTPByteSource::clientOptions()};
    // The Dropbox music library: made before the household library, which
    // hands it every listing, and gone after it.
    std::unique_ptr<DropboxMusic> music_;
    std::unique_ptr<MeshBinding> mesh_;
    std::unique_ptr<DropboxBinding> dropbox_;
    // The Dropbox library: gone after the household library that reads it.
    std::unique_ptr<DropboxSource> dropboxSource_;
    std::unique_ptr<JumpPalette> jump_;
    // The Settings window: where Ctrl+F finds its search field, and its panes
    // (those not built yet say so once each).
    SettingsSearchKey settingsSearch_;
    SettingsPlaceholderPanes placeholderPanes_{[this](const std::string& name) { missingPane(name); }};
    void missingPane(const std::string& name);
    SettingsWindowPanes settingsPanes_{SettingsWindowPanes::Parts{[this] { return host_.diagnostics.hub(); }, paths_,
                                                                  WatchHistoryView::locale(environment_),
                                                                  Clock::system(), placeholderPanes_,
                                                                  objects_.shortcuts,
                                                                  [this]() -> KeyRouter& { return routeKeys(); },
                                                                  navigationServices(),
                                                                  [this](const SettingsContext& context) {
                                                                      return makeWatchingPane(context);
                                                                  },
                                                                  [this](const SettingsContext& context) {
                                                                      return makeAppearancePane(context);
                                                                  },
                                                                  [this](const SettingsContext& context) {
                                                                      return makeSignInsPane(context);
                                                                  },
                                                                  [this](MeshCoordinator& mesh) { return filmPane(mesh); },
                                                                  [this](MeshCoordinator& mesh) {
                                                                      return folderPane(mesh);
                                                                  },
                                                                  [this] { return remotePane(); }}};
    // What the Remote pane drives.
    RemoteSettingsCompact::Services remotePane();
    // What the Film matching and Folders panes work with, and the worker of
    // the film pane's keyring and key checks (made at the first pane).
    FilmMatchingSettingsCompact::Services filmPane(MeshCoordinator& mesh);
    FolderSettingsCompact::Services folderPane(MeshCoordinator& mesh);
    std::unique_ptr<SerialQueue> keyWork_;
    // The Settings window's Watching pane, and the queue its searches run on.
    Gtk::Widget* makeWatchingPane(const SettingsContext& context);
    // The Appearance and Sign-ins panes.
    Gtk::Widget* makeAppearancePane(const SettingsContext& context);
    Gtk::Widget* makeSignInsPane(const SettingsContext& context);
    std::unique_ptr<SerialQueue> watchingSearches_;
    NavigationSettingsCompact::Services navigationServices();
    // The settings render over the verify suite and the panes; SettingsRender::Host:
    // the Dropbox source is not part of this build; the quit is the application's.
    SettingsRender settingsRender_;
    void renderSamplePhase(bool loading) override;
    // The quit of every render: the application's.
    void quit() override;
    // The home render over the live channels; the sidebar render over the
    // live objects, a sidebar state of each look's own (SidebarRender::Host).
    HomeRender homeRender_;
    SidebarRender sidebarRender_;
    std::unique_ptr<RailState> railState() override;
    OrlenRail::Parts parts(RailState& rail) override;
    // The main window's verification hooks over the live objects, made at the
    // first dispatch (the library is made after the graph's members), and
    // what they ask of the application (MainWindowHooks::Host).
    struct WindowHooks;
    std::unique_ptr<WindowHooks> windowHooks_;
    MainWindowHooks& windowHooks();
    void openSettings() override;
    void nextChannel() override;
    void showFolderPicker() override;
    Gtk::Widget* accountRow(const Palette& palette);
    // What the channel tiles show: the icon store's pictures.
    ChannelTile::PictureSource tilePictures();
    // The library pane's music views over the music library's state.
    MusicViews musicViews();

    // The objects that need several collaborators, each made once by the
    // constructor, in this order, from what is made before it.
    std::unique_ptr<ChannelAddSite> makeAddSite(const std::string& site);
    std::unique_ptr<DeviceHub> makeDevices();
    // The phone remote's reach into the application (after the pointer and
    // the devices).
    RemoteControl::Environment remoteEnvironment();
    std::unique_ptr<AccountPairing> makeAccountPairing(bool testInstance);
    std::unique_ptr<PlaybackQualityLog> makePlaybackQualityLog();
    std::unique_ptr<Playback::PlaybackSweep> makePlaybackSweep();       // after the remote
    std::unique_ptr<Playback::PlaybackSweepRun> makePlaybackSweepRun(); // after the sweep
    std::unique_ptr<DropboxMusic> makeMusic();
    std::unique_ptr<SonosRooms> makeSonosRooms();
    std::unique_ptr<JumpPalette> makeJump();

    MarkFiles marks_;
    AccountMenuRecord accountMenu_;
    std::unique_ptr<Gtk::AboutDialog> about_;
    Gtk::Widget* shelf_ = nullptr;  // the top shelf on screen
    RootView* root_ = nullptr;      // the main window's content
};

}  // namespace orlen
