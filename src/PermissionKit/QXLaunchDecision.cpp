/*
 * Decides after a launch whether missing permissions lead to nothing, a restart, the window or a
 * loss notice. decide() waits and sets the settling window, decideAndPresent() reads the probes
 * and collects the outstanding ids, presentUnlessStale() checks them against a fresh process, and
 * presentOrSurface() acts on what is left. Control can loop: a settling pass schedules the next
 * one, and a background launch returns to decide() once brought forward. The passes share quiet_,
 * and the delayed steps capture this object, so it must outlive them.
 */
#include "PermissionKit/QXLaunchDecision.hpp"

#include <algorithm>
#include <filesystem>

#include "PermissionKit/PermissionKitSettings.hpp"
#include "PermissionKit/QXLossNotice.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXPermissionWizard.hpp"
#include "PermissionKit/RestartSurvival.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/LoginClock.hpp"

namespace qx {

namespace {

std::vector<std::string> sorted(const std::set<std::string>& ids) { return {ids.begin(), ids.end()}; }

}  // namespace

QXLaunchDecision::QXLaunchDecision(Services services) : s_(std::move(services)) {}

double QXLaunchDecision::settleWindow(std::optional<double> sinceLogin, double uptime, const Settle& settle) {
    // An unknown login time counts as 0, that is, as a login just now. With the default settings,
    // no known login gives an age of 0 and a window of 180 s; a login 1000 s ago on a machine up
    // for 2000 s gives 60 s.
    const double age = std::min(sinceLogin.value_or(0), uptime);
    return age < settle.loginUptime ? std::max(settle.regrant, settle.login) : settle.regrant;
}

bool QXLaunchDecision::shouldSettleBeforePresenting(const std::vector<std::string>& outstandingIDs,
                                                    const std::set<std::string>& previouslyGranted) {
    // std::all_of is true for an empty list, so that case is answered first. One id that was not
    // held before is enough to stop the waiting: "a" and "b" outstanding with just "a" held
    // earlier gives false.
    if (outstandingIDs.empty() || previouslyGranted.empty()) return false;
    return std::all_of(outstandingIDs.begin(), outstandingIDs.end(),
                       [&](const std::string& id) { return previouslyGranted.count(id) > 0; });
}

void QXLaunchDecision::presentIfNeeded(double settle) { decide(settle, false); }

void QXLaunchDecision::checkQuietly(double settle, const std::function<void()>& installClickHandlerIfNone) {
    // Runs before decide(), so the handler is in place even when decide() turns back at once.
    if (installClickHandlerIfNone) installClickHandlerIfNone();
    decide(settle, true);
}

void QXLaunchDecision::decide(double settle, bool quiet) {
    auto& w = s_.wizard;
    if (!w.launchedAsApp()) {
        w.emitDecision("wizard: not opened: this copy was not started as an app (parent pid " +
                       std::to_string(s_.parentPID) + ", " + s_.bundleName +
                       "), so this system answers its permission checks for whatever started it, not " +
                       w.product().name);
        return;
    }
    s_.after(settle, [this, quiet] {
        // Set when the delayed step starts, not when it is requested, so a pass that runs during
        // the delay keeps the earlier mode.
        quiet_ = quiet;
        const double start = s_.clock.wall();
        const double window = settleWindow(s_.login.secondsSinceLogin(start), s_.uptime(), s_.settle);
        decideAndPresent(start + window, start);
    });
}

void QXLaunchDecision::decideAndPresent(std::optional<double> settleUntil, double settleStarted) {
    auto& w = s_.wizard;
    const double now = s_.clock.wall();
    const auto skipped = w.skippedIDs();
    std::set<std::string> held;
    std::vector<std::string> heldList;
    std::map<std::string, bool> reads;
    for (const auto& p : w.permissions()) {
        // A permission without a probe counts as off.
        const bool on = p.probe() && p.probe()();
        reads[p.id()] = on;
        if (on) {
            held.insert(p.id());
            heldList.push_back(p.id());
        }
    }
    std::set<std::string> stillSkipped, cleared;
    // A skip is dropped once its permission is held, so a later loss of that grant is not hidden
    // by the old skip.
    for (const auto& id : skipped) (held.count(id) ? cleared : stillSkipped).insert(id);
    if (!cleared.empty()) {
        PermissionKitSettings::skipped.at(w.product().slug).write(s_.store, sorted(stillSkipped));
        w.emitDecision("wizard: granted since it was skipped, so the skip is cleared: " + joinedIDs(sorted(cleared)));
    }
    w.forgiveRestarts(held);
    std::vector<std::string> outstanding;
    for (const auto& p : w.permissions()) {
        if (reads[p.id()]) continue;
        // A skipped permission still counts as outstanding when its checkbox probe reads on while
        // the main probe reads off: the person has turned it on, yet the grant is not seen here.
        const bool switchOn = p.checkboxProbe() && p.checkboxProbe()();
        if (!stillSkipped.count(p.id()) || switchOn) outstanding.push_back(p.id());
    }
    s_.loss.clear(heldList);
    if (quiet_) {
        std::set<std::string> optional;
        for (const auto& p : w.permissions())
            if (p.isOptional()) optional.insert(p.id());
        // This matches the wording of the record's reason, so a change to that text would silently
        // turn the test off.
        const bool identityChanged = w.priorRecordReason().find("another identity") != std::string::npos;
        const auto lossIDs = QXLossNotice::quietLossIDs(outstanding, optional, w.priorGranted(), identityChanged);
        std::vector<std::string> setup;
        for (const auto& id : outstanding)
            if (std::find(lossIDs.begin(), lossIDs.end(), id) == lossIDs.end()) setup.push_back(id);
        if (!setup.empty())
            w.emitDecision("wizard: quiet check: " + joinedIDs(setup) +
                           " never held here; setup waits for a person's open (no notice)");
        // From here on just the losses count. When there are none, the pass ends in the branch
        // below, even if setup is still unfinished.
        outstanding = lossIDs;
    }
    if (outstanding.empty()) {
        w.settleRestart({});
        std::vector<std::string> all;
        for (const auto& p : w.permissions()) all.push_back(p.id());
        w.emitDecision("wizard: not needed (granted or skipped: " + joinedIDs(all) + ")");
        // This function writes the record on this path alone; a pass with something outstanding
        // leaves it as it was.
        s_.state.write(w.permissions(), stillSkipped);
        return;
    }
    if (w.priorRecordWriter() && settleUntil)
        w.emitDecision("wizard: first launch as " + s_.bundleID.value_or("?") + " (the record was written by " +
                       *w.priorRecordWriter() + "); " + joinedIDs(outstanding) + " not held by this id, asking now");
    // A window of 0 puts settleUntil at the start time, so the first pass goes straight on while
    // the clock does not step back.
    if (settleUntil && now < *settleUntil && shouldSettleBeforePresenting(outstanding, w.priorGranted())) {
        w.emitDecision("wizard: settling, " + joinedIDs(outstanding) + " read false but were held last run");
        // The same two times are handed on, so the deadline stays fixed however many passes run.
        // After 10 s of settling the next pass comes in 0.5 s, after 20 s in 5 s.
        s_.after(pollDelay(now - settleStarted),
                 [this, settleUntil, settleStarted] { decideAndPresent(settleUntil, settleStarted); });
        return;
    }
    w.settleRestart(outstanding);
    presentUnlessStale(outstanding);
}

void QXLaunchDecision::presentUnlessStale(const std::vector<std::string>& outstanding) {
    auto& w = s_.wizard;
    const std::string line = (quiet_ ? "wizard: quiet check, off: " : "wizard: presenting for ") + joinedIDs(outstanding);
    if (!w.freshCheckInstalled()) {
        w.emitDecision(line);
        presentOrSurface(outstanding);
        return;
    }
    // The ids and the line are captured by value, because the answer may come after the caller's
    // list is gone.
    w.freshProcessGrants([this, line, outstanding](std::optional<QXFreshCopy::Readings> answer) {
        auto& w = s_.wizard;
        // True means the outcome was dealt with there, so nothing more is logged or shown from
        // here.
        if (w.restartOrPresent(outstanding, answer, false)) return;
        std::string suffix = " (a fresh process holds it, and a restart is ruled out or used up)";
        if (!answer) {
            suffix = " (fresh check could not answer)";
        } else if (std::any_of(outstanding.begin(), outstanding.end(), [&](const std::string& id) {
                       auto it = answer->find(id);
                       // For the log line an id missing from the answer counts as off: with "a"
                       // and "b" outstanding and an answer holding just "a", the "reads it off
                       // too" text is used.
                       return it == answer->end() || !it->second;
                   })) {
            suffix = " (a fresh process reads it off too)";
        }
        w.emitDecision(line + suffix);
        if (answer) {
            auto heldOnce = s_.state.storedHeldOnce();
            // Here a missing id proves nothing. Only an explicit false confirms a loss and takes
            // the id out of the held-once set.
            for (const auto& id : outstanding)
                if (auto it = answer->find(id); it != answer->end() && !it->second) {
                    s_.state.confirmLost(id);
                    heldOnce.erase(id);
                }
            s_.state.setStoredHeldOnce(std::move(heldOnce));
        }
        presentOrSurface(outstanding);
    });
}

void QXLaunchDecision::presentOrSurface(const std::vector<std::string>& outstanding) {
    auto& wizard = s_.wizard;
    // Quiet mode leaves before the relaunch stamp is read, so a quiet check does not use it up.
    if (quiet_) {
        s_.loss.surface(outstanding);
        return;
    }
    const bool active = s_.host.isActive();
    const double stamp = PermissionKitSettings::midSetupRelaunchAt.read(s_.store);
    // The stamp serves one launch: it is removed as soon as it is read, whatever its age. One 200
    // s old still counts as mid-setup, one 300 s old does not.
    PermissionKitSettings::midSetupRelaunchAt.remove(s_.store);
    const bool midSetup = stamp > 0 && s_.clock.wall() - stamp < midSetupWindow;
    if (QXPermissionWizard::launchPresentation(active, midSetup) == QXPermissionWizard::LaunchPresentation::now) {
        wizard.present(s_.host.isActive());
        return;
    }
    wizard.emitDecision("wizard: waiting for a person: " + wizard.product().name +
                   " was launched in the background (autostart at login), so the window opens the next time it is "
                   "brought forward");
    // The whole decision runs again instead of presenting the ids found now, since grants may
    // change while the application waits in the background.
    s_.host.presentWhenBroughtForward([this] { decide(broughtForwardSettle, false); });
}

}  // namespace qx
