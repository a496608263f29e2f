#pragma once
// The permission wizard's state and rules, without its window: what it was
// configured with (the product, the brand, the permissions with every probe
// behind the forced-reading switch), the run classification, the skip marks,
// the shared ask with its fresh-copy check, the decision lines, and the quiet
// restarts that cure a grant a fresh copy holds but this process cannot see.
//
// `configure` runs at every launch through the catalogue: it lints the
// permissions' copy (findings go to standard error), judges the prior
// permission record, marks an installed launch, records an identity change,
// rewrites the record unless this is a run of one of the wizard's tools, and
// starts the act hook. Everything the wizard needs of the application above
// it (its window, the pane opener, quitting, live work, notices) comes
// through `QXWizardHost`. Main loop only, except the fresh-copy check, which
// runs on the wizard's own queue.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "PermissionKit/QXChecklistStep.hpp"
#include "PermissionKit/QXFreshCopy.hpp"
#include "PermissionKit/QXPermission.hpp"
#include "PermissionKit/QXPermissionRequest.hpp"
#include "PermissionKit/QXWizardBrand.hpp"
#include "PermissionKit/QXWizardPort.hpp"
#include "PermissionKit/QXWizardProduct.hpp"
#include "PermissionKit/RestartSurvival.hpp"
#include "PermissionKit/StaleRestarts.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/Environment.hpp"
#include "Platform/SerialQueue.hpp"

namespace orlen {
class Clock;
class Defaults;
class LoginClock;
}  // namespace orlen

namespace qx {

class QXDecisionFile;
class QXForcedWindowSwitch;
class QXPermissionState;
class QXWizardRunFacts;

// What the wizard needs of the application above it.
class QXWizardHost {
public:
    virtual ~QXWizardHost() = default;
    // Brings the wizard's window forward (focused when `activate`).
    virtual void present(bool activate) = 0;
    // Presents the wizard offering "Restart now": a restart is due but live
    // work (`reason`) holds it.
    virtual void offerRestart(const std::string& reason) = 0;
    // Brings the person to where the grant on `pane` is given; false when
    // this system has no such place.
    virtual bool openPane(std::string_view pane) = 0;
    // Asks the application to quit after `seconds`.
    virtual void terminateAfter(double seconds) = 0;
    // Why nothing may interrupt the person now (a film plays, the remote was
    // just used), or none.
    virtual std::optional<std::string> liveWorkHold() const = 0;
    // A notice the person sees.
    virtual void notice(const std::string& text) = 0;
};

class QXPermissionWizard final : public QXWizardPort, public QXRequestHost {
public:
    static constexpr double contentHeight = 700;
    static constexpr const char* permissionCheckFlag = QXFreshCopy::flag;
    static constexpr const char* switchOnlyPaneID = "com.apple.LoginItems-Settings.extension";
    static constexpr const char* anyLaunchVariable = "QX_WIZARD_ANY_LAUNCH";
    static constexpr const char* suiteVariable = "FLEET_CAPTURE_DEFAULTS_SUITE";
    static constexpr const char* notConfiguredLine = "permission-check: NOT MEASURED (configure() has not run)";
    static constexpr const char* findingsHeader = "PermissionWizard copy findings:";
    static constexpr double freshTimeoutSeconds = 4;
    // While the login is younger than this, restarts count apart.
    static constexpr double loginSettleSeconds = 180;
    static constexpr double terminateDelaySeconds = 0.2;

    enum class AccessibilityAsk { nothing, askFresh, restart, prompt };
    enum class StaleVerdict { restart, present };
    enum class LaunchPresentation { now, whenBroughtForward };

    struct Services {
        const orlen::AppIdentity& identity;
        const orlen::EnvMap& environment;
        // The wizard's preference store (`qxStore`).
        orlen::Defaults& store;
        QXWizardRunFacts& facts;
        QXPermissionState& state;
        QXDecisionFile& decisions;
        QXForcedWindowSwitch& forced;
        // Starts the act hook (it acts on a test machine only).
        std::function<void()> startActHook{};
        orlen::Clock& clock;
        const orlen::LoginClock& login;
        // Seconds since boot.
        std::function<double()> uptime{};
        QXWizardHost& host;
        // What a fresh copy is started from (/proc/self/exe), the program
        // file a restart starts again, and this process's id.
        std::filesystem::path executable{};
        std::filesystem::path program{};
        int pid = 0;
        // Where the permissions' dialog pictures are, for the copy lint.
        std::filesystem::path images{};
        // Where the check's answer and the lint's findings go.
        std::ostream& out;
        std::ostream& err;
        // The usual restart record's file in place of the one beside the record.
        std::optional<std::filesystem::path> restartFileOverride{};
        double freshTimeout = freshTimeoutSeconds;
        // The legacy identity repair's launch run, asked with the configured
        // product and permissions each time a configured wizard is presented
        // (the fresh copy, which never presents, binds none).
        std::function<void(const QXWizardProduct&, const std::vector<QXPermission>&)> legacyRepair = {};
    };

    explicit QXPermissionWizard(Services services);
    ~QXPermissionWizard() override;

    // QXWizardPort
    void configure(const QXWizardProduct& product, const QXWizardBrand& brand,
                   const std::vector<QXPermission>& permissions, bool writeState) override;
    void enableFreshProcessCheck() override { freshEnabled_ = true; }
    void present(bool activate) override;

    // What configuration left.
    const QXWizardProduct& product() const { return product_; }
    const std::optional<QXWizardBrand>& brand() const { return brand_; }
    const std::vector<QXPermission>& permissions() const { return permissions_; }
    // The product's extra checklist rows after its permissions; empty until set, replaced whole.
    const std::vector<QXChecklistStep>& checklistSteps() const { return checklistSteps_; }
    void setChecklistSteps(std::vector<QXChecklistStep> steps) { checklistSteps_ = std::move(steps); }
    const std::set<std::string>& priorGranted() const { return priorGranted_; }
    const std::string& priorRecordReason() const { return priorRecordReason_; }
    const std::optional<std::string>& priorRecordWriter() const { return priorRecordWriter_; }

    // Run classification.
    bool isCLIQuestion() const;
    // QXRequestHost
    bool isToolRun() const override;
    void emitDecision(const std::string& line) override;
    bool freshCheckInstalled() const override { return freshEnabled_; }
    std::optional<std::string> permissionID(std::string_view pane) const override;
    void askFresh(std::string_view pane, std::function<void(std::optional<bool>)> done) override;
    bool restartForUnseen(std::string_view pane) override;
    void openPane(std::string_view pane) override;

    bool launchedAsApp() const;
    bool allGranted() const;
    std::vector<std::string> permissionTitles(const std::set<std::string>& ids) const;
    std::set<std::string> skippedIDs() const;
    void markSkipped(const std::string& id);
    void skipOutstanding(const std::map<std::string, bool>& granted);

    // The shared ask: every permission prompt goes through it.
    void askOnlyWhenMissing(std::string_view pane, QXPermissionRequest::Reading silent,
                            QXPermissionRequest::Prompt prompt);
    // The fresh-copy check the screens call while they wait: a fresh copy's
    // readings on the wizard's own queue, answered on the main loop (none: no
    // answer, and at once while the check is not installed).
    void freshProcessGrants(std::function<void(std::optional<QXFreshCopy::Readings>)> done);
    // The fresh copy's readings (blocks up to the time-out; never on the main loop).
    std::optional<QXFreshCopy::Readings> askFreshChild(double timeoutSeconds) const;
    // The fresh copy's side: prints the readings line; the exit status.
    int runPermissionCheckCLI();

    // Quiet restarts.
    bool restartOrPresent(const std::vector<std::string>& outstanding,
                          const std::optional<QXFreshCopy::Readings>& fresh, bool presentOtherwise);
    std::optional<std::string> restartPause(const std::vector<std::string>& outstanding,
                                            const std::optional<QXFreshCopy::Readings>& fresh, double now) const;
    std::set<std::string> restartOptedOut() const;
    bool restartInBackground();
    // Starts the successor and quits once it started; says so when it did not.
    void relaunchApp(bool background);
    StaleRestarts& staleRestarts() { return stale_; }
    RestartSurvival& survival() { return survival_; }
    // The first check after a quiet restart and a grant read held again
    // (each writes its decision line).
    void settleRestart(const std::vector<std::string>& stillOutstanding);
    void forgiveRestarts(const std::set<std::string>& heldIDs);

    // Pure rules.
    static bool isCLIQuestion(const std::vector<std::string>& arguments);
    static const std::vector<std::string>& toolRunBuildFolders();
    static bool isToolRun(const std::vector<std::string>& arguments, std::string_view bundlePath);
    // What launchedAsApp reads of the parent process.
    struct Parent {
        int pid = 0;
        std::string name;  // its command name
        long uid = -1;
    };
    static bool launchedAsApp(std::string_view bundlePath, const Parent& parent, const orlen::EnvMap& environment,
                              const std::filesystem::path& installPrefix, long ownUID);
    // The wizard store's suite: FLEET_CAPTURE_DEFAULTS_SUITE when it is a
    // plain name (letters, digits, ".", "_", "-"; 1 to 100; no leading ".").
    static std::optional<std::string> storeSuite(const orlen::EnvMap& environment);
    static AccessibilityAsk askDecision(bool silent, std::optional<bool> fresh, bool freshAvailable);
    static AccessibilityAsk accessibilityAskDecision(bool silent, std::optional<bool> fresh, bool freshAvailable) {
        return askDecision(silent, fresh, freshAvailable);
    }
    static bool restartEligible(const std::vector<std::string>& outstandingIDs, const std::set<std::string>& optedOut,
                                const std::set<std::string>& didNotHold);
    static StaleVerdict staleVerdict(const std::vector<std::string>& outstandingIDs,
                                     const std::optional<QXFreshCopy::Readings>& fresh, int recentRestarts, int limit);
    static bool shouldAutoRelaunch(bool sawDeny, bool denyNow, bool probeOK, bool alreadyTried);
    static LaunchPresentation launchPresentation(bool isActive, bool midSetupRelaunch) {
        return isActive || midSetupRelaunch ? LaunchPresentation::now : LaunchPresentation::whenBroughtForward;
    }
    static std::string couldNotRestartNotice(const std::string& productName) {
        return "Could not restart " + productName + ". Quit and open it again.";
    }

private:
    struct Budget {
        bool settling = false;
        int count = 0;
        int limit = 0;
        std::vector<double> entries;
    };
    Budget budget(double now) const;
    bool freshHoldsAll(const std::vector<std::string>& outstanding, const std::optional<QXFreshCopy::Readings>& fresh,
                       const Budget& budget) const;
    std::map<std::string, bool> readings() const;

    Services s_;
    QXWizardProduct product_ = QXWizardProduct::placeholder();
    std::optional<QXWizardBrand> brand_;
    std::vector<QXPermission> permissions_;
    std::vector<QXChecklistStep> checklistSteps_;
    std::set<std::string> priorGranted_;
    std::string priorRecordReason_;
    std::optional<std::string> priorRecordWriter_;
    bool freshEnabled_ = false;
    std::optional<std::string> lastPauseLine_;
    StaleRestarts stale_;
    RestartSurvival survival_;
    // Answers the main loop is still to be given: cleared when the wizard goes.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The fresh-copy checks wait here, never on the main loop.
    orlen::SerialQueue freshQueue_{"QXPermissionWizard.fresh"};
};

}  // namespace qx
