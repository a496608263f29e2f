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
// permission wizard's window is not part of this build yet:
// `PermissionWizardStandIn` takes its place. It keeps the configured
// permissions and says once in the log that the wizard is not there; it
// shows nothing.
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

#include "Permissions/OrlenPermissions.hpp"
#include "PermissionKit/QXActHook.hpp"
#include "PermissionKit/QXDecisionFile.hpp"
#include "PermissionKit/QXDeviceGrants.hpp"
#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXWizardFacts.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "PermissionKit/QXPermissionRequest.hpp"
#include "PermissionKit/QXWizardPort.hpp"
#include "Platform/DeviceAccess.hpp"
#include "Platform/Environment.hpp"
#include "Platform/LoginClock.hpp"
#include "RemoteHost/PointerControl.hpp"
#include "Shell/LaunchServices.hpp"
#include "SiriRemote/SiriRemoteInput.hpp"

namespace orlen {

// What the permission record and the decision log read of the wizard: the
// product and prior reading the stand-in's configuration leaves here, and
// whether this process runs one of the wizard's tools.
class PermissionWizardFacts final : public qx::QXWizardFacts {
public:
    // `testMachine`: the verdict, judged once at start.
    PermissionWizardFacts(const std::vector<std::string>& arguments, bool testMachine);

    bool isCLIQuestion() const override { return cliQuestion_; }
    const qx::QXWizardProduct& product() const override { return product_; }
    std::string priorRecordReason() const override { return prior_; }
    bool isTestMachine() const override { return testMachine_; }

    void configured(qx::QXWizardProduct product, std::string priorReason);

private:
    bool cliQuestion_;
    qx::QXWizardProduct product_ = qx::QXWizardProduct::placeholder();
    std::string prior_;
    bool testMachine_;
};

class PermissionWizardStandIn final : public qx::QXWizardPort, public qx::QXRequestHost {
public:
    static constexpr const char* wizardMissingLine =
        "permissions: the permission wizard is not part of this build yet; nothing is shown";

    // What the stand-in keeps the permission memory with.
    struct Memory {
        const AppIdentity& identity;
        Defaults& store;  // the wizard's preference store
        PermissionWizardFacts& facts;
        qx::QXPermissionState& state;
        qx::QXDecisionFile& decisions;
        // Between every configured probe and its callers.
        qx::QXForcedWindowSwitch& forced;
        // Started by the configuration (on a test machine only).
        qx::QXActHook& actHook;
    };
    static constexpr const char* launchedInstalledKeyPrefix = "QXPermissionWizard.launchedInstalled.";

    // `arguments`: the process's, program first; `log`: where its lines go.
    PermissionWizardStandIn(std::vector<std::string> arguments, std::function<void(const std::string&)> log,
                            Memory memory);

    // QXWizardPort
    void configure(const qx::QXWizardProduct& product, const qx::QXWizardBrand& brand,
                   const std::vector<qx::QXPermission>& permissions, bool writeState) override;
    void enableFreshProcessCheck() override {}
    void present(bool activate) override;
    // QXRequestHost: no fresh-copy question is installed.
    bool isToolRun() const override;
    void emitDecision(const std::string& line) override;
    bool freshCheckInstalled() const override { return false; }
    std::optional<std::string> permissionID(std::string_view pane) const override;
    void askFresh(std::string_view pane, std::function<void(std::optional<bool>)> done) override;
    bool restartForUnseen(std::string_view) override { return false; }
    void openPane(std::string_view pane) override;

    const std::vector<qx::QXPermission>& permissions() const { return permissions_; }

private:
    void tell(const char* line, bool& told);

    std::vector<std::string> arguments_;
    std::function<void(const std::string&)> log_;
    Memory memory_;
    std::vector<qx::QXPermission> permissions_;
    bool wizardTold_ = false;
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
        // The running system's: its devices, its buses, the app icon, the
        // control log, this process as the installed copy describes it.
        static Setup system(const EnvMap& environment, std::vector<std::string> arguments,
                            GDBusConnection* sessionBus);
    };

    // `wizardStore`: the wizard's preference store.
    PermissionsBinding(Setup setup, Defaults& wizardStore);

    // PermissionsLaunch and the remote's wizard: the catalogue's configuration.
    void configure(bool writeState) override { permissions_.configure(writeState); }
    // The remote's "Allow Remote Access…" presents the wizard.
    void present(bool activate) override { wizard_.present(activate); }

    // The pointer control's offer (the trackpad's missing grant) and its
    // settings row's set-up button.
    PointerControl::Hooks pointerHooks();

    OrlenPermissions& permissions() { return permissions_; }
    qx::QXPermissionProbes& probes() { return probes_; }
    PermissionWizardStandIn& wizard() { return wizard_; }
    qx::QXDeviceGrants& grants() { return grants_; }
    qx::QXPermissionState& record() { return state_; }
    qx::QXForcedWindowSwitch& forcedReadings() { return forced_; }
    qx::QXActHook& actHook() { return actHook_; }
    // Waits at most a second for the decision lines still queued (the quit).
    void flushDecisions() { decisions_.flush(1.0); }

private:
    DeviceAccess device_;
    LoginClock login_;
    AppIdentity identity_;
    std::shared_ptr<Clock> clock_ = Clock::system();
    PermissionWizardFacts facts_;
    qx::QXPermissionState state_;
    qx::QXDecisionFile decisions_;
    qx::QXForcedWindowSwitch forced_;
    qx::QXActHook actHook_;
    PermissionWizardStandIn wizard_;
    qx::QXDeviceGrants grants_;
    qx::QXPermissionProbes probes_;
    OrlenPermissions permissions_;
};

}  // namespace orlen
