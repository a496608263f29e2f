#pragma once
// The legacy identity repair's self-test: the dump reader and the plan's
// branches on fixtures, the live arm (which needs a registration database
// this system has none of), then the identity cases: which permission record
// a new identity may trust, the settle waits, the skip marks, the settings
// identity rule, a live decoy ended through the quitter, leftover prefixes in
// an owned folder, and the help line of the grant card. Prints its lines and
// one verdict line; keeps nothing behind (no stub prefix, no
// "qxwizard-selftest" folder, no decoy process).
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "PermissionKit/QXWizardRules.hpp"

namespace orlen {
class RunningApps;
}

namespace qx {

class QXLegacyRepairActions;
class QXPermissionProbes;
class QXSystemSettingsRefresh;

class QXLegacySelftest {
public:
    using Check = std::function<void(bool, const std::string&)>;
    using IdentityRule = std::function<bool(bool legacyDeclared, std::optional<double> epoch, bool settingsRunning,
                                            std::optional<double> settingsLaunchedAt)>;

    struct Services {
        QXLegacyRepairActions& actions;
        const QXSystemSettingsRefresh& refresh;
        const orlen::RunningApps& apps;
        const QXPermissionProbes& probes;
        QXWizardRules rules;
        // $XDG_CACHE_HOME (or ~/.cache); the owned-folder part is skipped without it.
        std::filesystem::path cacheHome;
        // Seconds since 1970.
        std::function<double()> now;
        std::ostream& out;
        // The settings identity rule under test (QXSystemSettingsRefresh::shouldQuit).
        IdentityRule identityRule;
    };

    explicit QXLegacySelftest(Services services) : s_(std::move(services)) {}

    bool selftest();
    // The identity cases through `check`; the live parts' notes joined by "; ".
    std::string identitySelftest(const Check& check);

private:
    std::string quitPart(const Check& check, const std::string& token);
    std::optional<std::string> ownedPart(const Check& check, const std::string& token);
    Services s_;
};

}  // namespace qx
