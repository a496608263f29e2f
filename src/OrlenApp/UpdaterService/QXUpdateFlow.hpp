#pragma once
// The update's own work, which the service hands every check to: the feed
// check with its download and install decision, the hand-over to the swap
// helper and the quit that lets it swap, the three ways a pending update gets
// installed (on request, at quit, and by the held-install retry once live
// work is over), the install confirmation, and the restore at launch of a
// swap cut off before it finished.
//
// The application never replaces its own install folder: it starts a private
// copy of its swap helper (<install>/libexec/orlen-player/qxu-swap) with the
// "install" command line and quits; the helper waits for it, swaps the
// folders and relaunches it.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"
#include "Updater/QXUpdate.hpp"
#include "UpdaterService/SwapHelperCopy.hpp"
#include "UpdaterService/UpdateFlow.hpp"
#include "UpdaterService/UpdateShell.hpp"

namespace orlen {
class Timeline;
}

namespace qx {

class QXUpdateService;

class QXUpdateFlow final : public UpdateFlow {
public:
    struct Options {
        // The helper to copy and start; empty: the running install folder's own.
        std::string swapHelper;
        // Seconds between held-install retries, the longest wait for the
        // user's answer, and the grace a refused quit gets before the exit.
        double retryEvery = 300;
        double confirmLimit = 300;
        double quitGrace = 3;
    };
    struct Parts {
        QXUpdateService& service;
        UpdateShell& shell;
        orlen::Timeline& clock;
        const orlen::EnvMap& environment;
        Options options;
    };
    explicit QXUpdateFlow(Parts parts);
    ~QXUpdateFlow() override;
    QXUpdateFlow(const QXUpdateFlow&) = delete;
    QXUpdateFlow& operator=(const QXUpdateFlow&) = delete;

    // UpdateFlow.
    void restoreCutOffSwapAtLaunch() override;
    void runCheck(bool interactive) override;

    // Hands the staged install folder to the swap helper; with `relaunch`
    // the application then quits and the helper opens the new copy (in front
    // with `foreground`). A second hand-over in one process only asks to quit
    // again.
    std::expected<void, QXUpdate::Error> swapAndRelaunch(const std::string& staged, bool relaunch, bool foreground);
    std::optional<SwapHelperCopy::Staged> stageSwapHelper();
    std::optional<int> launchStagedHelper(const SwapHelperCopy::Staged& staged, const std::vector<std::string>& args);
    // Main thread: ends the dialogs and quits; exits 0 when the quit is refused.
    void terminateForUpdate();

    // Main thread: the pending update now, in front (an interactive check
    // when nothing is pending).
    void installPendingNow();
    // Main thread, while the application quits: the pending update, no relaunch.
    void installPendingOnQuitIfAny();
    // On `q`: asks the user; no answer within the limit counts as no.
    bool confirmInstall(const std::string& version, std::int64_t build);
    // On `q`: the held-install retry.
    void armLiveWorkRetry();
    void retryHeldInstall();

    // The three automatic switches together.
    bool fullyAutomatic() const;
    void setFullyAutomatic(bool on);

    // Process state, for the update's screens.
    bool swapScheduled();
    int heldInstallFailures() const { return heldInstallFailures_; }

    std::string helperPath() const;

private:
    void upToDate(const std::string& stamp, bool interactive, const std::string& F, std::int64_t f,
                  const std::string& C, std::int64_t c, std::optional<double> published);
    void failed(const std::string& stamp, bool interactive, const std::string& F, const QXUpdate::Error& e);
    // Stores the version as the one just updated to, hands over, and takes
    // the mark back when nothing was handed over.
    std::expected<void, QXUpdate::Error> handOver(const std::string& staged, const std::optional<std::string>& version,
                                                  bool relaunch, bool foreground);
    void pending(const std::string& version);
    bool installable() const;
    std::optional<std::string> pidStart() const;

    QXUpdateService& service_;
    UpdateShell& shell_;
    orlen::Timeline& clock_;
    SwapHelperCopy helper_;
    Options options_;

    bool swapScheduled_ = false;  // service_.stateLock()
    bool undeclaredNoticeLogged_ = false;
    bool liveWorkRetryArmed_ = false;  // on q
    int heldInstallFailures_ = 0;      // on q
    orlen::MainQueue::Timer retryTimer_;  // main thread
    orlen::MainQueue::Timer quitTimer_;   // main thread
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace qx
