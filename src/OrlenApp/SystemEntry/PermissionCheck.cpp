/*
 * Runs two permission tools over one kind of wizard configuration and returns their exit status.
 * Each call builds its own ConfiguredWizard on the stack. The check asks that wizard directly,
 * while the legacy repair wires its store, clock, identity and probes into a separate run object,
 * which then reads the arguments.
 */
#include "SystemEntry/PermissionCheck.hpp"

#include <iostream>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "MediaShell/Palette.hpp"
#include "PermissionKit/QXDecisionFile.hpp"
#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "PermissionKit/QXLegacyRepairRun.hpp"
#include "PermissionKitSelftest/QXLegacySelftest.hpp"
#include "PermissionKit/QXSystemSettingsRefresh.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXPermissionWizard.hpp"
#include "PermissionKit/QXWizardRunFacts.hpp"
#include "Permissions/OrlenPermissions.hpp"
#include "Permissions/PermissionToolWizard.hpp"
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

// The catalogue configured as a tool run sees it: without writing the
// permission record, nothing shown, nothing restarted.
struct ConfiguredWizard : PermissionToolWizard {
    // The flag is true only when both hold: the machine is virtual and the environment marks an
    // ephemeral instance. An ephemeral instance on a real machine gives false.
    explicit ConfiguredWizard(EntryServices& services)
        : PermissionToolWizard(services, AppIdentity::isVirtualMachine() &&
                                             OrlenEnvPolicy::isEphemeralInstance(services.environment)) {}
};

}  // namespace

int PermissionCheck::run(EntryServices& services) {
    ConfiguredWizard configured(services);
    return configured.wizard.runPermissionCheckCLI();
}

// Builds the parts from the bottom up: running apps, the settings refresh over them, the repair
// actions over that, then the run. The lambdas capture c by reference, so it must stay declared
// before everything that uses it and outlive the run.
int PermissionCheck::repairLegacy(const std::vector<std::string>& arguments, EntryServices& services) {
    ConfiguredWizard c(services);
    RunningApps apps(Process::userID());
    qx::QXSystemSettingsRefresh refresh(c.store, apps);
    qx::QXLegacyRepairActions actions({c.store, refresh, Environment::cacheHome(), [&c] { return c.clock->wall(); }});
    qx::QXLegacyIdentityRepair::Status status;
    // The resolved path wins; the bundle path stands in when there is none.
    const std::string path = c.identity.resolvedPath.value_or(c.identity.bundlePath);
    // These initializers go by position, so their order must follow the run's own declaration. The
    // first three are calls, so the wizard is asked when the run needs the value and not while it
    // is being built. PATH is looked up with count first because at() throws on a missing key;
    // without PATH the run gets an empty string.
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
                                   // The self-test is built only if the run calls this. It shares
                                   // the actions, refresh and running apps made above, and takes
                                   // its time from the same clock as the repair.
                                   qx::QXLegacySelftest selftest({actions, refresh, apps, c.probes, {},
                                                                  Environment::cacheHome(),
                                                                  [&c] { return c.clock->wall(); }, std::cout,
                                                                  &qx::QXSystemSettingsRefresh::shouldQuit});
                                   return selftest.selftest();
                               }});
    return run.runCLI(arguments);
}

}  // namespace orlen
