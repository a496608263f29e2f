#pragma once
// The permission screen's rules without its view: the derived conditions
// (asked, fix tried, waiting, the stale-row hint), the screen's state, the
// primary button's label and spoken label, the status line, the waiting
// line, the rows headline, the repair callout's texts and the fresh-copy
// check's schedule.
//
// Here a grant is a device rule the access helper installs after the
// administrator's password: the primary button asks for it, a "needs
// relaunch" grant (rule installed, no access in this session) is fixed by
// running the helper once more (a restart cannot change a device's access
// list), and the key "QXPermWizard.relaunchTried." + id records that the fix
// was tried. Pure.
#include <optional>
#include <string>
#include <vector>

#include "PermissionKit/QXPermission.hpp"

namespace qx {

// What one screen evaluation reads.
struct QXScreenFacts {
    bool isGranted = false;
    bool isTickedDead = false;
    bool forcedDidAsk = false;
    bool forcedRelaunched = false;
    bool didAsk = false;
    // The store's `PermissionKitSettings::relaunchTried` for the permission.
    bool fixTried = false;
    bool restarting = false;
    int waitedSeconds = 0;
    // The grant route's sentence when its last run on this screen ended without the grant.
    std::optional<std::string> routeFailure;
};

enum class QXScreenState { granted, restarting, needsRelaunch, repair, waiting, notAsked };

struct QXPermissionScreenRules {
    static constexpr const char* quitAndReopenURL = "qx-wizard://quit-and-reopen";
    static constexpr const char* quitAndReopenText = "Quit and Reopen";
    static constexpr const char* continueLabel = "Continue";
    static constexpr const char* fixLabel = "Fix";
    static constexpr const char* waitingLabel = "Checking access…";
    static constexpr const char* repairTitle = "Rule installed, but this session has no access";
    static constexpr const char* staleRowHintText =
        "Still no access? Unplug or re-pair the remote, then press Checking access… again.";
    // The fresh-copy check: its first counted seconds, then every `freshEvery`, never after `freshStopSeconds`.
    static constexpr int freshEvery = 30;
    static constexpr int freshStopSeconds = 600;
    static constexpr int staleHintFrom = 45;
    static constexpr int alreadyOnFrom = 25;

    static bool asked(const QXScreenFacts& f) { return f.didAsk || f.forcedDidAsk; }
    static bool relaunched(const QXScreenFacts& f) { return f.forcedRelaunched || f.fixTried; }
    static bool isWaiting(const QXScreenFacts& f) {
        return asked(f) && !f.isGranted && (!f.isTickedDead || relaunched(f));
    }
    static bool showsStaleRowHint(const QXScreenFacts& f) {
        return isWaiting(f) && !f.forcedDidAsk && !f.isTickedDead && !f.restarting &&
               f.waitedSeconds >= staleHintFrom;
    }
    static QXScreenState state(const QXScreenFacts& f);
    // The arc turns while waiting, unless the last helper run failed (nothing is on its way).
    static bool showsArc(const QXScreenFacts& f) { return isWaiting(f) && !f.routeFailure; }

    // "Allow " + title + "…" where another desktop would open its own settings pane.
    static std::string allowLabel(const std::string& title) { return "Allow " + title + "…"; }
    static std::string primaryLabel(const QXScreenFacts& f, const std::string& title);
    static std::string accessibilityLabel(const QXScreenFacts& f, const std::string& title);
    static bool showsSkip(const QXScreenFacts& f) { return !f.isGranted; }
    static std::string skipLabel(bool optional) { return optional ? "Skip" : "Skip for now"; }

    // The status line: its text, whether it is the waiting status (it counts
    // seconds and may end in the link) and whether it ends in the link.
    struct Status {
        std::string text;
        bool waiting = false;
        bool quitAndReopen = false;
        bool granted = false;
    };
    static bool showsQuitAndReopen(const QXScreenFacts& f) {
        return !f.restarting && (!f.isTickedDead || relaunched(f));
    }
    static std::string waitLine(const QXScreenFacts& f, const std::string& name,
                                const std::optional<std::string>& plusLine);
    static Status status(const QXScreenFacts& f, const QXPermission& permission, const std::string& name,
                         const std::optional<std::string>& plusLine);

    // The repair callout: the paragraph before the fix was tried, after it
    // the lead and the three steps.
    static std::string fixParagraph(const std::string& title, const std::string& name);
    static std::string repairLead(const std::string& name);
    static std::vector<std::string> repairSteps();

    // The headline over the rows to turn on (`rowsToTick` holds at least one).
    static std::string rowsHeadline(const QXPermission& permission, const std::string& productName);
    // Whether the rows list shows (not empty, not only the product's name).
    static bool showsRowList(const QXPermission& permission, const std::string& productName);
    // The note under the rows: the permission's, none while legacy-affected.
    static std::optional<std::string> rowNote(const QXPermission& permission, bool legacyAffected);
    static bool showsRowsBlock(const QXPermission& permission, const std::string& productName, bool legacyAffected) {
        return showsRowList(permission, productName) || rowNote(permission, legacyAffected).has_value();
    }
    static std::string legacyNotice(const std::string& name, const std::string& displayName,
                                    const std::optional<std::string>& plusLine);
    // The privacy service an old copy's grant was cleared for, by pane; none for other panes.
    static std::optional<std::string> legacyService(std::string_view settingsURL);

    // The first counted second after `lastCheck` the schedule checks at:
    // 3, 6, 12, 24, then every 30 up to ten minutes; none after that.
    static std::optional<int> nextFreshCheck(int lastCheck);
    // Whether a check starts at counted second `waited`, the last one having
    // started at `lastCheck` (0 for none), when nothing is in flight.
    static bool freshCheckDue(int waited, int lastCheck) {
        auto next = nextFreshCheck(lastCheck);
        return next && waited >= *next;
    }
};

}  // namespace qx
