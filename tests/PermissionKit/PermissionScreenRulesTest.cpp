// The permission screen's and the drag companion's rules: the state table
// with each state's label, Skip and status line, the fresh-copy check's
// back-off, the stale-row hint's second, the rows headline and block, and
// the panes a card stands for with the help line and the picker's path.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PermissionKit/PermissionKitSettings.hpp"
#include "PermissionKit/QXDragCompanionRules.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXPermissionScreenRules.hpp"

using namespace qx;

namespace screen_rules {

using Pane = QXPermissionProbes::Pane;
using Rules = QXPermissionScreenRules;
using S = QXScreenState;

// The default row equals the product name the tests pass, so by itself it calls for no rows block.
// The other defaults leave out the note and the cost, and each test adds just what it checks.
QXPermission permission(std::vector<std::string> rows = {"Orlen Player"}, std::optional<std::string> note = {},
                        bool allRequired = false, std::optional<std::string> cost = {}) {
    return QXPermission("accessibility", "Pointer control", "So it can work.", {"a", "b", "c"},
                        "Only this, never that.", std::string(Pane::accessibility), {}, {}, {}, true, std::move(cost),
                        std::move(rows), std::move(note), allRequired, std::nullopt, {}, false, false);
}

// Serves both as the help line handed to status and as part of the expected waiting text, so the
// table checks where the line is placed and not how it is worded.
const std::string plus = QXDragCompanionRules::plusLineText;

TEST(PermissionScreenRules, TheStateTableWithItsLabelSkipAndStatus) {
    // link is compared with the status's quitAndReopen and arc with showsArc. The remaining fields
    // match the rule of the same kind.
    struct Case {
        const char* name;
        // The cases name only the facts that matter and leave the rest at their defaults.
        // Designated initialisers must follow the order in which the struct declares its members,
        // so reordering those members breaks the table.
        QXScreenFacts facts;
        S state;
        std::string label;
        bool skip;
        std::string status;
        bool link;
        bool arc;
    };
    const std::string typing = "Type your password in the prompt that just opened. " + plus +
                               " This screen moves on by itself. Still waiting after a minute?";
    // Shared by needsRelaunch and repair: the text stays the same across the two while the button
    // changes from Fix to Allow or Checking access….
    const std::string repairLine =
        "The repair above is the path here. This screen keeps checking, and the moment the grant really works it "
        "turns green.";
    // The rows pin which fact wins. A grant beats everything, even a dead tick; a restart beats
    // waiting; a dead tick beats having asked. fixTried or forcedRelaunched turns needsRelaunch
    // into repair. In the last row a route failure keeps the state at waiting, yet the button
    // offers Allow again, the failure replaces the status text, and the link and arc go away.
    // Across the table the arc appears exactly when the label is "Checking access…".
    const std::vector<Case> cases{
        {"granted", {.isGranted = true, .didAsk = true}, S::granted, "Continue", false, "Pointer control is on.", false,
         false},
        {"granted beats ticked dead", {.isGranted = true, .isTickedDead = true}, S::granted, "Continue", false,
         "Pointer control is on.", false, false},
        {"restarting", {.didAsk = true, .restarting = true}, S::restarting, "Checking access…", true,
         "A fresh copy of Orlen Player has access. Restarting Orlen Player so it can see that.", false, true},
        {"needs relaunch", {.isTickedDead = true}, S::needsRelaunch, "Fix", true, repairLine, false, false},
        {"needs relaunch, asked", {.isTickedDead = true, .didAsk = true}, S::needsRelaunch, "Fix", true, repairLine,
         false, false},
        {"repair, not asked", {.isTickedDead = true, .fixTried = true}, S::repair, "Allow Pointer control…", true,
         repairLine, true, false},
        {"repair, asked", {.isTickedDead = true, .didAsk = true, .fixTried = true}, S::repair, "Checking access…",
         true, repairLine, true, true},
        {"repair by the override", {.isTickedDead = true, .forcedRelaunched = true}, S::repair,
         "Allow Pointer control…", true, repairLine, true, false},
        {"waiting", {.didAsk = true}, S::waiting, "Checking access…", true, typing, true, true},
        {"waiting by the override", {.forcedDidAsk = true}, S::waiting, "Checking access…", true, typing, true, true},
        {"not yet asked", {}, S::notAsked, "Allow Pointer control…", true,
         "The phone's buttons still work; the trackpad does not.", false, false},
        {"the helper failed", {.didAsk = true, .routeFailure = "The password prompt was closed. Press Allow to try again."},
         S::waiting, "Allow Pointer control…", true, "The password prompt was closed. Press Allow to try again.", false,
         false},
    };
    // The cost of skipping is set here because the not yet asked row expects it as its status
    // line.
    const auto p = permission({"Orlen Player"}, {}, false, "The phone's buttons still work; the trackpad does not.");
    for (const auto& c : cases) {
        // Adds the case's name to a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rules::state(c.facts), c.state);
        EXPECT_EQ(Rules::primaryLabel(c.facts, p.title()), c.label);
        EXPECT_EQ(Rules::showsSkip(c.facts), c.skip);
        const auto st = Rules::status(c.facts, p, "Orlen Player", plus);
        EXPECT_EQ(st.text, c.status);
        EXPECT_EQ(st.quitAndReopen, c.link);
        EXPECT_EQ(Rules::showsArc(c.facts), c.arc);
    }
    // Without a cost of skipping, the line says what the button does.
    EXPECT_EQ(Rules::status({}, permission(), "Orlen Player", plus).text,
              "Asks for your password once and adds a device rule for Pointer control.");
    // Without the help line the waiting line goes straight on.
    EXPECT_EQ(Rules::waitLine({.didAsk = true}, "Orlen Player", std::nullopt),
              "Type your password in the prompt that just opened. This screen moves on by itself. Still waiting "
              "after a minute?");
    // The visible label reads "Checking access…" at this point, but pressing the button asks
    // again, so the spoken label has to say so. Before asking, the two labels are the same.
    EXPECT_EQ(Rules::accessibilityLabel({.didAsk = true}, "Pointer control"),
              "Checking access for Pointer control. Press to ask for the password again.");
    EXPECT_EQ(Rules::accessibilityLabel({}, "Pointer control"), "Allow Pointer control…");
    EXPECT_EQ(Rules::skipLabel(true), "Skip");
    EXPECT_EQ(Rules::skipLabel(false), "Skip for now");
    // The key ends in the permission's id. Changing either part would make a value saved under the
    // old key unreachable.
    EXPECT_EQ(PermissionKitSettings::relaunchTried.at("accessibility").key(), "QXPermWizard.relaunchTried.accessibility");
}

TEST(PermissionScreenRules, FreshChecksBackOffAndStopAfterTenMinutes) {
    // Counted seconds at which checks start, with nothing ever in flight.
    std::vector<int> checks;
    // Zero stands for no check so far, and the first one is then due at second 3.
    int last = 0;
    // Runs on to 700, past the ten-minute limit, so a check that came too late would be recorded
    // as well.
    for (int s = 1; s <= 700; ++s)
        if (Rules::freshCheckDue(s, last)) {
            checks.push_back(s);
            last = s;
        }
    // The gaps grow from 3 to 6 to 12 seconds and then stay at 30: 3, 6, 12, 24, 54, 84 and so on.
    // The last is 594, since 624 would lie beyond 600.
    std::vector<int> expected{3, 6, 12, 24};
    for (int s = 54; s <= 600; s += 30) expected.push_back(s);
    EXPECT_EQ(checks, expected);
    EXPECT_EQ(expected.back(), 594);
    for (int s : {1, 2, 4, 5, 7, 11, 13, 25, 53}) EXPECT_EQ(std::count(checks.begin(), checks.end(), s), 0) << s;

    // A check still running at its second delays the next one: it starts at
    // the first second after it, and the schedule goes on from the plan.
    EXPECT_FALSE(Rules::freshCheckDue(5, 3));
    // The second argument is when the last check started. After 3 the plan says 6, and any later
    // second counts as due, so a missed second delays a check and does not drop it.
    EXPECT_TRUE(Rules::freshCheckDue(7, 3)) << "due at 6, started at 7";
    // Returns the first planned second after the given one, not the start plus a gap: 7 leads to
    // 12 and 30 leads to 54. One late start therefore does not shift the rest of the plan.
    EXPECT_EQ(Rules::nextFreshCheck(7), 12);
    EXPECT_EQ(Rules::nextFreshCheck(30), 54);
    // Empty means the checks have ended; the caller has to handle that and not wait for another
    // second.
    EXPECT_EQ(Rules::nextFreshCheck(594), std::nullopt);
    EXPECT_EQ(Rules::nextFreshCheck(0), 3);
}

TEST(PermissionScreenRules, TheStaleRowHintFromTheFortyFifthSecond) {
    struct Case {
        QXScreenFacts facts;
        bool hint;
    };
    // Waiting 45 seconds is not enough alone: the screen must be in the waiting state through a
    // real request. forcedDidAsk also yields that state in the table above but brings no hint, and
    // repair, restarting and granted each hold it back at the same second.
    for (const auto& c : std::vector<Case>{{{.didAsk = true, .waitedSeconds = 44}, false},
                                           {{.didAsk = true, .waitedSeconds = 45}, true},
                                           {{.didAsk = true, .waitedSeconds = 400}, true},
                                           {{.forcedDidAsk = true, .waitedSeconds = 45}, false},
                                           {{.isTickedDead = true, .didAsk = true, .fixTried = true, .waitedSeconds = 45},
                                            false},
                                           {{.didAsk = true, .restarting = true, .waitedSeconds = 45}, false},
                                           {{.isGranted = true, .didAsk = true, .waitedSeconds = 45}, false},
                                           {{.waitedSeconds = 45}, false}}) {
        SCOPED_TRACE(c.facts.waitedSeconds);
        EXPECT_EQ(Rules::showsStaleRowHint(c.facts), c.hint);
    }
}

TEST(PermissionScreenRules, RowsHeadlineAndTheRowsBlock) {
    // With one row the headline does not depend on whether all rows are required, as there is
    // nothing to choose between.
    EXPECT_EQ(Rules::rowsHeadline(permission({"orlen-player"}), "Orlen Player"), "Turn on this entry:");
    // allRequired is false by default, so the rows count as separate choices and the text warns
    // that one does not cover the others.
    EXPECT_EQ(Rules::rowsHeadline(permission({"a", "b"}), "Orlen Player"),
              "Turn on each one you want. Each is granted on its own, so turning on one does not turn on the others:");
    EXPECT_EQ(Rules::rowsHeadline(permission({"a", "b"}, {}, true), "Orlen Player"),
              "Turn on both of these entries. The system treats them as separate programs, and Orlen Player "
              "only works when both are on:");
    // From three rows on the count is written as a number and the ending becomes "all of them
    // are"; two rows use "both" in both places.
    EXPECT_EQ(Rules::rowsHeadline(permission({"a", "b", "c"}, {}, true), "Orlen Player"),
              "Turn on all 3 of these entries. The system treats them as separate programs, and Orlen Player "
              "only works when all of them are on:");

    struct Case {
        std::vector<std::string> rows;
        std::optional<std::string> note;
        bool legacy;
        bool block, list;
    };
    // A list appears when the rows say more than the product name: a different spelling such as
    // "orlen-player", or a second row. One row equal to the name, or no rows, gives none. A note
    // is enough to show the block without a list, and the legacy flag hides that same block again.
    for (const auto& c : std::vector<Case>{{{"Orlen Player"}, {}, false, false, false},
                                           {{}, {}, false, false, false},
                                           {{"Orlen Player"}, "A note.", false, true, false},
                                           {{"Orlen Player"}, "A note.", true, false, false},
                                           {{"orlen-player"}, {}, false, true, true},
                                           {{"Orlen Player", "Helper"}, {}, false, true, true}}) {
        // allRequired keeps its default here; these cases vary only the rows, the note and the
        // legacy flag.
        const auto p = permission(c.rows, c.note);
        EXPECT_EQ(Rules::showsRowsBlock(p, "Orlen Player", c.legacy), c.block) << c.rows.size();
        EXPECT_EQ(Rules::showsRowList(p, "Orlen Player"), c.list) << c.rows.size();
    }
}

TEST(DragCompanionRules, CapablePanesTheHelpLineAndThePickersPath) {
    // The panes are split into two groups with both flags false, so nothing but the pane's own
    // link decides the answer.
    for (auto pane : {Pane::accessibility, Pane::screenRecording, Pane::inputMonitoring, Pane::fullDisk})
        EXPECT_TRUE(QXDragCompanionRules::isDragCapable(pane, false, false)) << pane;
    for (auto pane : {Pane::microphone, Pane::loginItems, Pane::camera})
        EXPECT_FALSE(QXDragCompanionRules::isDragCapable(pane, false, false)) << pane;
    EXPECT_FALSE(QXDragCompanionRules::isDragCapable(std::string(Pane::accessibility) + "&x", false, false))
        << "links compare as exact text";

    // Listen access denied while Accessibility is on sends the card to Input
    // Monitoring; either alone changes nothing.
    EXPECT_EQ(QXDragCompanionRules::effectivePane(Pane::accessibility, true, true), Pane::inputMonitoring);
    EXPECT_EQ(QXDragCompanionRules::effectivePane(Pane::accessibility, false, true), Pane::accessibility);
    EXPECT_EQ(QXDragCompanionRules::effectivePane(Pane::accessibility, true, false), Pane::accessibility);
    // Only the accessibility pane is ever moved here; with the same two flags screen recording
    // stays where it is.
    EXPECT_EQ(QXDragCompanionRules::effectivePane(Pane::screenRecording, true, true), Pane::screenRecording);

    EXPECT_EQ(QXDragCompanionRules::plusLine(true),
              "No password prompt? Copy the command below and run it in a terminal.");
    // An empty help line is also what waitLine accepts, and it then joins the sentences around it
    // directly.
    EXPECT_EQ(QXDragCompanionRules::plusLine(false), std::nullopt);

    struct Path {
        const char* bundle;
        const char* home;
        const char* shown;
    };
    // The path shown is the enclosing folder and the app's name without .app, so
    // /home/ana/Downloads/build gives just "build". A doubled slash, or one at the end of the home
    // folder, changes nothing. Applications gets the longer wording only inside the given home:
    // under /home/bo with home /home/ana it stays plain "Applications".
    for (const auto& c : std::vector<Path>{{"/Applications/Orlen Player.app", "/home/ana", "Applications > Orlen Player"},
                                           {"/Applications//Orlen Player.app", "/home/ana", "Applications > Orlen Player"},
                                           {"/home/ana/Applications/Orlen Player.app", "/home/ana",
                                            "Applications in your home folder > Orlen Player"},
                                           {"/home/ana/Applications/Orlen Player.app", "/home/ana/",
                                            "Applications in your home folder > Orlen Player"},
                                           {"/home/ana/Downloads/build/Orlen Player.app", "/home/ana",
                                            "build > Orlen Player"},
                                           {"/home/bo/Applications/Orlen Player.app", "/home/ana",
                                            "Applications > Orlen Player"}})
        EXPECT_EQ(QXDragCompanionRules::pickerPath(c.bundle, c.home), c.shown) << c.bundle;
}

}  // namespace screen_rules
