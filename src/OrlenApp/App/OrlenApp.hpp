#pragma once
// The application object and the composition root: one GTK application per
// user (a second launch hands its links and files to the running copy), its
// windows, its delegate and the one quit path (should-terminate, will-terminate
// observers, end of the loop). It makes the application's objects (AppGraph)
// and binds every interface a lower module declares to the subsystem that
// implements it.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm.h>
#include <sigc++/trackable.h>

#include "App/AccountBinding.hpp"
#include "App/LinkBinding.hpp"
#include "App/BrandBinding.hpp"
#include "App/NotBuiltLog.hpp"
#include "App/PermissionsBinding.hpp"
#include "Channels/ResourceFolder.hpp"
#include "App/UpdaterDialogs.hpp"
#include "UpdaterService/QXUpdateFlow.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "UpdateExperience/OrlenHelp.hpp"
#include "UpdateExperience/QXMenuController.hpp"
#include "UpdateExperience/QXUpdateExperience.hpp"
#include "UpdateExperience/QXUpdateToastPanel.hpp"
#include "ChannelKeys/SwitcherGate.hpp"
#include "App/DiagnosticsBinding.hpp"
#include "Diagnostics/EngineHubMaker.hpp"
#include "Diagnostics/OrlenDiagnosticsApp.hpp"
#include "HomeVerify/HomeVerify.hpp"
#include "OrlenDiagnosticsVerify/DiagnosticsVerify.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Clock.hpp"
#include "Platform/CodePages.hpp"
#include "Platform/EntryServices.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/SystemBus.hpp"
#include "Platform/Timeline.hpp"
#include "Platform/WindowTracker.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Shell/AppDelegate.hpp"
#include "QXMenuKit/QXToplevelSizeGuard.hpp"
#include "Shell/DockPolicyGate.hpp"
#include "Shell/FrameMemory.hpp"
#include "Shell/LaunchServices.hpp"
#include "App/QuickPlayerRun.hpp"
#include "App/QuickPlayerServices.hpp"
#include "App/AppRenders.hpp"
#include "App/FeedbackBinding.hpp"
#include "App/PageProbes.hpp"
#include "Feedback/FeedbackComposerWindow.hpp"
#include "Feedback/FeedbackScreenshotReporter.hpp"
#include "App/TelevisionGuards.hpp"
#include "App/TelevisionBinding.hpp"
#include "Channels/PageOnScreen.hpp"
#include "Television/TouchReady.hpp"
#include "Shell/LifeCycle.hpp"
#include "Settings/SettingsRequest.hpp"
#include "Shell/ModalRun.hpp"
#include "Support/AppPaths.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "Updater/QXUpdate.hpp"
#include "Shell/Scenes.hpp"
#include "ShellVerify/ShellVerify.hpp"

namespace orlen {

class AppGraph;
class LinkBinding;
class MenuBar;
class StartupWork;
class VerificationHooks;

class OrlenApp : public AppControl,
                 public TelevisionSource,
                 public SceneContent,
                 public SceneHost,
                 public DockPolicyGate::Host,
                 public QuickPlayerServices::Started,
                 public sigc::trackable {
public:
    // Over the run's `services`: what the process entry made (the notices,
    // the window tracker, the preference stores, the environment as the
    // application's entry read it), or a test's own. `quickPlayer`, when
    // given, is the Quick Player the launch steps ask in place of the
    // application's own (a test's stand-in); `launchChecks`, when given, the
    // time line the window check after launch waits on (else the system's).
    // `ending` is how the run ends once the quit has closed every store: the
    // process entry's ends the process there with the run's status, without
    // the destructors of the toolkit and of the objects below (they hold
    // nothing that is not on disk by then); a test's records it and lets
    // run() return.
    // `terminationReceived`, when given, runs on the termination signal's
    // watcher thread as a SIGTERM arrives, before the quit reaches the main
    // loop (the process entry lets go of "serving" there, so a launch from
    // then on waits for this copy's end rather than handing itself to a copy
    // that is going).
    using Ending = std::function<void(int status)>;
    OrlenApp(std::vector<std::string> args, EntryServices services, Ending ending,
             QuickPlayerLaunch* quickPlayer = nullptr, std::shared_ptr<Timeline> launchChecks = nullptr,
             std::function<void()> terminationReceived = nullptr);
    // Logged once the will-terminate observers of the ordinary quit have run.
    // Seconds after the main window's start-up work that the allocator's
    // free memory is handed back and the code mapped by then is dropped.
    static constexpr double settledGiveBackSeconds = 10;
    static constexpr const char* quitLine = "ORLEN_QUIT: the will-terminate observers ran; the main loop ends";
    ~OrlenApp() override;
    int run();

    // The D-Bus name: the bundle identifier, or for a test instance a name of
    // its own derived from its support folder, so a test never reaches the
    // user's running copy (and two processes of one test do reach each other).
    static std::string applicationID(const std::map<std::string, std::string>& environment);

    Glib::RefPtr<Gtk::Application> application() const { return app_; }
    Scenes& scenes() { return *scenes_; }
    AppDelegate& delegate() { return *delegate_; }
    // The launch services the root bound (every one of them).
    const LaunchServices& launchServices() const { return *services_; }
    LifeCycle& lifeCycle() { return life_; }
    // The application's objects, from start-up on.
    AppGraph* graph() { return graph_.get(); }
    // The update card and toast, from start-up on.
    qx::QXUpdateExperience* updateExperience() { return experience_.get(); }
    qx::QXUpdateToastPanel* updateToast() { return updateToast_.get(); }
    qx::OrlenHelp& help() { return help_; }
    // The menu bar, the verification hooks and the main window's start-up
    // work, from start-up on.
    MenuBar* menuBar() { return menuBar_.get(); }
    VerificationHooks* hooks() { return hooks_.get(); }
    StartupWork* startupWork() { return startup_.get(); }

    // Opens a window by its scene identifier ("main", "clamshell-wizard",
    // "siri-remote-wizard", "settings").
    Gtk::Window* openWindow(const std::string& id) { return scenes_->open(id); }

    SwitcherGate::Policy activationPolicy() const { return policy_; }
    // Some window of ours has the focus, as the window tracker last told.
    bool isActive() const { return entry_.windows.applicationActive(); }

    // AppControl
    void setActivationPolicy(SwitcherGate::Policy policy) override;
    void startSwitcherGate() override;
    void installTerminationSignal() override;
    void startDiagnostics() override;
    void terminate() override;
    bool hasCountingWindow() override;
    std::optional<std::string> reopenInBackground() override;

    // TelevisionSource: what the toolkit's start made, while the graph lives.
    TelevisionBinding* madeTelevision() override { return television_.get(); }
    const ShortcutStore* madeShortcuts() override;

    // SceneContent
    Gtk::Widget* build(const std::string& sceneID) override;
    // SceneHost
    bool mayPresent() override;
    void mainMade(Gtk::Window& window) override;
    void mainShown(Gtk::Window& window) override;
    // DockPolicyGate::Host
    bool hidden() override { return false; }  // a Linux desktop has no application-wide hide
    SwitcherGate::Policy current() override { return policy_; }
    void set(SwitcherGate::Policy policy) override { setActivationPolicy(policy); }
    std::vector<SwitcherGate::WindowFacts> windows() override { return windowFacts(); }
    void observeWindows(std::function<void()> observer) override { windowObservers_.push_back(std::move(observer)); }
    void disableSecureInput() override {}  // no secure keyboard entry is held on this platform
    // QuickPlayerServices::Started: the players and the launch record, from start-up on.
    QuickPlayerRun* quickPlayerRun() override { return quickRun_.get(); }

private:
    LaunchServices bindLaunchServices(QuickPlayerLaunch& quickPlayer);
    // The update experience, once the toolkit made it (else the stand-in says so).
    void adoptExperience(const std::string& appName, const OrlenBrand::Color& accent);
    void makeUpdateExperience();
    // The updater's service over this run's parts.
    qx::QXUpdateService::Parts updaterParts();
    // Opens a link or a mail address with the desktop's default handler.
    static void openURI(const std::string& uri);
    // The permission wizard's store: the suite FLEET_CAPTURE_DEFAULTS_SUITE
    // names when it is a plain name, else the standard store.
    Defaults& permissionStore();
    // The permission layer's parts: this system's, the quit and the live-work
    // hold, the wizard window's placement (off the television while its mode
    // holds it), appearance and the main window, and the demo's notices.
    PermissionsBinding::Setup permissionsSetup();
    // A connection of the run's own to the session bus; none (logged) without one.
    static GDBusConnection* connectSessionBus();
    void onStartup();
    // The cloud sync's lock choice after a sign-in (none before the graph).
    void afterAccountSignIn();
    void startQuickPlayer();
    bool hubGateClosed();
    void onActivate();
    void onOpen(const std::vector<Glib::RefPtr<Gio::File>>& files, const Glib::ustring& hint);
    void finishLaunchingOnce();
    void armLifeLimit();
    void installCommands();
    void installExtDisplayProbe(AppGraph& g);
    // Television mode once the toolkit is up; before it, one that holds nothing.
    Television& television();
    void finishTerminate();
    // The quit's explicit close, after the last turns of the main loop and
    // before the ending: the window frames still waiting for their half
    // second were written as the loop ended; here the graph's stores let go
    // of what they hold in memory, then every preference store's writes
    // reach the disk. Every object is alive throughout.
    void closeStores();
    void installActions();
    void watchWindow(Gtk::Window* window);
    void windowsChanged();
    std::vector<SwitcherGate::WindowFacts> windowFacts();

    std::vector<std::string> args_;
    EntryServices entry_;
    Ending ending_;
    std::function<void()> terminationReceived_;
    EnvMap environment_;
    // The home screen's verification switches (the look among them), read once.
    HomeVerify homeVerify_;
    // The frame's verification switches, read once from `environment_`.
    const ShellRun shellVerify_;
    // Where the application keeps its files (a test instance's own support
    // folder among them), made once from `environment_`.
    const AppPaths paths_;
    // The standard preference store of the process.
    Defaults& defaults_;
    // How the desktop and "orlen.appearance" want things drawn; every window
    // of the application follows it.
    SystemAppearance appearance_;
    // Memory kept for software-drawn frames (GSK's cairo renderer): every
    // window's first realize asks; the first one drawn in software serves
    // the display.
    FrameMemory frameMemory_;
    LifeCycle life_;
    // The application's blocking card sessions and its popups' one presenter.
    qx::QXDialog dialogs_{appearance_};
    // What this build lacks says so once.
    NotBuiltLog notBuilt_;
    // The updater: its work queue, its own HTTP client, the clock of its
    // timers, the session bus its check signal comes on, and the service.
    SerialQueue updateQueue_{"qx.update"};
    HttpClient updateHttp_;
    std::shared_ptr<Timeline> updateClock_ = Timeline::system();
    // The timeline every timer of the application's own runs on: the system's.
    std::shared_ptr<Timeline> timeline_ = updateClock_;
    bus::GPtr<GDBusConnection> sessionBus_{connectSessionBus()};
    // The update's check, download and hand-over to the swap helper, which
    // quits through the shell's own quit path; the service hands it every check.
    // The card sessions end, the shell's own quit path runs, and a quit
    // refused for good still gives every will-terminate observer its turn.
    class UpdateQuit final : public qx::UpdateShell {
    public:
        explicit UpdateQuit(OrlenApp& app) : app_(app) {}
        void endModalSessions() override;
        void quit() override;
        void willTerminate() override;
        void exit(int status) override;

    private:
        OrlenApp& app_;
    };
    UpdateQuit updateQuit_{*this};
    // (The service is made next; the flow only keeps the reference until then.)
    qx::QXUpdateFlow updateFlow_{qx::QXUpdateFlow::Parts{
        .service = updater_, .shell = updateQuit_, .clock = *updateClock_, .environment = environment_, .options = {}}};
    qx::QXUpdateService updater_{updaterParts()};
    // The Help menu's targets and its What's New notice.
    qx::OrlenHelp help_{{defaults_, &updater_, &updateHttp_, [this](const std::string& title, const std::string& body) {
                             MenuKitBridge::notice(dialogs_, title, body);
                         }}};
    // The update menus' actions and the Help targets (the help's, read as
    // each opens); it wraps the updater's status line, so it is made before
    // the updater starts.
    qx::QXMenuController updateMenus_{
        {updater_, [](const std::string& uri) { openURI(uri); }, [this] { return help_.helpTargets(); }}};
    // A held update installs as the application quits.
    sigc::connection updateOnQuit_;
    // The update card, the just-updated toast and the in-use reading, made
    // with the toolkit; adopted at finish-launching.
    std::unique_ptr<qx::QXUpdateToastPanel> updateToast_;
    std::unique_ptr<qx::QXUpdateExperience> experience_;
    // The account row's account and its sign-in: the entry's account kit.
    AccountBinding account_{entry_.account, dialogs_, updater_, [this] { afterAccountSignIn(); }};
    // The permission catalogue: the launch's permission step, the pointer
    // control's offer, the Apple TV remote's access request.
    PermissionsBinding permissions_{permissionsSetup(), permissionStore(), defaults_};
    qx::QXPopupPresenter popups_{std::make_unique<qx::QXPopoverPanelMaker>(), Clock::system()};
    UpdaterDialogs updaterDialogs_{updater_, [this](const std::string& appName, const OrlenBrand::Color& accent) {
                                       adoptExperience(appName, accent);
                                   }, dialogs_};
    // The logo mark and the look at launch.
    BrandBinding brand_{defaults_, appearance_, MarkFiles{ResourceFolder::path()}, account_.session()};
    // The cloud sync as the launch reaches it: the graph's, made with the
    // channel stores at start-up.
    struct CurrentCloudSync final : CloudSync {
        explicit CurrentCloudSync(OrlenApp& app) : app(app) {}
        void startAutoPush() override;
        OrlenApp& app;
    };
    CurrentCloudSync currentCloudSync_{*this};
    // Where the sign-in code is kept: the user's keyring, memory for a test instance.
    std::unique_ptr<KeychainItems> signInCodeItems_;
    QuickPlayerServices quickPlayer_{environment_, paths_.support(), *this};
    // The players and the launch record, made with the toolkit over the
    // objects above; gone before them.
    std::unique_ptr<QuickPlayerRun> quickRun_;
    // Television mode as the guards read it: the binding once the toolkit
    // made it, the stand-in before.
    struct CurrentTelevision final : Television {
        explicit CurrentTelevision(OrlenApp& app) : app(app) {}
        bool active() const override { return app.television().active(); }
        bool inPlaceActive() const override { return app.television().inPlaceActive(); }
        void enterInPlace(GtkWindow* window) override { app.television().enterInPlace(window); }
        void exitInPlace(GtkWindow* window, bool keepPage) override { app.television().exitInPlace(window, keepPage); }
        OrlenApp& app;
    };
    CurrentTelevision currentTelevision_{*this};
    // Until the toolkit is up there is no television mode: it holds no window.
    struct NoTelevision final : Television {
        bool active() const override { return false; }
        bool inPlaceActive() const override { return false; }
        void enterInPlace(GtkWindow*) override {}
        void exitInPlace(GtkWindow*, bool) override {}
    };
    NoTelevision beforeTheToolkit_;
    // The feedback reporter as the launch reaches it: the one made with the
    // composer (the toolkit is up by then).
    struct CurrentFeedbackReporter final : FeedbackReporter {
        explicit CurrentFeedbackReporter(OrlenApp& app) : app(app) {}
        void activate(const std::string& appKey, const std::string& ingestKey) override;
        OrlenApp& app;
    };
    CurrentFeedbackReporter currentFeedbackReporter_{*this};
    // The live-work readings: the pages, the remote and the players write
    // them, the updater and idle quit read them.
    OrlenLiveWork liveWork_;
    // The battery guard and idle quit.
    TelevisionGuards guards_{notBuilt_,  currentTelevision_, *this,     *this,     entry_.notifications,
                             entry_.windows, appearance_,    defaults_, liveWork_, timeline_,
                             environment_,   paths_.logFolder()};
    // The launch's off-screen renders (the graph's once it is made).
    AppRenders renders_{guards_, graph_};
    // Made once the link router is (it needs the application).
    std::optional<LaunchServices> services_;
    // The Settings window's opener and the section asked of it.
    SettingsRequest settings_{[this] { scenes_->open(Scenes::settingsID); }};
    // The toolkit dialogs run modal, innermost last.
    ModalRun modals_;
    // The channel page on screen: the graph's pool sets it, television mode reads it.
    PageOnScreen pageOnScreen_;
    std::unique_ptr<TelevisionBinding> television_;
    // What the graph asks of the application (scenes, the lid wizard, the
    // big screen, Now Playing); made with the graph.
    class GraphHost;
    std::unique_ptr<GraphHost> graphHost_;
    std::unique_ptr<AppGraph> graph_;
    DockPolicyGate gate_{*this};
    // The diagnostics engine's hub, made at launch for the production
    // application; what the graph counts goes through the binding.
    EngineHubMaker hubMaker_;
    OrlenDiagnosticsApp diagnostics_{hubMaker_, entry_.notifications};
    DiagnosticsBinding diagnosticsBinding_{diagnostics_};
    // The feedback service's client: the feedback screens send through it,
    // and the feedback reporter's activation gives it the keys.
    FeedbackClient feedback_{FeedbackBinding::config(defaults_, qx::QXUpdate::mainBundlePath(), paths_.support()),
                             defaults_, entry_.preferences.suite(FeedbackBinding::keyValueDomain), Clock::system()};
    // Touch screens and pens: long-press menus, the page's touch notice, the touch log.
    TouchReady touch_{Clock::system(), {}};
    InstalledBinaryRecord installRecord_{[this] { return InstalledBinaryRecord::current(paths_.support()); }};
    Glib::RefPtr<Gtk::Application> app_;
    std::unique_ptr<Scenes> scenes_;
    // Every toplevel's size handler ends with its surface.
    std::unique_ptr<qx::QXToplevelSizeGuard> sizeGuard_;
    std::unique_ptr<LinkBinding> links_;
    std::shared_ptr<Timeline> launchChecks_;
    std::unique_ptr<AppDelegate> delegate_;
    SwitcherGate::Policy policy_ = SwitcherGate::Policy::regular;
    bool launched_ = false;
    bool terminating_ = false;   // a quit is allowed and under way
    int exitStatus_ = 0;         // what a quit with a status asked the run to end with
    bool replyPending_ = false;  // should-terminate answered "later"
    std::vector<std::function<void()>> windowObservers_;
    std::unique_ptr<VerificationHooks> hooks_;
    // Hooks 6 and 7's page probes (they hold the hook frame).
    std::unique_ptr<PageProbes> probes_;
    std::unique_ptr<StartupWork> startup_;
    std::unique_ptr<MenuBar> menuBar_;
    // The Send Feedback composer, made with the menu bar whose item opens it.
    std::unique_ptr<FeedbackComposerWindow> composer_;
    // The screenshot banner's reporter, made with the composer it opens.
    std::unique_ptr<FeedbackScreenshotReporter> reporter_;
    sigc::connection appeared_;
    // The allocator's free memory handed back once the start-up work has
    // settled (the library engines' warm-up and the home's first frames
    // free much of what they used, which the allocator would keep).
    ScopedTimer settledGiveBack_;
    // Then, too, the code of the libraries loaded since the entry's last
    // registration (the web engine, JavaScriptCore, the GL driver and its
    // compiler, the picture loaders) mapped page by page, what start-up ran
    // of it dropped: most of it never runs again.
    CodePages settledCode_;
    sigc::connection meshStopped_;
    sigc::connection linksGone_;
    sigc::connection hubGone_, quitPlayers_, upNextQuit_, decisionsQuit_;
    Gtk::Window* hubWindow_ = nullptr;  // the hub window whose content is on screen
    int lateEngines_ = 0;               // engines still closing at the quit deadline
};

}  // namespace orlen
