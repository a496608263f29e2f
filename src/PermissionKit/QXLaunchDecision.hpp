#pragma once
// The wizard's own judgement of what to do about the permissions right after
// a launch, made without the person: stay quiet when nothing is outstanding,
// wait while a grant held on the previous run may still be settling after a
// login or an update, let a fresh copy confirm a reading that may be stale
// (and restart quietly), present the window, or, in quiet mode, turn a lost
// permission into a loss notice. Each pass reads the probes afresh. The
// settle values are settings: a device ACL never settles, so a product on
// this system that starts the decision passes 0 for them. Main loop only;
// delays go through the injected `after`.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orlen {
class Clock;
class Defaults;
class LoginClock;
}  // namespace orlen

namespace qx {

class QXLossNotice;
class QXPermissionState;
class QXPermissionWizard;

// What the decision needs of the application above it.
class QXLaunchHost {
public:
    virtual ~QXLaunchHost() = default;
    // Whether the application is the one the person is using now.
    virtual bool isActive() const = 0;
    // Runs `again` the next time the application is brought forward.
    virtual void presentWhenBroughtForward(std::function<void()> again) = 0;
};

class QXLaunchDecision {
public:
    static constexpr double fastPoll = 0.5;
    static constexpr double fastPollFor = 15;
    static constexpr double slowPoll = 5;
    static constexpr double midSetupWindow = 300;
    static constexpr double broughtForwardSettle = 0.3;

    struct Settle {
        double regrant = 60;
        double login = 180;
        double loginUptime = 600;
    };

    struct Services {
        QXPermissionWizard& wizard;
        QXLossNotice& loss;
        QXPermissionState& state;
        // The wizard's preference store.
        orlen::Defaults& store;
        orlen::Clock& clock;
        const orlen::LoginClock& login;
        // Seconds since boot.
        std::function<double()> uptime;
        // Runs the step on the main loop after the seconds given.
        std::function<void(double, std::function<void()>)> after;
        QXLaunchHost& host;
        // For the not-opened line: the parent's process id and this copy's file name.
        int parentPID = 0;
        std::string bundleName;
        // This copy's application id, when it has one.
        std::optional<std::string> bundleID;
        Settle settle = Settle{};
    };

    explicit QXLaunchDecision(Services services);

    // May open the window.
    void presentIfNeeded(double settle);
    // Never opens the window; a loss becomes a notice.
    void checkQuietly(double settle, const std::function<void()>& installClickHandlerIfNone);
    void decide(double settle, bool quiet);

    // One pass; `settleUntil` none: no settling.
    void decideAndPresent(std::optional<double> settleUntil, double settleStarted);
    void presentUnlessStale(const std::vector<std::string>& outstanding);
    void presentOrSurface(const std::vector<std::string>& outstanding);
    bool quietMode() const { return quiet_; }

    // Pure rules.
    static double settleWindow(std::optional<double> sinceLogin, double uptime, const Settle& settle);
    static double settleWindow(std::optional<double> sinceLogin, double uptime) {
        return settleWindow(sinceLogin, uptime, Settle{});
    }
    static bool shouldSettleBeforePresenting(const std::vector<std::string>& outstandingIDs,
                                             const std::set<std::string>& previouslyGranted);
    // The delay before the next settling pass.
    static double pollDelay(double sinceSettleStart) { return sinceSettleStart < fastPollFor ? fastPoll : slowPoll; }

private:
    Services s_;
    bool quiet_ = false;
};

}  // namespace qx
