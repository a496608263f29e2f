#include "App/OrlenApp.hpp"
#include "MediaControl/ControlLog.hpp"
#include "App/WizardPlacement.hpp"

#include "Platform/KeychainItems.hpp"
#include "UpdateExperience/QXUpdateLook.hpp"

#include <cstdio>
#include <giomm/appinfo.h>
#include <functional>
#include <stdexcept>

#include "App/AppGraph.hpp"
#include "Commands/MenuBar.hpp"
#include "Commands/StartupWork.hpp"
#include "SignInData/SiteArchive.hpp"
#include "Shell/VerificationHooks.hpp"
#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerLocale.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "SupportVerify/SupportVerify.hpp"
#include "Platform/Log.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/Process.hpp"
#include "Platform/RunningInstance.hpp"
#include "Shell/AppNotifications.hpp"
#include "Shell/FeedbackKey.hpp"
#include "MenuKit/MenuKitBridge.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "Shell/ModalRun.hpp"
#include "Shell/LifeLimit.hpp"
#include "Shell/TerminationSignal.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "Updater/QXUpdate.hpp"
#include "UpdaterService/StagingFolder.hpp"
#include "Shell/WindowMemory.hpp"

namespace orlen {

namespace {
bool minimized(Gtk::Window& window) {
    auto surface = window.get_surface();
    if (!surface || !GDK_IS_TOPLEVEL(surface->gobj())) return false;
    return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface->gobj())) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}
}  // namespace

std::string OrlenApp::applicationID(const std::map<std::string, std::string>& environment) {
    return RunningInstance::applicationID(OrlenEnvPolicy::isEphemeralInstance(environment),
                                          lookup(environment, "ORLEN_SUPPORT_DIR"), Process::id());
}

LaunchServices OrlenApp::bindLaunchServices(QuickPlayerLaunch& quickPlayer) {
    // Each launch service is bound to its subsystem here, one line each (a
    // service left out does not compile). The updater's dialogs are the menu
    // kit's cards.
    return LaunchServices{
        .timing = quickPlayer_,
        .links = links_->router(),
        .files = quickPlayer_,
        .touch = touch_,
        .feedback = currentFeedbackReporter_,
        .quickPlayer = quickPlayer,
        .updater = updaterDialogs_,
        .cloudSync = currentCloudSync_,
        .brand = brand_,
        .appearance = brand_,
        .permissions = permissions_,
        .installRecord = installRecord_,
        .renders = renders_,
        .guards = guards_,
        .clamshell = guards_,
    };
}

GDBusConnection* OrlenApp::connectSessionBus() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        Log::line(std::string("[QXUpdate] no session bus, so no check signal: ") + (error ? error->message : "unknown"));
        if (error) g_error_free(error);
    }
    return bus;
}

PermissionsBinding::Setup OrlenApp::permissionsSetup() {
    auto setup = PermissionsBinding::Setup::system(environment_, args_, sessionBus_.get(),
                                                   {[this] { terminate(); }, [this] { return liveWork_.holdReason(); }});
    setup.place = [this](Gtk::Window& window) {
        // Placed once its content is first on screen, when its size is known.
        if (auto* content = window.get_child())
            WizardPlacement::onFirstShow(
                *content, [this] { return television_ && television_->mode().active(); },
                [this]() -> std::optional<std::string> {
                    return television_ ? television_->mode().displayName() : std::nullopt;
                },
                [](const std::string& line) { ControlLog::note(line); });
    };
    setup.isDark = [this] { return appearance_.isDark(); };
    setup.mainWindow = [this] { return hubWindow_; };
    setup.notifications = &entry_.notifications;
    setup.windows.anyWindowActive = [this] {
        if (!app_) return false;
        for (auto* window : app_->get_windows())
            if (window->is_active()) return true;
        return false;
    };
    setup.windows.observeWindows = [this](std::function<void()> observer) { observeWindows(std::move(observer)); };
    return setup;
}

Defaults& OrlenApp::permissionStore() {
    auto suite = qx::QXPermissionWizard::storeSuite(environment_);
    return suite ? entry_.preferences.suite(*suite) : entry_.preferences.standardStore();
}

void OrlenApp::openURI(const std::string& uri) {
    try {
        Gio::AppInfo::launch_default_for_uri(uri);
    } catch (const Glib::Error& e) {
        Log::line("Orlen: could not open " + uri + ": " + e.what());
    }
}

qx::QXUpdateService::Parts OrlenApp::updaterParts() {
    qx::QXUpdateService::Config config;
    config.feedBase = qx::QXUpdateService::feedBaseFrom(defaults_, qx::QXUpdateService::buildFeedBase());
    config.teamID = qx::QXUpdateService::buildTeamID();
    config.publisherKeys = qx::Seal::parseKeys(qx::QXUpdateService::buildPublisherKeys()).value_or(std::vector<qx::Seal::PublicKey>{});
    config.stagingRoot = qx::StagingFolder::defaultRoot();
    config.bundlePath = qx::QXUpdate::mainBundlePath();
    config.home = Environment::home().string();
    return qx::QXUpdateService::Parts{
        .config = std::move(config),
        .http = updateHttp_,
        .store = qx::QXUpdateService::qxStore(entry_.preferences, environment_),
        .q = updateQueue_,
        .environment = environment_,
        .clock = *updateClock_,
        .sessionBus = sessionBus_.get(),
        .flow = updateFlow_,
    };
}

void OrlenApp::UpdateQuit::endModalSessions() {
    app_.dialogs_.cancelAll();
    app_.popups_.close(qx::QXPopupClose::dismissed);
}
void OrlenApp::UpdateQuit::quit() { app_.terminate(); }
void OrlenApp::UpdateQuit::willTerminate() {
    if (app_.terminating_) return;
    app_.terminating_ = true;
    app_.life_.willTerminate.emit();
    app_.entry_.notifications.post(AppNotifications::willTerminate);
}
void OrlenApp::UpdateQuit::exit(int status) { std::exit(status); }

namespace {
SystemAppearance::Options appearanceFrom(Defaults& defaults, const HomeVerify& verify) {
    SystemAppearance::Options options;
    options.defaults = &defaults;
    options.verifyLook = verify.appearance;
    return options;
}
}  // namespace

class OrlenApp::GraphHost final : public AppGraph::Application {
public:
    explicit GraphHost(OrlenApp& app) : app_(app) {}
    void openWindow(const std::string& sceneID) override { app_.scenes_->open(sceneID); }
    Gtk::Widget* clamshellWizard() override { return app_.guards_.clamshellWizard(); }
    std::vector<Gtk::Window*> list() override { return app_.app_->get_windows(); }
    std::optional<std::string> bigScreenName() override {
        auto* offer = app_.guards_.bigScreenOffer();
        return offer ? offer->availableName() : std::nullopt;
    }
    RemoteSettingsCompact::Television remoteTelevision() override {
        TelevisionGuards& guards = app_.guards_;
        RemoteSettingsCompact::Television tv;
        tv.evaluate = [&guards](const std::string& why) { guards.batteryGuard().evaluate(why); };
        tv.previewCards = [&guards] { guards.batteryGuard().previewCards(); };
        // The offer is made at start-up; before it nothing is saved to list or forget.
        tv.savedTelevisions = [&guards] {
            auto* offer = guards.bigScreenOffer();
            return offer ? offer->savedTelevisions() : std::vector<BigScreenOffer::Saved>{};
        };
        tv.forget = [&guards](const std::string& key) {
            if (auto* offer = guards.bigScreenOffer()) offer->forget(key);
        };
        tv.readLid = [&guards](std::function<void(bool)> done) {
            guards.clamshell().allowedInBackground(
                [done = std::move(done)](ClamshellControl::Reading reading) { done(reading.allowed); });
        };
        tv.openClamshellWizard = [this] { app_.scenes_->open(Scenes::clamshellWizardID); };
        return tv;
    }
    UsageCounting* usageCounters() override { return app_.diagnostics_.counting(); }
    std::vector<std::shared_ptr<QuickPlayerController>> quickPlayers() override {
        auto* players = app_.quickPlayer_.players();
        return players ? players->players() : std::vector<std::shared_ptr<QuickPlayerController>>{};
    }
    void quit() override { app_.terminate(); }
    void quitWithStatus(int status) override {
        app_.exitStatus_ = status;
        app_.terminate();
    }
    void installNowPlaying(ShellState& shell, MusicQueue* music) override {
        app_.quickPlayer_.nowPlaying().install(shell, music);
    }

private:
    OrlenApp& app_;
};

OrlenApp::OrlenApp(std::vector<std::string> args, EntryServices services, Ending ending,
                   QuickPlayerLaunch* quickPlayer, std::shared_ptr<Timeline> launchChecks,
                   std::function<void()> terminationReceived)
    : args_(std::move(args)),
      entry_(services),
      ending_(std::move(ending)),
      terminationReceived_(std::move(terminationReceived)),
      environment_(services.environment),
      homeVerify_(HomeVerify::read(environment_)),
      shellVerify_(ShellVerify::read(environment_)),
      paths_(SupportVerify::read(environment_).supportOverride, Environment::dataHome(), Environment::stateHome()),
      defaults_(services.preferences.standardStore()),
      appearance_(appearanceFrom(defaults_, homeVerify_)) {
    if (!entry_.keychain) throw std::invalid_argument("OrlenApp: the entry made no keychain");
    if (!ending_) throw std::invalid_argument("OrlenApp: no ending was given");
    // The toolkit's own settings (reduced motion, text scale) count once it is up.
    if (GtkSettings* settings = gtk_settings_get_default()) appearance_.attachToolkitSettings(G_OBJECT(settings));
    app_ = Gtk::Application::create(applicationID(environment_), Gio::Application::Flags::HANDLES_OPEN);
    // The link router needs the application's bus name; it offers every
    // link to the account kit first.
    links_ = std::make_unique<LinkBinding>(app_, gate_, entry_.notifications, entry_.windows, shellVerify_,
                                           paths_.support(), account_.kit());
    // Sign-in return links reach the kit: the default browser may be used.
    account_.kit().signIns().setBrowserReturnWired(true);
    services_.emplace(bindLaunchServices(quickPlayer ? *quickPlayer : quickPlayer_));
    // The video decoder and the sound server load in the background while
    // the application starts.
    services_->timing.mark("app init");
    services_->quickPlayer.warmUp();
    scenes_ = std::make_unique<Scenes>(app_, *this, *this, life_, entry_.windows);
    AppDelegate::Options options;
    options.feedbackIngestKey = FeedbackKey::load(std::filesystem::path(qx::QXUpdate::mainBundlePath()) / "share/orlen-player",
                                                  defaults_);
    launchChecks_ = launchChecks ? std::move(launchChecks) : Timeline::system();
    delegate_ = std::make_unique<AppDelegate>(*this, *services_, life_, shellVerify_, args_, defaults_, liveWork_,
                                              *launchChecks_, options);
    app_->signal_startup().connect(sigc::track_object([this] { onStartup(); }, *this));
    app_->signal_activate().connect(sigc::track_object([this] { onActivate(); }, *this));
    app_->signal_open().connect(
        sigc::track_object([this](const auto& files, const auto& hint) { onOpen(files, hint); }, *this));
    app_->signal_window_added().connect(sigc::track_object([this](Gtk::Window* w) {
        qx::QXEnvironment::setAppearance(*w, appearance_);
        watchWindow(w);
        windowsChanged();
    }, *this));
    app_->signal_window_removed().connect(sigc::track_object([this](Gtk::Window*) {
        windowsChanged();
        // Closing the last window quits when the delegate agrees.
        if (!terminating_ && app_->get_windows().empty() && delegate_->applicationShouldTerminateAfterLastWindowClosed())
            terminate();
    }, *this));
    services_->timing.mark("app init: done");
}

OrlenApp::~OrlenApp() {
    // The windows go first, while everything their handlers reach still
    // exists; then the application's objects.
    appeared_.disconnect();
    meshStopped_.disconnect();
    linksGone_.disconnect();
    upNextQuit_.disconnect();
    updateOnQuit_.disconnect();
    links_.reset();
    windowObservers_.clear();
    scenes_.reset();
    menuBar_.reset();
    startup_.reset();
    probes_.reset();
    hooks_.reset();
    graph_.reset();
}

Gtk::Widget* OrlenApp::build(const std::string& sceneID) {
    // A hub window made while a file launch keeps the hub asleep builds
    // nothing of the hub: it is put away unseen (mainMade).
    if (sceneID == Scenes::mainID && hubGateClosed()) return Gtk::make_managed<Gtk::Box>();
    return graph_ ? graph_->build(sceneID) : nullptr;
}

bool OrlenApp::hubGateClosed() {
    auto* launch = quickPlayer_.launch();
    return launch && launch->gateClosed();
}

bool OrlenApp::mayPresent() { return policy_ != SwitcherGate::Policy::prohibited; }

void OrlenApp::mainMade(Gtk::Window& window) {
    if (hubGateClosed()) {
        // Made on a file launch while the hub sleeps: never seen (no content
        // to appear, fully transparent, hidden as soon as it maps) and closed
        // on the next turn of the main loop.
        window.unset_child();
        window.set_opacity(0);
        window.signal_map().connect([&window] { window.set_visible(false); });
        quickPlayer_.launch()->closedUnseen();
        MainQueue::post([this, &window] {
            if (scenes_ && scenes_->find(Scenes::mainID) == &window) window.close();
        });
        return;
    }
    WindowMemory::applyFrame(window, defaults_, television());
    if (auto* appWindow = dynamic_cast<Gtk::ApplicationWindow*>(&window); appWindow && menuBar_)
        menuBar_->attach(*appWindow);
}

void OrlenApp::mainShown(Gtk::Window& window) {
    hubWindow_ = &window;
    // The services a file launch held back start with the hub's content.
    if (auto* launch = quickPlayer_.launch()) launch->startDeferredHubServices();
    // The remembered full-screen state once the window is on screen (not
    // once the quit has begun: the window is going).
    MainQueue::post([this] {
        if (scenes_ && !scenes_->ending()) WindowMemory::restore(television(), defaults_, shellVerify_.verifying);
    });
}

void OrlenApp::onStartup() {
    // GTK has set every locale category from the user's; the players' engine
    // needs numbers formatted the C way.
    QuickPlayerLocale::keepNumericC();
    sizeGuard_ = std::make_unique<qx::QXToplevelSizeGuard>();
    // The application's life is the quit path's to end, not the last window's.
    app_->hold();
    // The application's objects, once the toolkit is up.
    television_ = std::make_unique<TelevisionBinding>(defaults_, entry_.notifications, pageOnScreen_);
    // The account row reads the account kit and signs in through it; the
    // updater's check is not part of this build and reaches the stand-in.
    graphHost_ = std::make_unique<GraphHost>(*this);
    // Where the sign-in code is kept: the Sign-ins pane asks it from the graph.
    if (OrlenEnvPolicy::isEphemeralInstance(environment_)) signInCodeItems_ = std::make_unique<MemoryKeychainItems>();
    else signInCodeItems_ = std::make_unique<SecretKeychainItems>();
    graph_ = std::make_unique<AppGraph>(notBuilt_, *television_, pageOnScreen_, defaults_, entry_.keychain,
                                        entry_.notifications, dialogs_, popups_, appearance_, environment_, homeVerify_,
                                        quickPlayer_.verify(), paths_,
                                        AppGraph::Host{settings_, account_, liveWork_, *graphHost_, permissions_, account_.session(),
                                                       diagnosticsBinding_, brand_, *signInCodeItems_});
    // Pending watch time goes to the ledger as the application quits.
    upNextQuit_ = life_.willTerminate.connect([this] { graph_->upNext().store().applicationWillTerminate(); });
    startQuickPlayer();
    makeUpdateExperience();
    installActions();
    installCommands();
    delegate_->applicationWillFinishLaunching();
}

const ShortcutStore* OrlenApp::madeShortcuts() { return graph_ ? &graph_->objects().shortcuts : nullptr; }

Television& OrlenApp::television() {
    if (television_) return *television_;
    return beforeTheToolkit_;
}

void OrlenApp::startQuickPlayer() {
    QuickLaunch::Hooks hub;
    hub.hubVisible = [this] { return hubWindow_ && hubWindow_->get_visible() && !minimized(*hubWindow_); };
    hub.hubMinimized = [this] { return hubWindow_ && minimized(*hubWindow_); };
    hub.bringHubForward = [this] {
        if (!hubWindow_) return;
        if (minimized(*hubWindow_)) hubWindow_->unminimize();
        AppActivation::activate(G_OBJECT(hubWindow_->gobj()));
    };
    hub.openHubWindow = [this] { scenes_->open(Scenes::mainID); };
    hub.startBigScreenOffer = [this] { services_->guards.startBigScreenOffer(); };
    hub.startBatteryGuard = [this] { services_->guards.startBatteryGuard(); };
    quickRun_ = std::make_unique<QuickPlayerRun>(QuickPlayerRun::Parts{quickPlayer_, app_, graph_->objects().shortcuts,
                                                                       popups_, defaults_, liveWork_, std::move(hub),
                                                                       graph_->front(), Clock::system()});
    hubGone_ = life_.mainContentDisappeared.connect(sigc::track_object([this] { hubWindow_ = nullptr; }, *this));
    // Quitting closes every player's engine, waiting for them one second at most.
    quitPlayers_ = life_.willTerminate.connect(
        sigc::track_object([this] { lateEngines_ = quickPlayer_.players()->terminateAll(); }, *this));
    // The process may end without its destructors (engines left closing):
    // the decision lines still queued reach their file first.
    decisionsQuit_ = life_.willTerminate.connect(sigc::track_object([this] { permissions_.flushDecisions(); }, *this));
    // A held update installs as the application quits (the experience's
    // will-terminate once adopted).
    updateOnQuit_ = life_.willTerminate.connect([this] {
        if (experience_ && experience_->adopted())
            experience_->willTerminate();
        else
            updateFlow_.installPendingOnQuitIfAny();
    });
}

void OrlenApp::installActions() {
    app_->add_action("quit", [this] { terminate(); });
    // "Orlen Home": the hub, also after a file launch left it asleep.
    app_->add_action("orlen-home", [this] { quickPlayer_.launch()->showHub(); });
    app_->add_action("settings", [this] { settings_.openSettings(std::nullopt); });
    // "Sign in to Marivone…".
    app_->add_action("sign-in", [this] { account_.signIn(); });
    auto open = Gio::SimpleAction::create("open-window", Glib::VariantType("s"));
    open->signal_activate().connect(sigc::track_object([this](const Glib::VariantBase& parameter) {
        auto id = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
        scenes_->open(id);
    }, *this));
    app_->add_action(open);
    app_->set_accels_for_action("app.quit", {"<Control>q"});
    app_->set_accels_for_action("app.settings", {"<Control>comma"});
}

void OrlenApp::finishLaunchingOnce() {
    if (launched_) return;
    launched_ = true;
    delegate_->applicationDidFinishLaunching();
    if (experience_) experience_->didFinishLaunching();
    // The permissions' launch decision (PermissionsBinding::decideAtLaunch) is
    // not started here: this application asks for a permission only when a
    // feature needs it, never on its own at launch.
    armLifeLimit();
}

void OrlenApp::makeUpdateExperience() {
    updateToast_ = std::make_unique<qx::QXUpdateToastPanel>(qx::QXUpdateToastPanel::Services{
        app_, [this] { return hubWindow_; }, *updateClock_, [](const std::string& uri) { openURI(uri); },
        qx::QXUpdateLook::appIcon(64)});
    experience_ = std::make_unique<qx::QXUpdateExperience>(qx::QXUpdateExperience::Parts{
        .updater = updater_,
        .installPendingNow = [this] { updateFlow_.installPendingNow(); },
        .installPendingOnQuitIfAny = [this] { updateFlow_.installPendingOnQuitIfAny(); },
        .standard = defaults_,
        .application = app_,
        .toast = updateToast_.get(),
        .isPanel = [](Gtk::Window& window) { return Scenes::isPanel(window); },
        .openURI = [](const std::string& uri) { openURI(uri); },
        .clock = *updateClock_,
        .environment = environment_,
        .bundlePath = qx::QXUpdate::mainBundlePath(),
        .icon = qx::QXUpdateLook::appIcon(64),
    });
}

void OrlenApp::adoptExperience(const std::string& appName, const OrlenBrand::Color& accent) {
    if (!experience_) return notBuilt_.tell("the update card and toast");
    // The application's own menu bar carries the submenu: no insertion.
    experience_->adopt(appName, std::nullopt, qx::QXColor{accent.red, accent.green, accent.blue, accent.alpha}, {},
                       false);
}

void OrlenApp::armLifeLimit() {
    // The start-up work arms it when the hub's content appears; a test
    // instance whose hub never shows arms it now.
    if (delegate_->headless() || delegate_->hubAsleep()) LifeLimit::arm(shellVerify_.lifeLimit, [this] { terminate(); }, timeline_);
}

void OrlenApp::onActivate() {
    finishLaunchingOnce();
    // A launch or a reopen: the main window, made again when it was closed.
    // A player window has no menu bar: the launcher shows the hub even
    // while a file launch keeps it asleep.
    if (!delegate_->hubAsleep()) scenes_->open(Scenes::mainID);
    else quickPlayer_.launch()->showHub();
}

void OrlenApp::onOpen(const std::vector<Glib::RefPtr<Gio::File>>& files, const Glib::ustring&) {
    std::vector<QuickLaunch::Item> items;
    bool linkHandled = false;
    // A link handed to a running hub brings the window forward itself; one
    // that starts the application waits for the hub, which shows as on any
    // launch.
    const bool handedOver = launched_ && hubWindow_;
    for (auto& f : files) {
        Log::line("Orlen: opened " + f->get_uri());
        if (f->has_uri_scheme("orlen")) {
            services_->links.handle(f->get_uri());
            linkHandled = linkHandled || (handedOver && services_->links.presentsWindow());
        } else {
            // Only local files play; any other address is counted and dropped.
            items.push_back({f->get_uri(), f->has_uri_scheme("file") ? f->get_path() : std::string()});
        }
    }
    bool played = !items.empty() && quickPlayer_.launch()->received(items);
    finishLaunchingOnce();
    // A player or the link router brings its own window forward; without
    // them the hub shows.
    if (!linkHandled && !played && !delegate_->hubAsleep()) scenes_->open(Scenes::mainID);
}

int OrlenApp::run() {
    // "--" arguments belong to the tool dispatch and the feedback banner's
    // switches to its reporter; GApplication would refuse them, so only the
    // links and files go on.
    std::vector<std::string> kept;
    for (size_t i = 0; i < args_.size(); ++i)
        if (i == 0 || (args_[i].rfind("--", 0) != 0 && !FeedbackScreenshotReporter::isLaunchSwitch(args_[i])))
            kept.push_back(args_[i]);
    std::vector<char*> argv;
    for (auto& a : kept) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = app_->run(static_cast<int>(kept.size()), argv.data());
    if (status == 0) status = exitStatus_;
    // A window resized or maximised in the half second before the quit: its
    // frame is written now, while the window still has its size and the
    // store is alive.
    for (auto* window : app_->get_windows()) WindowMemory::writeWaitingFrame(*window);
    // The windows leave the screen first: a mapped window would go on
    // drawing frames and preparing what it shows next (the home grid's
    // tiles) in the turns below, and a quit right after the launch would
    // wait for all of it.
    for (auto* window : app_->get_windows()) window->set_visible(false);
    // The work the quit left for the next turn (closed players drop their
    // windows there) runs while the toolkit is still up.
    for (int turns = 0; turns < 1000 && g_main_context_pending(nullptr); ++turns) g_main_context_iteration(nullptr, FALSE);
    closeStores();
    ending_(status);
    // Engines still closing at the quit deadline are left to the process's
    // end: it ends now, without waiting for their lanes.
    if (lateEngines_ > 0) {
        std::fflush(nullptr);
        Process::exitNow(status);
    }
    return status;
}

void OrlenApp::closeStores() {
    // The graph's stores first: what they let go of may be preferences.
    if (graph_) graph_->closeStores();
    if (auto* log = touch_.log()) log->flush();
    entry_.preferences.synchronize();
}

// The quit path --------------------------------------------------------------

void OrlenApp::terminate() {
    if (terminating_ || replyPending_) return;
    auto reply = delegate_->applicationShouldTerminate([this](bool allowed) {
        replyPending_ = false;
        if (allowed) finishTerminate();
    });
    if (reply == AppDelegate::TerminateReply::now)
        finishTerminate();
    else
        replyPending_ = true;
}

void OrlenApp::finishTerminate() {
    if (terminating_) return;
    terminating_ = true;
    life_.willTerminate.emit();
    entry_.notifications.post(AppNotifications::willTerminate);
    Log::line(quitLine);
    app_->quit();
}

// AppControl -----------------------------------------------------------------

void OrlenApp::setActivationPolicy(SwitcherGate::Policy policy) {
    policy_ = policy;
    if (policy == SwitcherGate::Policy::prohibited)
        for (auto* w : app_->get_windows()) w->set_visible(false);
}

void OrlenApp::startSwitcherGate() { gate_.start(); }

void OrlenApp::installTerminationSignal() {
    TerminationSignal::Target target;
    target.received = terminationReceived_;
    target.modalTitle = [this]() -> std::optional<std::string> {
        if (auto title = dialogs_.currentTitle()) return title;
        if (auto title = modals_.innermostTitle()) return title;
        for (auto* w : app_->get_windows())
            if (w->get_modal() && w->get_visible()) return std::string(w->get_title());
        return std::nullopt;
    };
    target.abortModal = [this] {
        // The kit's cards first, then the toolkit dialogs' runs.
        const bool cards = dialogs_.running() > 0;
        dialogs_.cancelAll();
        if (modals_.innermost()) {
            modals_.abort();
            return;
        }
        if (cards) return;
        for (auto* w : app_->get_windows())
            if (w->get_modal() && w->get_visible()) w->close();
    };
    target.terminate = [this] { terminate(); };
    target.runModalAlert = [this](const std::string& message, const std::string& informative) {
        // The application's notices are the menu kit's cards.
        dialogs_.runModal(MenuKitBridge::noticeContent(message, informative), MenuKitBridge::style(),
                          MenuKitBridge::parentFor(scenes_->find(Scenes::mainID)));
    };
    target.probeModalQuit = shellVerify_.modalQuitProbe;
    target.logFolder = paths_.logFolder();
    TerminationSignal::install(std::move(target));
}

void OrlenApp::startDiagnostics() {
    // The report names the version and build the install folder says it is.
    OrlenDiagnosticsApp::Build build;
    if (auto bundle = qx::BundleIdentity::read(qx::QXUpdate::mainBundlePath())) build = {bundle->version, bundle->build};
    diagnostics_.start(std::string(kBundleIdentifier), build, environment_, DiagnosticsVerify::read(environment_).testInstance,
                       args_, defaults_, paths_.support());
}

bool OrlenApp::hasCountingWindow() {
    for (auto* w : app_->get_windows()) {
        if (!w->get_child() || Scenes::isPanel(*w)) continue;
        if (w->get_visible()) return true;
    }
    return false;
}

std::optional<std::string> OrlenApp::reopenInBackground() {
    if (policy_ == SwitcherGate::Policy::prohibited) return "the application may not show windows";
    if (!scenes_->open(Scenes::mainID, false)) return "the main window could not be made";
    return std::nullopt;
}

// Windows --------------------------------------------------------------------


std::vector<SwitcherGate::WindowFacts> OrlenApp::windowFacts() {
    std::vector<SwitcherGate::WindowFacts> facts;
    for (auto* w : app_->get_windows()) {
        bool min = minimized(*w);
        facts.push_back({.visible = w->get_visible() && !min,
                         .minimized = min,
                         .titled = w->get_decorated() && !w->is_fullscreen(),
                         .panel = Scenes::isPanel(*w)});
    }
    return facts;
}

void OrlenApp::watchWindow(Gtk::Window* window) {
    window->property_is_active().signal_changed().connect(sigc::track_object([this] { windowsChanged(); }, *this));
    window->property_visible().signal_changed().connect(sigc::track_object([this] { windowsChanged(); }, *this));
    window->property_decorated().signal_changed().connect(sigc::track_object([this] { windowsChanged(); }, *this));
    // Minimising is a state of the window's surface, which lives from realize
    // to unrealize.
    auto handler = std::make_shared<gulong>(0);
    window->signal_realize().connect(sigc::track_object([this, window, handler] {
        auto surface = window->get_surface();
        if (!surface) return;
        frameMemory_.adopt(*window);
        *handler = g_signal_connect(surface->gobj(), "notify::state",
                                    G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                                        static_cast<OrlenApp*>(self)->windowsChanged();
                                    }),
                                    this);
    }, *this));
    window->signal_unrealize().connect(
        [window, handler] {
            auto surface = window->get_surface();
            if (surface && *handler) g_signal_handler_disconnect(surface->gobj(), *handler);
            *handler = 0;
        },
        false);
}

void OrlenApp::windowsChanged() {
    for (auto& fn : windowObservers_) fn();
}

}  // namespace orlen
