#pragma once
// The permission layer as the application runs it: this session's device
// readings, the login clock, the probes and requests, and the application's
// catalogue with its offer. The launch's permission step and the Apple TV
// remote's "Allow Remote Access…" reach the catalogue here, and the phone's
// pointer control offers the wizard through `pointerHooks`.
//
// The permission memory is real: at configuration the stand-in takes the
// prior reading of the permission record (~/.orlen-player/permissions.json)
// and, for an installed copy, writes the record; every decision line goes to
// the log and to the decision log beside the record, whose pending lines the
// quit waits for (`flushDecisions`).
//
// A missing device grant's request runs the access helper's verb behind the
// administrator's password prompt (`QXDeviceGrants`: pkexec with the system's
// prompt, each state's sentence in the log until a grant card shows it). The
// wizard's rules are real (`qx::QXPermissionWizard`: the run classification,
// the shared ask with its fresh-copy check, the quiet restarts), and so is its
// window (`qx::QXPermissionWizardWindow`): presenting the wizard runs the
// legacy identity repair, then makes the one window or brings it forward,
// placed by the application's placer; the grant card stands in the window's
// own overlay and the checklist rows fly into it.
//
// On a test machine (a virtual machine running a test instance, judged once
// at start) every probe of the configured permissions answers through the
// forced-reading switch, decision lines carry "test_mac", and the
// configuration starts the act hook; elsewhere both are inert.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/BackgroundLaunchHost.hpp"
#include "Permissions/OrlenPermissions.hpp"
#include "Permissions/QXChecklistFlight.hpp"
#include "Permissions/QXDragCompanion.hpp"
#include "Permissions/QXPermissionDragHelper.hpp"
#include "Permissions/QXLossNoticeDesktop.hpp"
#include "Permissions/QXPermissionWizardWindow.hpp"
#include "PermissionKit/QXActHook.hpp"
#include "PermissionKit/QXDecisionFile.hpp"
#include "PermissionKit/QXDeviceGrants.hpp"
#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "PermissionKit/QXLaunchDecision.hpp"
#include "PermissionKit/QXLegacyRepairRun.hpp"
#include "PermissionKit/QXLossNotice.hpp"
#include "PermissionKit/QXSystemSettingsRefresh.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXPermissionWizard.hpp"
#include "PermissionKit/QXWizardRunFacts.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "PermissionKit/QXPermissionRequest.hpp"
#include "PermissionKit/QXWizardPort.hpp"
#include "Platform/DeviceAccess.hpp"
#include "Platform/Environment.hpp"
#include "Platform/LoginClock.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/RunningApps.hpp"
#include "RemoteHost/PointerControl.hpp"
#include "Shell/LaunchServices.hpp"
#include "SiriRemote/SiriRemoteInput.hpp"

namespace orlen {

// What the wizard asks of the application: its window, its quit and the
// live-work hold.
class PermissionWizardHost final : public qx::QXWizardHost {
public:
    static constexpr const char* noDisplayLine = "permissions: no display to show the permission wizard on";
    static constexpr const char* restartHeldLine = "permissions: a restart waits while ";

    // What the application gives the wizard.
    struct Hooks {
        // The application's one quit path.
        std::function<void()> quit;
        // Why nothing may interrupt the person now, or none.
        std::function<std::optional<std::string>()> liveWorkHold;
    };

    // `log`: where its lines go; `window`: the wizard's window, only ever
    // reached once the wizard presents.
    PermissionWizardHost(std::function<void(const std::string&)> log, Hooks hooks, qx::QXPermissionWizardWindow& window);

    // QXWizardHost
    void present(bool activate) override;
    void offerRestart(const std::string& reason) override;
    bool openPane(std::string_view) override { return false; }
    void terminateAfter(double seconds) override;
    std::optional<std::string> liveWorkHold() const override;
    void notice(const std::string& text) override;

private:
    std::function<void(const std::string&)> log_;
    Hooks hooks_;
    qx::QXPermissionWizardWindow& wizard_;
    MainQueue::Timer quitTimer_;
};

class PermissionsBinding final : public PermissionsLaunch, public RemoteAccessWizard {
public:
    struct Setup {
        EnvMap environment;
        std::vector<std::string> arguments;
        DeviceAccessPaths device;
        LoginClock::Sources login;
        // The application's icon mark, made when a wizard screen shows it.
        qx::QXViewMaker mark;
        // The control log.
        std::function<void(const std::string&)> log;
        // This copy: its paths, publisher key id, version and build.
        AppIdentity identity;
        // The system's pkexec, which runs this copy's access helper.
        std::filesystem::path pkexec;
        // A virtual machine running a test instance: the forced readings and
        // the act hook act only there.
        bool testMachine = false;
        // Where the act hook's fixtures own their names; none: no fixture is found.
        GDBusConnection* sessionBus = nullptr;
        // The application's quit and live-work hold.
        PermissionWizardHost::Hooks hooks;
        // This program file, started again by a restart.
        std::filesystem::path program;
        // What a fresh copy is started from to answer "--permission-check".
        std::filesystem::path freshCopy = "/proc/self/exe";
        // Places the wizard's new window once it is sized (none: the desktop's choice).
        std::function<void(Gtk::Window&)> place;
        // The appearance the wizard's window is made in (none: light).
        std::function<bool()> isDark;
        // The application's main window, where the grant card's back goes
        // when the wizard's window is gone.
        std::function<Gtk::Window*()> mainWindow;
        // Where the checklist demo posts its act (none: the demo cannot act).
        NotificationCenter* notifications = nullptr;
        // The application's windows as the launch decision reads them.
        BackgroundLaunchHost::Hooks windows;
        // The running system's: its devices, its buses, the app icon, the
        // control log, this process as the installed copy describes it.
        static Setup system(const EnvMap& environment, std::vector<std::string> arguments,
                            GDBusConnection* sessionBus, PermissionWizardHost::Hooks hooks);
    };

    // `wizardStore`: the wizard's preference store; `standard`: the user's
    // standard preferences (the wizard's style, the card's look).
    PermissionsBinding(Setup setup, Defaults& wizardStore, Defaults& standard);
    PermissionsBinding(Setup setup, Defaults& wizardStore)
        : PermissionsBinding(std::move(setup), wizardStore, wizardStore) {}

    // PermissionsLaunch and the remote's wizard: the catalogue's configuration.
    // Configured, the wizard's window loads its text faces ahead of its first present.
    void configure(bool writeState) override {
        permissions_.configure(writeState);
        window_.warmFaces();
    }
    // The remote's "Allow Remote Access…" presents the wizard.
    void present(bool activate) override { wizard_.present(activate); }

    // The pointer control's offer (the trackpad's missing grant), its
    // settings row's set-up button and the grant's route for "Remove access".
    PointerControl::Hooks pointerHooks();

    OrlenPermissions& permissions() { return permissions_; }
    qx::QXPermissionProbes& probes() { return probes_; }
    qx::QXPermissionWizard& wizard() { return wizard_; }
    qx::QXDeviceGrants& grants() { return grants_; }
    qx::QXPermissionWizardWindow& window() { return window_; }
    qx::QXDragCompanion& companion() { return companion_; }
    qx::QXPermissionDragHelper& helper() { return helper_; }
    qx::QXChecklistFlight& flight() { return flight_; }
    qx::QXPermissionState& record() { return state_; }
    qx::QXForcedWindowSwitch& forcedReadings() { return forced_; }
    qx::QXActHook& actHook() { return actHook_; }
    // The legacy identity repair's launch run and what it cleared.
    qx::QXLegacyRepairRun& legacyRepair() { return legacyRun_; }
    qx::QXLegacyIdentityRepair::Status& legacyStatus() { return legacyStatus_; }
    // The launch decision, for a caller that starts it once per run after the
    // configuration (the application itself does not): a launch in
    // the background may present the wizard (at once after a relaunch in the
    // middle of setting up, else once the person brings the application
    // forward); any other launch only checks quietly, so a permission held
    // before and lost now becomes a notice, never a window nobody asked for.
    enum class LaunchEntry { presentIfNeeded, checkQuietly };
    static LaunchEntry launchEntry(const EnvMap& environment);
    void decideAtLaunch(Glib::RefPtr<Gio::Application> application);
    // Made by `decideAtLaunch`; none before.
    qx::QXLaunchDecision* launchDecision() { return launch_.get(); }
    qx::QXLossNotice* lossNotice() { return loss_.get(); }
    BackgroundLaunchHost& launchHost() { return launchHost_; }
    // Waits at most a second for the decision lines still queued (the quit).
    void flushDecisions() { decisions_.flush(1.0); }

private:
    qx::QXPermissionWizardWindow::Services windowServices(Setup& setup, Defaults& wizardStore, Defaults& standard);

    EnvMap environment_;
    DeviceAccess device_;
    LoginClock login_;
    AppIdentity identity_;
    std::shared_ptr<Clock> clock_ = Clock::system();
    qx::QXWizardRunFacts facts_;
    qx::QXPermissionState state_;
    qx::QXDecisionFile decisions_;
    qx::QXForcedWindowSwitch forced_;
    qx::QXActHook actHook_;
    PermissionWizardHost host_;
    RunningApps apps_;
    qx::QXSystemSettingsRefresh refresh_;
    qx::QXLegacyRepairActions repairActions_;
    qx::QXLegacyIdentityRepair::Status legacyStatus_;
    qx::QXPermissionWizard wizard_;
    qx::QXLegacyRepairRun legacyRun_;
    qx::QXDeviceGrants grants_;
    qx::QXPermissionProbes probes_;
    OrlenPermissions permissions_;
    // The window and what it shows: the grant card in its overlay, the
    // rows' flights, the refresh's tickers.
    qx::QXPermissionDragHelper helper_;
    qx::QXDragCompanion companion_;
    qx::QXChecklistFlight flight_;
    qx::QXSecondTicker ticker_, screenTicker_;
    qx::QXIntervalTicker settingsLoop_{qx::QXPermissionWizardView::settingsLoopSeconds};
    qx::QXChecklistFit checklistFit_;
    qx::QXPermissionWizardWindow window_;
    // The launch decision and the loss notices it posts, made at launch.
    Defaults& wizardStore_;
    std::function<double()> uptime_;
    BackgroundLaunchHost launchHost_;
    std::unique_ptr<qx::QXLossNoticeDesktop> lossDesktop_;
    std::unique_ptr<qx::QXLossNotice> loss_;
    std::unique_ptr<qx::QXLaunchDecision> launch_;
    ScopedTimer launchStep_;
};

}  // namespace orlen
