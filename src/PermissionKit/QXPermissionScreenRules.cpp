/*
 * Turns the facts of one screen evaluation into its state, button labels, status line and row
 * texts, and schedules the fresh-copy checks. The functions keep no state, so the same facts give
 * the same answer. Several of them test the same flags in a fixed order, with a grant first, and
 * share the header's helpers such as asked and relaunched; a change to one of those helpers moves
 * the labels, the arc and the status together.
 */
#include "PermissionKit/QXPermissionScreenRules.hpp"

#include "PermissionKit/QXPermissionProbes.hpp"

namespace qx {

QXScreenState QXPermissionScreenRules::state(const QXScreenFacts& f) {
    if (f.isGranted) return QXScreenState::granted;
    if (f.restarting) return QXScreenState::restarting;
    // Tested before asked(), so a dead grant reports needsRelaunch or repair even after the person
    // has asked; waiting is left for grants that are simply missing.
    if (f.isTickedDead) return relaunched(f) ? QXScreenState::repair : QXScreenState::needsRelaunch;
    if (asked(f)) return QXScreenState::waiting;
    return QXScreenState::notAsked;
}

std::string QXPermissionScreenRules::primaryLabel(const QXScreenFacts& f, const std::string& title) {
    if (f.isGranted) return continueLabel;
    if (f.isTickedDead && !relaunched(f)) return fixLabel;
    // A failed run brings back the Allow label so the person can start another one. A dead grant
    // whose fix was tried also gets here, and reads as waiting if it was asked for.
    if (asked(f) && !f.routeFailure) return waitingLabel;
    return allowLabel(title);
}

std::string QXPermissionScreenRules::accessibilityLabel(const QXScreenFacts& f, const std::string& title) {
    // While the arc turns, the visible label tells only of the check; the spoken one adds that
    // pressing the button asks again.
    if (showsArc(f)) return "Checking access for " + title + ". Press to ask for the password again.";
    return primaryLabel(f, title);
}

std::string QXPermissionScreenRules::waitLine(const QXScreenFacts& f, const std::string& name,
                                              const std::optional<std::string>& plusLine) {
    if (f.restarting) return "A fresh copy of " + name + " has access. Restarting " + name + " so it can see that.";
    if (f.isTickedDead)
        return "The repair above is the path here. This screen keeps checking, and the moment the grant really "
               "works it turns green.";
    // The optional sentence brings its own trailing space, so the text has no double space when it
    // is absent. The closing question leads into the link that status() switches on through
    // quitAndReopen.
    return "Type your password in the prompt that just opened. " + (plusLine ? *plusLine + " " : std::string()) +
           "This screen moves on by itself. Still waiting after a minute?";
}

QXPermissionScreenRules::Status QXPermissionScreenRules::status(const QXScreenFacts& f,
                                                                const QXPermission& permission,
                                                                const std::string& name,
                                                                const std::optional<std::string>& plusLine) {
    Status s;
    if (f.isGranted) {
        s.text = permission.title() + " is on.";
        s.granted = true;
        return s;
    }
    // A dead grant counts as waiting here even if nobody asked on this screen, so it gets the
    // repair wording instead of the cost of skipping.
    if (asked(f) || f.isTickedDead) {
        s.waiting = true;
        // A run that ended without the grant says why, as the grant card does.
        if (f.routeFailure && !f.restarting) {
            // Returns before quitAndReopen is set, so a failure sentence never ends in the link. A
            // restart under way takes precedence over an earlier failure.
            s.text = *f.routeFailure;
            return s;
        }
        s.text = waitLine(f, name, plusLine);
        s.quitAndReopen = showsQuitAndReopen(f);
        return s;
    }
    if (permission.costOfSkipping()) {
        s.text = *permission.costOfSkipping();
        return s;
    }
    s.text = "Asks for your password once and adds a device rule for " + permission.title() + ".";
    return s;
}

std::string QXPermissionScreenRules::fixParagraph(const std::string& title, const std::string& name) {
    return "The device rule for " + title + " is installed, yet this session cannot use the device. Loading the " +
           "rules again usually mends that: press Fix and type your password once more. " + name +
           " keeps checking, and this screen moves on the moment access works.";
}

std::string QXPermissionScreenRules::repairLead(const std::string& name) {
    return "Loading the rules again did not give this session access, so something outside " + name +
           " holds the device back. Try these in order:";
}

std::vector<std::string> QXPermissionScreenRules::repairSteps() {
    return {"Press Fix to load the device rules again.",
            "Use the computer's own screen (remote desktops get no device access).",
            "If your system grants devices through a group, log out and back in."};
}

std::string QXPermissionScreenRules::rowsHeadline(const QXPermission& permission, const std::string& productName) {
    const std::size_t n = permission.rowsToTick().size();
    // Zero rows also take this wording, though showsRowList hides an empty list.
    if (n <= 1) return "Turn on this entry:";
    if (!permission.rowsAreAllRequired())
        return "Turn on each one you want. Each is granted on its own, so turning on one does not turn on the others:";
    // Two rows read "both of these entries" and "when both are on"; three read "all 3 of these
    // entries" and "when all of them are on".
    const std::string count = n == 2 ? "both" : "all " + std::to_string(n);
    const std::string all = n == 2 ? "both" : "all of them";
    return "Turn on " + count + " of these entries. The system treats them as separate programs, and " + productName +
           " only works when " + all + " are on:";
}

bool QXPermissionScreenRules::showsRowList(const QXPermission& permission, const std::string& productName) {
    const auto& rows = permission.rowsToTick();
    // A single row that merely repeats the product's name tells the person nothing new, so it is
    // hidden; a single row with another name is shown.
    return !rows.empty() && !(rows.size() == 1 && rows.front() == productName);
}

std::optional<std::string> QXPermissionScreenRules::rowNote(const QXPermission& permission, bool legacyAffected) {
    if (legacyAffected) return std::nullopt;
    return permission.rowNote();
}

std::string QXPermissionScreenRules::legacyNotice(const std::string& name, const std::string& displayName,
                                                  const std::optional<std::string>& plusLine) {
    std::string text = "Old copies of " + name + " were holding this permission; they are cleared. Turn on " +
                       displayName + " once more.";
    if (plusLine) text += " " + *plusLine;
    return text;
}

std::optional<std::string> QXPermissionScreenRules::legacyService(std::string_view url) {
    using Pane = QXPermissionProbes::Pane;
    // Links are compared as whole text, so one that differs in any character falls through to
    // none, as the login items pane does.
    if (url == Pane::screenRecording) return "ScreenCapture";
    if (url == Pane::accessibility) return "Accessibility";
    if (url == Pane::inputMonitoring) return "ListenEvent";
    if (url == Pane::fullDisk) return "SystemPolicyAllFiles";
    if (url == Pane::microphone) return "Microphone";
    if (url == Pane::camera) return "Camera";
    if (url == Pane::automation) return "AppleEvents";
    return std::nullopt;
}

std::optional<int> QXPermissionScreenRules::nextFreshCheck(int lastCheck) {
    int next = 0;
    if (lastCheck < 3)
        next = 3;
    else if (lastCheck < 24)
        next = lastCheck < 6 ? 6 : lastCheck < 12 ? 12 : 24;
    else
        next = 24 + ((lastCheck - 24) / freshEvery + 1) * freshEvery;
    if (next > freshStopSeconds) return std::nullopt;
    return next;
}

}  // namespace qx
