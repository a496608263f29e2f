#pragma once
// The wizard as the permission tools see it: the catalogue's wizard over the
// wizard store, configured without writing the permission record (unless
// told not to configure at all), with a host that shows, opens and restarts
// nothing and logs any such request.
#include <filesystem>
#include <memory>
#include <vector>

#include "Permissions/OrlenPermissions.hpp"
#include "PermissionKit/QXDecisionFile.hpp"
#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXPermissionWizard.hpp"
#include "PermissionKit/QXWizardRunFacts.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/Clock.hpp"
#include "Platform/DeviceAccess.hpp"
#include "Platform/EntryServices.hpp"
#include "Platform/LoginClock.hpp"

namespace orlen {

class PermissionToolHost final : public qx::QXWizardHost, public qx::QXGrantPrompts {
public:
    void present(bool) override { refuse("present the wizard"); }
    void offerRestart(const std::string&) override { refuse("offer a restart"); }
    bool openPane(std::string_view) override { return false; }
    void terminateAfter(double) override { refuse("quit"); }
    std::optional<std::string> liveWorkHold() const override { return std::nullopt; }
    void notice(const std::string& text) override;
    void pointer() override { refuse("grant pointer access"); }
    void remote() override { refuse("grant remote access"); }

private:
    static void refuse(const char* what);
};

struct PermissionToolWizard {
    // `testMachine`: a virtual machine running a test instance.
    PermissionToolWizard(EntryServices& services, bool testMachine, bool configure = true);

    static Defaults& storeOf(EntryServices& services);
    // The access helper beside this copy: under its install prefix, or, for
    // a build tree, beside the folder that holds the program.
    static std::filesystem::path accessHelperOf(const AppIdentity& identity);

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
    PermissionToolHost host;
    qx::QXPermissionWizard wizard;
    qx::QXPermissionProbes probes;
    OrlenPermissions catalogue;
};

}  // namespace orlen
