#include "SystemEntry/PermissionCheck.hpp"

#include <iostream>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "MediaShell/Palette.hpp"
#include "PermissionKit/QXDecisionFile.hpp"
#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXPermissionWizard.hpp"
#include "PermissionKit/QXWizardRunFacts.hpp"
#include "Permissions/OrlenPermissions.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/Clock.hpp"
#include "Platform/DeviceAccess.hpp"
#include "Platform/Log.hpp"
#include "Platform/LoginClock.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/Process.hpp"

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

}  // namespace

int PermissionCheck::run(EntryServices& services) {
    const EnvMap& environment = services.environment;
    const auto arguments = Process::launchArguments();
    const bool testMachine = AppIdentity::isVirtualMachine() && OrlenEnvPolicy::isEphemeralInstance(environment);
    auto suite = qx::QXPermissionWizard::storeSuite(environment);
    Defaults& store = suite ? services.preferences.suite(*suite) : services.preferences.standardStore();
    const AppIdentity identity = AppIdentity::ofThisProcess(arguments, environment, {});
    auto clock = Clock::system();
    DeviceAccess device(environment, {});
    LoginClock login;
    qx::QXWizardRunFacts facts(arguments, testMachine);
    qx::QXPermissionState state({identity, store, facts, *clock});
    qx::QXDecisionFile decisions({identity, state, store, facts, login, *clock});
    qx::QXForcedWindowSwitch forced({testMachine, state, identity, *clock, Process::id()});
    CheckHost host;
    qx::QXPermissionWizard wizard({.identity = identity,
                                   .environment = environment,
                                   .store = store,
                                   .facts = facts,
                                   .state = state,
                                   .decisions = decisions,
                                   .forced = forced,
                                   .startActHook = {},
                                   .clock = *clock,
                                   .login = login,
                                   .uptime = [&clock] { return AppIdentity::uptime().value_or(clock->wall() - Clock::bootWall()); },
                                   .host = host,
                                   .executable = {},
                                   .program = {},
                                   .pid = Process::id(),
                                   .images = {},
                                   .out = std::cout,
                                   .err = std::cerr});
    qx::QXPermissionProbes probes({device, login, wizard, host});
    OrlenPermissions catalogue({wizard, probes, {}, {}, Palette::dark(), Palette::light()});
    catalogue.configure(false);
    return wizard.runPermissionCheckCLI();
}

}  // namespace orlen
