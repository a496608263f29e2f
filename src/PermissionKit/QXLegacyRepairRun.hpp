#pragma once
// The two ways the legacy identity repair starts: the launch run, at most
// once per process and in the background, asked for each time the wizard is
// presented; and the "--permission-repair-legacy" tool, which prints the plan
// (--dry-run), carries it out (--apply) or runs the repair's self-test.
//
// This application declares no legacy ids and no owned folders, so its launch
// run ends at the first check; the tool works for any product.
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "PermissionKit/QXFreshCopy.hpp"
#include "PermissionKit/QXLegacyIdentityRepair.hpp"
#include "PermissionKit/QXLegacyRepairActions.hpp"
#include "PermissionKit/QXPermission.hpp"
#include "Platform/SerialQueue.hpp"

namespace qx {

class QXLegacyRepairRun {
public:
    // Device grants do not follow the application's identity here.
    static constexpr bool privacyDatabase = false;
    static constexpr const char* usageLine = "usage: --permission-repair-legacy --dry-run | --apply | --selftest";
    static constexpr const char* notConfiguredLine = "legacy repair: NOT MEASURED (configure() has not run)";
    static constexpr const char* noBundleIDLine = "legacy repair: NOT MEASURED (this executable has no bundle id)";

    struct Services {
        // The configured product and permissions (the wizard's).
        std::function<QXWizardProduct()> product;
        std::function<std::vector<QXPermission>()> permissions;
        // Whether this process is one of the wizard's tool runs.
        std::function<bool()> isCLIQuestion;
        // A fresh copy's readings (blocks); empty when the check is not installed.
        std::function<std::optional<QXFreshCopy::Readings>()> freshGrants;
        QXLegacyRepairActions& actions;
        QXLegacyIdentityRepair::Status& status;
        // This copy's application id (empty when it has none) and program path.
        std::string ownID;
        std::string ownPath;
        QXLegacyIdentityRepair::Registrations where;
        std::filesystem::path home;
        // The tool's lines.
        std::ostream& out;
        // Hears each report line on the main loop; may be empty.
        std::function<void(const std::string&)> onDecision;
        // The repair's self-test (the tool's --selftest); empty where the
        // tool is not run (its --selftest then says NOT MEASURED, 2).
        std::function<bool()> selftest;
    };

    explicit QXLegacyRepairRun(Services services);

    // Main loop. Returns at once; the work runs on the repair's own queue.
    void runIfNeeded(const QXWizardProduct& product, const std::vector<QXPermission>& permissions);
    bool ranThisLaunch() const { return ranThisLaunch_; }
    // Waits for the background step (tests, and the end of a tool run).
    void drain() { queue_.sync([] {}); }

    // The tool; `arguments` the process's. Writes to `out`; the exit status.
    int runCLI(const std::vector<std::string>& arguments);

    // "legacy repair: N old cop(y|ies) found; plan: <lines joined by " | "> | nothing to do". Pure.
    static std::string reportLine(const QXLegacyIdentityRepair::Plan& plan, const std::string& ownID);
    // The tool's header line. Pure.
    static std::string headerLine(bool dryRun, const std::string& ownID, const std::vector<std::string>& legacyIDs,
                                  bool dumpRead, const std::vector<QXOwnedBundleFolder>& folders,
                                  const std::filesystem::path& home);
    // Whether a fresh copy reads every screen-off id as off: none without a
    // callback or an answer. Pure.
    static std::optional<bool> freshScreenOff(const std::vector<std::string>& screenOffIDs,
                                              bool haveCallback,
                                              const std::optional<QXFreshCopy::Readings>& answer);

private:
    std::vector<std::string> displayNames(const QXWizardProduct& product) const;
    void report(const std::string& line);

    Services s_;
    bool ranThisLaunch_ = false;
    orlen::SerialQueue queue_{"QXLegacyIdentityRepair"};
};

}  // namespace qx
