/*
 * Wires up a working permission wizard in one constructor, over a host that turns requests to
 * present, restart or quit into log lines. The store is picked from the environment first, state
 * and decisions are laid over it, and the wizard, probes and catalogue are then built from those.
 * With `configure` set, the catalogue is configured once, at the very end.
 */
#include "Permissions/PermissionToolWizard.hpp"

#include <iostream>

#include "MediaShell/Palette.hpp"
#include "Platform/Log.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/Process.hpp"

namespace orlen {

void PermissionToolHost::notice(const std::string& text) { Log::line("permission-check: " + text); }

void PermissionToolHost::refuse(const char* what) {
    Log::line(std::string("permission-check: a fresh copy does not ") + what);
}

// Members are built in the header's declaration order, not this list's, so a member handed to
// another must be declared above it. `login` and `host` have no entry here and are default-built
// in their places, before `wizard`. The uptime callback captures `this`, so the object must stay
// at its address.
PermissionToolWizard::PermissionToolWizard(EntryServices& services, bool testMachine, bool configure)
    : environment(services.environment),
      arguments(Process::launchArguments()),
      testMachine(testMachine),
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
    if (configure) catalogue.configure(false);
}

Defaults& PermissionToolWizard::storeOf(EntryServices& services) {
    auto suite = qx::QXPermissionWizard::storeSuite(services.environment);
    return suite ? services.preferences.suite(*suite) : services.preferences.standardStore();
}

// Without an install prefix, /b/bin/app gives /b/libexec/orlen-player/orlen-access-helper. Only
// the path is worked out; nothing checks that the file exists.
std::filesystem::path PermissionToolWizard::accessHelperOf(const AppIdentity& identity) {
    std::filesystem::path prefix = identity.installPrefix;
    if (prefix.empty())
        prefix = std::filesystem::path(identity.resolvedPath.value_or(identity.bundlePath)).parent_path().parent_path();
    return prefix / "libexec/orlen-player/orlen-access-helper";
}

}  // namespace orlen
