#pragma once
// This process's launch gate. The process entry makes it once, before the
// application: it runs the launch check with this process's own identities,
// keeps the answer and, for a stale copy, the relaunch still to perform, and
// runs the window-less loop that hands this launch's request to the
// relauncher it holds.
#include <optional>
#include <string>

#include "Updater/QXUpdate.hpp"
#include "Updater/Relauncher.hpp"

namespace qx {

class LaunchGate {
public:
    // `environment` is this process's as its entry read it.
    explicit LaunchGate(orlen::EnvMap environment, Relauncher::Programs programs = {})
        : relauncher_(std::move(environment), std::move(programs)) {}
    LaunchGate(const LaunchGate&) = delete;
    LaunchGate& operator=(const LaunchGate&) = delete;

    // Set on a relaunched copy; the check takes it out of the process's
    // environment so that nothing started from here inherits it.
    static constexpr const char* relaunchMark = "QXU_RELAUNCHED";

    // The launch check of this process's program (QXUpdate::launchCheck);
    // a relaunch answer is kept as the pending relaunch.
    QXUpdate::LaunchCheck check(const std::string& bundle, double limit, bool mayRelaunch, const std::string& home,
                                const std::optional<std::string>& compiledID);
    // The answer of the last check, if one ran.
    const std::optional<QXUpdate::LaunchCheck>& answer() const { return answer_; }

    // The pending relaunch, taken (read and cleared) so it runs at most once.
    std::optional<QXUpdate::LaunchCheck> takePendingRelaunch();
    // Installs the launch-event handlers on `application` (a GApplication) and
    // the 5 s fallback when a relaunch is pending; answers whether one was.
    bool armRelaunchOnLaunchEvent(void* application);
    // A launch request arrived: the pending relaunch carries it, then this
    // process exits.
    void handle(const QXUpdate::LaunchRequest& request);
    // The relaunch-only loop of a stale copy; ends the process.
    [[noreturn]] void runRelaunchOnly();

    Relauncher& relauncher() { return relauncher_; }

private:
    Relauncher relauncher_;
    std::optional<QXUpdate::LaunchCheck> answer_;
    std::optional<QXUpdate::LaunchCheck> pending_;
};

}  // namespace qx
