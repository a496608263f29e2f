// The composition root's share of the commands: the menu bar over the
// application's states, the verification hooks with the members this build
// has, and the main window's start-up work with the owner of each step.
#include <giomm/appinfo.h>

#include <stdexcept>

#include "App/AppGraph.hpp"
#include "App/OrlenApp.hpp"
#include "App/TelevisionBinding.hpp"
#include "CommandsVerify/CommandsVerify.hpp"
#include "Commands/MenuBar.hpp"
#include "UpdateExperience/QXStandard.hpp"
#include "Commands/StartupHooks.hpp"
#include "Commands/StartupWork.hpp"
#include "Feedback/FeedbackScreenshotFolder.hpp"
#include "Feedback/FeedbackWindowSnapshot.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HeapMemory.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Playback/PlayPress.hpp"
#include "Playback/PlaybackQualityLog.hpp"
#include "PlaybackVerify/PlaybackSweepRun.hpp"
#include "Playback/ProfileAutoPick.hpp"
#include "Shell/LifeLimit.hpp"
#include "SiriRemote/SiriRemoteCommands.hpp"
#include "Shell/WindowMemory.hpp"
#include "SignInData/SignInCodeStore.hpp"
#include "SignInDataSelftest/SignInCodeStoreSelftest.hpp"
#include "SignInDataSelftest/SignInFormats.hpp"
#include "Shell/VerificationHooks.hpp"
#include "Television/ExtDisplayProbe.hpp"
#include "TelevisionSelftest/ExtDisplayProbeSelftest.hpp"
#include "TelevisionVerify/TelevisionVerify.hpp"

namespace orlen {

// The external-display measuring run (hooks 11 and 12): the self-test at
// once, the run 3 s later on the roster's screens, the main window and the
// channels; the life limit, armed with the same start-up work, is told.
void OrlenApp::installExtDisplayProbe(AppGraph& g) {
    constexpr double runDelay = 3;
    ExtDisplayProbe::Host host;
    host.screens = [] { return ExtDisplayProbe::screens(DisplayRoster{}); };
    host.window = []() -> GtkWindow* {
        Gtk::Window* main = WindowMemory::main();
        return main ? main->gobj() : nullptr;
    };
    host.open = ExtDisplayProbe::opener(g.channels(), defaults_);
    host.currentPage = [&g] { return g.pool().onScreen().page(); };
    host.press = &g.playPress();
    host.folder = "/tmp";
    host.tag = TelevisionVerify::extDisplayVariable;
    host.time = timeline_;
    host.lifeLimit = shellVerify_.lifeLimit;
    if (host.lifeLimit) host.lifeLeft = *host.lifeLimit - runDelay;
    auto probe = std::make_shared<ExtDisplayProbe>(std::move(host), guards_.verify().extDisplay);
    hooks_->setMember(11, [this, probe, runDelay] {
        ExtDisplayProbeSelftest::selftest(*probe);
        hooks_->after(runDelay, [this, probe] { probe->run(hooks_->value(TelevisionVerify::extDisplayVariable).value_or("")); });
    });
    hooks_->setMember(12, [probe] {
        ExtDisplayProbeSelftest::writeSelftest(*probe, ExtDisplayProbeSelftest::selftest(*probe));
    });
}

void OrlenApp::CurrentFeedbackReporter::activate(const std::string& appKey, const std::string& ingestKey) {
    if (app.reporter_) return app.reporter_->activate(appKey, ingestKey);
    // Asked before the toolkit was up: the keys still go to the client.
    Log::line("Orlen: the feedback reporter was asked to start before it was made; only the keys are set");
    app.feedback_.setKeys(appKey, ingestKey);
}

void OrlenApp::afterAccountSignIn() {
    if (graph_) graph_->cloudSync().afterSignIn();
}

void OrlenApp::CurrentCloudSync::startAutoPush() {
    if (!app.graph_) throw std::logic_error("cloud sync: started before the channel stores were made");
    app.graph_->cloudSync().startAutoPush();
}

void OrlenApp::installCommands() {
    AppGraph& g = *graph_;

    MenuBar::Owners owners;
    // A menu item runs its action as the chord does, in the main window, on
    // the next turn: the menu's popover has closed and given the focus back
    // by then, so the focus the action places stays. The actions wait for the
    // key router start-up makes; one that comes due in the quit's last turns
    // does nothing, as no window opens then.
    owners.perform = [this](ShortcutAction action) {
        MainQueue::post([this, action] {
            if (!scenes_ || scenes_->ending()) return;
            Gtk::Window* main = WindowMemory::main();
            if (KeyRouter* keys = graph_ ? graph_->keys() : nullptr) keys->run(action, main ? main->gobj() : nullptr);
        });
    };
    owners.quit = [this] { terminate(); };
    owners.settings = [this] { scenes_->open(Scenes::settingsID); };
    owners.keyboardShortcuts = [this] { settings_.openSettings(std::string("keyboard")); };
    owners.showHub = [this] { scenes_->open(Scenes::mainID); };
    owners.wakeHub = [this] {
        if (!scenes_->find(Scenes::mainID)) scenes_->open(Scenes::mainID);
    };
    owners.addFolder = [&g] { addSharedFolder(g.mesh().mesh(), g.dialogs()); };
    owners.findFamily = [&g] { g.mesh().mesh().findFamily(); };
    owners.openURL = [](const std::string& url) { openURI(url); };
    // "Check for Updates…" and the "Software Update" submenu after it; the
    // submenu's switches are the update menus' actions.
    updateMenus_.installActions(app_);
    owners.checkForUpdates = [this] { updateMenus_.checkNow(); };
    owners.softwareUpdate = qx::QXStandard::updateMenu("Orlen Player", updateMenus_.hasFeed());
    owners.pushSignIns = [&g] { g.cloudSync().pushFlow(); };
    owners.pullSignIns = [&g] { g.cloudSync().pullFlow(); };
    owners.exportSignIns = [&g] { g.cloudSync().exportFlow(); };
    owners.importSignIns = [&g] { g.cloudSync().importFlow(); };
    owners.sonos = &g.sonosRooms();
    owners.localNetworkAsked = [&g] { return g.mesh().mesh().localNetworkAsked.get(); };
    // Television mode's move; with no television attached it says so.
    owners.bigScreen = [&g] { g.television().toggle(); };
    for (auto& item : SiriRemoteCommands([this] { scenes_->open(Scenes::siriRemoteWizardID); }, g.siriRemote().pairing())
                          .items())
        owners.siriRemote.push_back({item.label, item.command, item.run});
    owners.siriRemote.push_back({"Clamshell Mode\u2026", "clamshell-mode", [this] { scenes_->open(Scenes::clamshellWizardID); }});
    owners.bigScreenPossible = [&g] { return g.television().active() || g.television().mode().canStart(); };
    // "Send Feedback…": a picture of the active window, and the composer on an idea.
    composer_ = std::make_unique<FeedbackComposerWindow>(FeedbackComposerWindow::Services{
        FeedbackView::Services{feedback_, appearance_, Timeline::system(), FeedbackBinding::storeCreditPage(defaults_)},
        defaults_, app_, [this] { return app_->get_active_window(); }, &life_});
    owners.sendFeedback = [this] {
        composer_->present(FeedbackIntent::idea, FeedbackWindowSnapshot::capture(app_->get_active_window()));
    };
    // The screenshot banner over the front window, whose "Tell us" opens the composer.
    Glib::RefPtr<Gio::DBus::Connection> bus;
    try {
        bus = Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION);
    } catch (const Glib::Error& e) {
        Log::line(std::string("Orlen: the screenshot tools are not followed (no session bus): ") + e.what());
    }
    reporter_ = std::make_unique<FeedbackScreenshotReporter>(FeedbackScreenshotReporter::Services{
        feedback_, *composer_, app_, [this] { return hubWindow_; }, Timeline::system(), bus,
        [] { return FeedbackScreenshotFolder::find(FeedbackScreenshotFolder::user()); }, args_, environment_, {}});
    // The Help targets: the support page (or mail draft, or the notice that
    // there is none), What's New, and the web site in force. The jump palette
    // is not part of this build: its item stays out.
    owners.supportPage = [this] { return help_.contactTarget(); };
    owners.whatsNew = [this] { help_.whatsNew(); };
    owners.website = [this]() -> std::optional<std::string> {
        auto url = help_.website();
        if (url && qx::QXMenuController::isValidURL(*url)) return url;
        return std::nullopt;
    };
    menuBar_ = std::make_unique<MenuBar>(
        app_,
        MenuBar::Sources{g.objects().shortcuts, g.channels(), g.objects().presence, g.rail(), g.objects().rate,
                         defaults_, g.menu(), g.television(), entry_.notifications},
        std::move(owners));
    app_->set_menubar(menuBar_->model());

    hooks_ = std::make_unique<VerificationHooks>(environment_, timeline_);
    // ORLEN_PROBE_NETFLIX_HISTORY and ORLEN_PROBE_WATCHLINKS: the page
    // probes, read in the main window's probe host.
    probes_ = std::make_unique<PageProbes>(*hooks_, g, defaults_, app_);
    StartupHooks::install(*hooks_, g.pool(), probes_->automation());
    // ORLEN_VERIFY_SONOS: the speakers on the network.
    StartupHooks::installSonos(*hooks_, g.sonos());
    // ORLEN_PROBE_JUMP: the jump shortcut's action, as the key would run it.
    hooks_->setMember(5, [&g] {
        if (KeyRouter* keys = g.keys()) keys->run(ShortcutAction::jump);
    });
    installExtDisplayProbe(g);
    // ORLEN_PROBE_CRYPTO: the sign-in seal's check, its report written whole.
    hooks_->setMember(8, [this] {
        auto lines = SignInFormats::cryptoSelftest(SignInFormats::SealPrimitives::ofSignInSeal());
        hooks_->writeReport("crypto-selftest", SignInFormats::probeReport(lines));
        Log::line(std::string("ORLEN_PROBE_CRYPTO: ") + (lines.empty() ? "PASS" : "FAIL"));
    });

    // ORLEN_PROBE_KEYCHAIN: the sign-in code store's checks on a throw-away
    // service of the run's keyring items.
    hooks_->setMember(9, [this] {
        auto lines = SignInCodeStoreSelftest::keychainSelftest(*signInCodeItems_);
        hooks_->writeReport("keychain-selftest", SignInCodeStore::probeReport(lines));
        Log::line(std::string("ORLEN_PROBE_KEYCHAIN: ") + (lines.empty() ? "PASS" : "FAIL"));
    });

    startup_ = std::make_unique<StartupWork>(
        CommandsVerify::read(environment_).settingsRender, *hooks_,
        StartupWork::Handlers{[this] { LifeLimit::arm(shellVerify_.lifeLimit, [this] { terminate(); }, timeline_); },
                              [this](const std::string& owner) { notBuilt_.tell(owner); }});
    // The phone remote's host starts when the hub first appears.
    startup_->set(StartupWork::Step::remoteHost, [&g] { g.remote().start(&g.channels()); });
    // The playback automation, after the remote host has pointed the control
    // log at its log: the playback log with the television fill, the
    // playback sweep when the environment asks, then the profile picker passed.
    startup_->set(StartupWork::Step::playbackAutomation, [&g] {
        g.playbackQualityLog().start(g.channels());
        g.playbackSweep().startIfAsked(g.channels());
        g.profileAutoPick().start(g.channels());
    });
    // The Play menu's Sonos rooms look for speakers once the hub is up.
    startup_->set(StartupWork::Step::sonosRooms, [&g] { g.sonosRooms().refresh(); });
    // The Apple TV remote's listener, when the user has it on.
    startup_->set(StartupWork::Step::siriRemote, [&g] { g.siriRemote().startWhenEnabled(); });
    // The household library: watch progress, then serving and sweeping, then
    // the Dropbox and music wiring; serving stops when the hub's content goes.
    startup_->set(StartupWork::Step::mesh, [&g] {
        g.mesh().progress().connect();
        g.mesh().mesh().start();
        g.mesh().mesh().watchDropbox();
    });
    // The Dropbox library exists from here on (its start lists and serves).
    startup_->set(StartupWork::Step::dropbox, [&g] { g.dropboxSource(); });
    // Links wait until the hub's content is up, and again once it is gone.
    startup_->set(StartupWork::Step::linkRouter, [this, &g] { links_->attach(g); });
    linksGone_ = life_.mainContentDisappeared.connect(sigc::track_object([this] { links_->detach(); }, *this));
    startup_->set(StartupWork::Step::poolAdapting, [&g] { g.pool().beginAdapting(); });
    // Another computer streaming from this one's library counts as use.
    startup_->set(StartupWork::Step::idleQuit, [this, &g] {
        guards_.startIdleQuit(g.shell(), &g.playerHosts(), &g.mesh().mesh().streams());
    });
    // The key path: one router with the application's steps, then its monitor
    // on every window.
    startup_->set(StartupWork::Step::shortcutHooks, [&g] { g.routeKeys(); });
    startup_->set(StartupWork::Step::keyMonitor, [&g] { g.routeKeys().installMonitor(); });
    appeared_ = life_.mainContentAppeared.connect(sigc::track_object([this] {
        startup_->run();
        settledGiveBack_ = timeline_->afterAbout(settledGiveBackSeconds, [this] {
            HeapMemory::giveBack();
            // Once: a second registration would take none of what the first holds.
            if (settledCode_.bytes() == 0) settledCode_ = CodePages::ofEveryFile();
        });
    }, *this));
    meshStopped_ = life_.mainContentDisappeared.connect([&g] { g.mesh().mesh().stop(); });
}

}  // namespace orlen
