#include "App/PermissionsBinding.hpp"
#include "Permissions/PermissionToolWizard.hpp"

#include <gdk/gdk.h>
#include <gtkmm/image.h>

#include <algorithm>
#include <array>
#include <iostream>

#include "MediaControl/ControlLog.hpp"
#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "MediaShell/Palette.hpp"
#include "PermissionKit/QXSurvivalCore.hpp"
#include "Platform/Log.hpp"
#include "Platform/Process.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/Seal.hpp"
#include "Updater/QXUpdate.hpp"
#include "UpdaterService/QXUpdateService.hpp"

namespace orlen {


PermissionWizardHost::PermissionWizardHost(std::function<void(const std::string&)> log, Hooks hooks,
                                           qx::QXPermissionWizardWindow& window)
    : log_(std::move(log)), hooks_(std::move(hooks)), wizard_(window) {}

void PermissionWizardHost::present(bool activate) {
    // A tool run with no display (the fresh copy never presents) has nowhere to show it.
    if (!gdk_display_get_default()) {
        Log::line(noDisplayLine);
        if (log_) log_(noDisplayLine);
        return;
    }
    wizard_.present(activate);
}

void PermissionWizardHost::offerRestart(const std::string& reason) {
    // The permission screen offers the restart itself; the window brings it up.
    if (log_) log_(restartHeldLine + reason);
    present(true);
}

void PermissionWizardHost::terminateAfter(double seconds) {
    if (!hooks_.quit) {
        Log::line("permissions: no quit path is bound; this process goes on");
        return;
    }
    quitTimer_ = MainQueue::afterCommon(seconds, [quit = hooks_.quit] { quit(); });
}

std::optional<std::string> PermissionWizardHost::liveWorkHold() const {
    return hooks_.liveWorkHold ? hooks_.liveWorkHold() : std::nullopt;
}

void PermissionWizardHost::notice(const std::string& text) {
    Log::line("permissions: " + text);
    if (log_) log_(text);
}

PermissionsBinding::Setup PermissionsBinding::Setup::system(const EnvMap& environment,
                                                           std::vector<std::string> arguments,
                                                           GDBusConnection* sessionBus,
                                                           PermissionWizardHost::Hooks hooks) {
    Setup setup;
    setup.hooks = std::move(hooks);
    setup.environment = environment;
    // A virtual machine alone would arm the hooks on every cloud desktop.
    setup.testMachine = AppIdentity::isVirtualMachine() && OrlenEnvPolicy::isEphemeralInstance(environment);
    setup.sessionBus = sessionBus;
    setup.arguments = std::move(arguments);
    setup.mark = [](bool) -> qx::QXView {
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name("orlen-player");
        image->set_pixel_size(26);
        return static_cast<Gtk::Widget*>(image);
    };
    setup.log = [](const std::string& line) { ControlLog::note(line); };
    AppIdentity::Build build;
    // The running copy as it was launched (a swap may replace the files later).
    if (auto members = qx::BundleIdentity::members(qx::QXUpdate::mainBundlePath())) {
        build.version = members->version.value_or("");
        build.build = members->build.value_or("");
    }
    build.teamID = qx::Seal::teamOfKeys(qx::QXUpdateService::buildPublisherKeys());
    setup.identity = AppIdentity::ofThisProcess(setup.arguments, environment, std::move(build));
    setup.pkexec = "/usr/bin/pkexec";
    setup.program = setup.identity.resolvedPath.value_or(setup.identity.bundlePath);
    return setup;
}

PermissionsBinding::PermissionsBinding(Setup setup, Defaults& wizardStore, Defaults& standard)
    : environment_(setup.environment),
      device_(environment_, setup.device),
      login_(setup.login),
      identity_(std::move(setup.identity)),
      facts_(setup.arguments, setup.testMachine),
      state_({identity_, wizardStore, facts_, *clock_}),
      decisions_({identity_, state_, wizardStore, facts_, login_, *clock_}),
      forced_({setup.testMachine, state_, identity_, *clock_, Process::id()}),
      actHook_({.testMachine = setup.testMachine,
                .wizard = facts_,
                .state = state_,
                .forced = forced_,
                .identity = identity_,
                .clock = *clock_,
                .sessionBus = setup.sessionBus,
                .fixtures = qx::QXActHook::fixtures(wizardStore),
                .hid = device_.remoteAccess(),
                .hidPaths = setup.device.hid,
                .uinput = setup.device.uinput,
                .pid = Process::id()}),
      // The window is reached only once the wizard presents, long after it is made.
      host_(setup.log, std::move(setup.hooks), window_),
      apps_(Process::userID()),
      refresh_(wizardStore, apps_),
      repairActions_({wizardStore, refresh_, Environment::cacheHome(), [clock = clock_] { return clock->wall(); }}),
      wizard_({.identity = identity_,
               .environment = environment_,
               .store = wizardStore,
               .facts = facts_,
               .state = state_,
               .decisions = decisions_,
               .forced = forced_,
               .startActHook = [this] { actHook_.startIfTestMachine(); },
               .clock = *clock_,
               .login = login_,
               .uptime = [this] { return uptime_(); },
               .host = host_,
               .executable = setup.freshCopy,
               .program = setup.program.empty() ? std::filesystem::path(identity_.bundlePath) : setup.program,
               .pid = Process::id(),
               .images = identity_.installPrefix.empty() ? std::filesystem::path()
                                                         : identity_.installPrefix / AppIdentity::dataFolder / "images",
               .out = std::cout,
               .err = std::cerr,
               .legacyRepair = [this](const qx::QXWizardProduct& product,
                                      const std::vector<qx::QXPermission>& permissions) {
                   legacyRun_.runIfNeeded(product, permissions);
               }}),
      legacyRun_({[this] { return wizard_.product(); },
                  [this] { return wizard_.permissions(); },
                  [this] { return wizard_.isCLIQuestion(); },
                  [this]() -> std::optional<qx::QXFreshCopy::Readings> {
                      if (!wizard_.freshCheckInstalled()) return std::nullopt;
                      return wizard_.askFreshChild(qx::QXPermissionWizard::freshTimeoutSeconds);
                  },
                  repairActions_,
                  legacyStatus_,
                  identity_.bundleID,
                  identity_.resolvedPath.value_or(identity_.bundlePath),
                  {AppIdentity::dataFolders(environment_, {}),
                   environment_.count("PATH") ? environment_.at("PATH") : std::string()},
                  identity_.home,
                  std::cout,
                  {},
                  {}}),
      grants_({{setup.pkexec, PermissionToolWizard::accessHelperOf(identity_)},
               [this] { return device_.uinput().writable; },
               [this] { return device_.remoteGranted(); },
               setup.log}),
      probes_(qx::QXPermissionProbes::Services{device_, login_, wizard_, grants_}),
      permissions_(OrlenPermissions::Services{wizard_, probes_, setup.mark, setup.log, Palette::dark(), Palette::light()}),
      // The card's slot is the window's overlay, asked for only while it shows.
      helper_({.host = window_,
               .standard = standard,
               .openPane = [this](qx::QXDragPane pane) {
                   refresh_.open(std::string(qx::QXDragPanes::settingsURL(pane)), wizard_.product(), {});
               },
               .pointerRoute = &grants_.pointerRoute(),
               .remoteRoute = &grants_.remoteRoute(),
               .appName = OrlenPermissions::product().name,
               .bundleID = identity_.bundleID,
               .icon = {},
               .wizardWindow = [this] { return window_.window(); },
               .mainWindow = setup.mainWindow,
               .windowList = {}}),
      companion_(helper_, {// Listening is never read as denied here, so the pane swap never applies.
                           [] { return false; }, [this] { return device_.uinput().writable; }}),
      flight_([this] { return window_.cardSlot(); }, helper_, companion_),
      window_(windowServices(setup, wizardStore, standard)),
      wizardStore_(wizardStore),
      uptime_([clock = clock_] { return AppIdentity::uptime().value_or(clock->wall() - Clock::bootWall()); }),
      launchHost_(std::move(setup.windows)) {}

PermissionsBinding::LaunchEntry PermissionsBinding::launchEntry(const EnvMap& environment) {
    return BackgroundLaunchHost::launchedInBackground(environment) ? LaunchEntry::presentIfNeeded
                                                                   : LaunchEntry::checkQuietly;
}

void PermissionsBinding::decideAtLaunch(Glib::RefPtr<Gio::Application> application) {
    // Once, and only over the catalogue the launch configured.
    if (launch_ || wizard_.permissions().empty()) return;
    const bool bundled = !identity_.installPrefix.empty() &&
                         AppIdentity::desktopEntryName(AppIdentity::dataFolders(environment_, identity_.installPrefix));
    lossDesktop_ = std::make_unique<qx::QXLossNoticeDesktop>(std::move(application), wizard_, bundled);
    loss_ = std::make_unique<qx::QXLossNotice>(wizard_, wizardStore_, *lossDesktop_);
    launch_ = std::make_unique<qx::QXLaunchDecision>(qx::QXLaunchDecision::Services{
        .wizard = wizard_,
        .loss = *loss_,
        .state = state_,
        .store = wizardStore_,
        .clock = *clock_,
        .login = login_,
        .uptime = uptime_,
        .after = [this](double seconds, std::function<void()> step) {
            launchStep_ = MainQueue::after(seconds, std::move(step));
        },
        .host = launchHost_,
        .parentPID = Process::parentID(),
        .bundleName = std::filesystem::path(identity_.bundlePath).filename().string(),
        .bundleID = identity_.bundleID.empty() ? std::nullopt : std::optional<std::string>(identity_.bundleID),
        // A device's access list never settles after a login: nothing to wait for.
        .settle = {0, 0, 0}});
    if (launchEntry(environment_) == LaunchEntry::presentIfNeeded)
        launch_->presentIfNeeded(0);
    else
        launch_->checkQuietly(0, [this] { lossDesktop_->installClickHandlerIfNone(); });
}

qx::QXPermissionWizardWindow::Services PermissionsBinding::windowServices(Setup& setup, Defaults& wizardStore,
                                                                         Defaults& standard) {
    using Pane = qx::QXPermissionProbes::Pane;
    auto openPane = [this](const std::string& pane, std::function<void()> then) {
        refresh_.open(pane, wizard_.product(), then);
    };
    qx::PermissionScreen::Services screen{
        .store = wizardStore,
        .companion = companion_,
        .ticker = screenTicker_,
        .route = [this](const std::string& pane) -> qx::GrantRoute* {
            if (pane == Pane::accessibility) return &grants_.pointerRoute();
            if (pane == Pane::inputMonitoring) return &grants_.remoteRoute();
            return nullptr;
        },
        .openPane = openPane,
        .freshProcessGrants = [this](qx::PermissionScreen::FreshAnswer answer) {
            wizard_.freshProcessGrants(std::move(answer));
        },
        .restartOrPresent = [this](const std::vector<std::string>& outstanding,
                                   const std::optional<qx::QXFreshCopy::Readings>& fresh) {
            return wizard_.restartOrPresent(outstanding, fresh, false);
        },
        .relaunchApp = [this](bool background) { wizard_.relaunchApp(background); },
        .icon = {}};
    return {.wizard = wizard_,
            .record = state_,
            .companion = companion_,
            .ticker = ticker_,
            .settingsLoop = settingsLoop_,
            .checklistFit = checklistFit_,
            .screen = std::move(screen),
            .openPane = openPane,
            .style = [this, &standard] { return qx::QXWizardStyles::current(environment_, standard); },
            .place = std::move(setup.place),
            .monitorHeight = {},
            .isDark = std::move(setup.isDark),
            .flight = &flight_,
            .notifications = setup.notifications};
}

PointerControl::Hooks PermissionsBinding::pointerHooks() {
    PointerControl::Hooks hooks;
    hooks.offerTrackpad = [this] { permissions_.offer(permissions_.trackpad()); };
    hooks.setUp = [this] {
        permissions_.configure(true);
        wizard_.present(true);
    };
    hooks.grant = &grants_.pointerRoute();
    return hooks;
}

}  // namespace orlen
