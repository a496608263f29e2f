#include "SystemEntry/PermissionCheck.hpp"

#include <iostream>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "MediaShell/Palette.hpp"
#include "PermissionKit/QXDecisionFile.hpp"
#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "PermissionKit/QXLegacyRepairRun.hpp"
#include "PermissionKit/QXLegacySelftest.hpp"
#include "PermissionKit/QXSystemSettingsRefresh.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXPermissionWizard.hpp"
#include "PermissionKit/QXWizardRunFacts.hpp"
#include "Permissions/OrlenPermissions.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/Clock.hpp"
#include "Platform/DeviceAccess.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Log.hpp"
#include "Platform/LoginClock.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/Process.hpp"
#include "Platform/RunningApps.hpp"

namespace orlen {

namespace {

// A fresh copy shows nothing, opens nothing and never restarts: were any of
// these asked of it, the log says so.
class CheckHost final : public qx::QXWizardHost, public qx::QXGrantPrompts {
public:
    void present(bool) override { refuse("present the wizard"); }
    void offerRestart(const std::string&) override { refuse("offer a restart"); }
    bool openPane(std::string_view) override { return false; }
    void terminateAfter(double) override { refuse("quit"); }
    std::optional<std::string> liveWorkHold() const override { return std::nullopt; }
    void notice(const std::string& text) override { Log::line("permission-check: " + text); }
    void pointer() override { refuse("grant pointer access"); }
    void remote() override { refuse("grant remote access"); }

private:
    static void refuse(const char* what) { Log::line(std::string("permission-check: a fresh copy does not ") + what); }
};

// The catalogue configured as a tool run sees it: without writing the
// permission record, nothing shown, nothing restarted.
struct ConfiguredWizard {
    explicit ConfiguredWizard(EntryServices& services)
        : environment(services.environment),
          arguments(Process::launchArguments()),
          testMachine(AppIdentity::isVirtualMachine() && OrlenEnvPolicy::isEphemeralInstance(environment)),
          store(storeOf(services)),
          identity(AppIdentity::ofThisProcess(arguments, environment, {})),
          clock(Clock::system()),
          device(environment, {}),
          facts(arguments, testMachine),
          state({identity, store, facts, *clock}),
          decisions({identity, state, store, facts, login, *clock}),
          forced({testMachine, state, identity, *clock, Process::id()}),
          wizard({.identity = identity,
                  .environment = environment,
                  .store = store,
                  .facts = facts,
                  .state = state,
                  .decisions = decisions,
                  .forced = forced,
                  .startActHook = {},
                  .clock = *clock,
                  .login = login,
                  .uptime = [this] { return AppIdentity::uptime().value_or(clock->wall() - Clock::bootWall()); },
                  .host = host,
                  .executable = {},
                  .program = {},
                  .pid = Process::id(),
                  .images = {},
                  .out = std::cout,
                  .err = std::cerr}),
          probes({device, login, wizard, host}),
          catalogue({wizard, probes, {}, {}, Palette::dark(), Palette::light()}) {
        catalogue.configure(false);
    }

    static Defaults& storeOf(EntryServices& services) {
        auto suite = qx::QXPermissionWizard::storeSuite(services.environment);
        return suite ? services.preferences.suite(*suite) : services.preferences.standardStore();
    }

    const EnvMap& environment;
    const std::vector<std::string> arguments;
    const bool testMachine;
    Defaults& store;
    const AppIdentity identity;
    std::shared_ptr<Clock> clock;
    DeviceAccess device;
    LoginClock login;
    qx::QXWizardRunFacts facts;
    qx::QXPermissionState state;
    qx::QXDecisionFile decisions;
    qx::QXForcedWindowSwitch forced;
    CheckHost host;
    qx::QXPermissionWizard wizard;
    qx::QXPermissionProbes probes;
    OrlenPermissions catalogue;
};

}  // namespace

int PermissionCheck::run(EntryServices& services) {
    ConfiguredWizard configured(services);
    return configured.wizard.runPermissionCheckCLI();
}

int PermissionCheck::repairLegacy(const std::vector<std::string>& arguments, EntryServices& services) {
    ConfiguredWizard c(services);
    RunningApps apps(Process::userID());
    qx::QXSystemSettingsRefresh refresh(c.store, apps);
    qx::QXLegacyRepairActions actions({c.store, refresh, Environment::cacheHome(), [&c] { return c.clock->wall(); }});
    qx::QXLegacyIdentityRepair::Status status;
    const std::string path = c.identity.resolvedPath.value_or(c.identity.bundlePath);
    qx::QXLegacyRepairRun run({[&c] { return c.wizard.product(); },
                               [&c] { return c.wizard.permissions(); },
                               [&c] { return c.wizard.isCLIQuestion(); },
                               {},
                               actions,
                               status,
                               c.identity.bundleID,
                               path,
                               {AppIdentity::dataFolders(c.environment, {}), c.environment.count("PATH") ? c.environment.at("PATH") : std::string()},
                               c.identity.home,
                               std::cout,
                               {},
                               [&] {
                                   qx::QXLegacySelftest selftest({actions, refresh, apps, c.probes, {},
                                                                  Environment::cacheHome(),
                                                                  [&c] { return c.clock->wall(); }, std::cout,
                                                                  &qx::QXSystemSettingsRefresh::shouldQuit});
                                   return selftest.selftest();
                               }});
    return run.runCLI(arguments);
}

}  // namespace orlen
