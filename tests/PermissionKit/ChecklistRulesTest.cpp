// The checklist's and the done screen's rules: which row is next and each
// row's state, Done's availability, the wording of the subtitle, the ask
// line and the still-off sentence, the row symbols, and the refit on a step
// change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PermissionKit/QXChecklistRules.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"

using namespace qx;
using Pane = QXPermissionProbes::Pane;

namespace {

QXPermission permission(std::string id, std::string title, bool optional, std::string_view pane = Pane::accessibility,
                        std::optional<std::string> cost = std::nullopt) {
    return QXPermission(std::move(id), std::move(title), "So it can work.", {"a", "b", "c"}, "Only this, never that.",
                        std::string(pane), {}, {}, {}, optional, std::move(cost), {}, std::nullopt, false, std::nullopt,
                        {}, false, false);
}

QXChecklistState two(bool optional = false) {
    QXChecklistState s;
    s.product = QXWizardProduct{"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}};
    s.permissions = {permission("accessibility", "Pointer control", optional),
                     permission("input-monitoring", "Remote buttons", optional, Pane::inputMonitoring)};
    return s;
}

std::vector<QXRowState> states(const QXChecklistState& s) {
    std::vector<QXRowState> out;
    for (const auto& item : s.items()) out.push_back(s.state(item));
    return out;
}

using R = QXRowState;

}  // namespace

TEST(ChecklistRules, RowStatesFollowTheReadingsAndTheRowInProgress) {
    auto s = two();
    s.granted = {{"accessibility", true}};
    EXPECT_EQ(states(s), (std::vector{R::done, R::next}));
    EXPECT_EQ(s.nextID(), "input-monitoring");
    EXPECT_FALSE(s.requiredDone());

    s.inSettingsID = "input-monitoring";
    EXPECT_EQ(states(s), (std::vector{R::done, R::inSettings}));
    EXPECT_EQ(s.nextID(), std::nullopt) << "no row is next while the only outstanding one is in progress";

    s.granted["input-monitoring"] = true;
    EXPECT_EQ(states(s), (std::vector{R::done, R::done})) << "granted wins over in progress";
    EXPECT_TRUE(s.allDone());
    EXPECT_FALSE(s.doneProminent()) << "not prominent while a row is in progress";
    s.inSettingsID.reset();
    EXPECT_TRUE(s.doneProminent());

    auto dead = two();
    dead.tickedDead = {{"accessibility", true}};
    EXPECT_EQ(states(dead), (std::vector{R::repair, R::waiting}))
        << "repair even where it would be next, and the row after it does not "
           "take the place";
}

TEST(ChecklistRules, OptionalRowsAloneAndNoRowsAtAll) {
    auto s = two(true);
    s.steps.push_back({"clean", "Clean up", "b", "minus.circle", "Clean up", "FINISH", false, {}, {}});
    s.granted = {{"clean", true}};
    EXPECT_EQ(states(s), (std::vector{R::next, R::waiting, R::done}));
    EXPECT_TRUE(s.requiredDone());
    EXPECT_FALSE(s.doneProminent());
    EXPECT_EQ(s.items().back().accessibilityName, "Clean up");
    EXPECT_EQ(s.subtitle(), "Take each step below in order; each one turns Done by itself.");

    QXChecklistState none;
    EXPECT_TRUE(none.items().empty());
    EXPECT_TRUE(none.requiredDone());
    EXPECT_TRUE(none.allDone());
    EXPECT_TRUE(none.doneProminent());
}

TEST(ChecklistRules, ItemsCarryThePermissionsTitleAndThePromptWording) {
    const auto items = two().items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "Pointer control");
    EXPECT_EQ(items[0].accessibilityName, "Pointer control");
    EXPECT_EQ(items[0].buttonLabel, "Allow");
    EXPECT_EQ(items[0].outline, "FINISH IN THE PASSWORD PROMPT");
    EXPECT_EQ(QXChecklistRules::spokenPlaceholder(items[1].accessibilityName),
              "Finish Remote buttons in the password prompt");
}

TEST(ChecklistRules, AskLineSubtitleAndFootnoteWording) {
    struct Case {
        int required, optional;
        const char* line;
    } cases[] = {
        {0, 0,
         "needs zero permissions on this computer. Here is what each one is "
         "for."},
        {12, 0, "needs 12 permissions on this computer. Here is what each one is for."},
        {1, 0, "needs one permission on this computer. Here is what it is for."},
        {0, 1,
         "works better with one optional permission on this computer. Here is "
         "what it adds."},
        {0, 2,
         "works better with two optional permissions on this computer. Here is "
         "what each one adds."},
        {2, 0, "needs two permissions on this computer. Here is what each one is for."},
        {1, 1,
         "needs one permission on this computer, and one more is optional. Here "
         "is what each one is for."},
        {3, 10,
         "needs three permissions on this computer, and 10 more are optional. "
         "Here is what each one is for."},
    };
    for (const auto& c : cases) EXPECT_EQ(QXChecklistRules::askLine(c.required, c.optional), c.line);
    EXPECT_EQ(QXChecklistRules::spelled(-1), "-1");

    QXWizardProduct p{"Orlen Player", "orlen-player", std::nullopt, std::string("  \n "), {}, {}};
    EXPECT_EQ(QXChecklistRules::subtitleText(p, 2, 2, false),
              "Orlen Player works better with two optional permissions on this "
              "computer. Here is what each one adds.")
        << "a lead of spaces is no lead";
    p.summaryLead = " Remotes, done right. ";
    EXPECT_EQ(QXChecklistRules::subtitleText(p, 3, 1, false),
              "Remotes, done right. It needs two permissions on this computer, "
              "and one more is optional. Here is what "
              "each one is for.");
    EXPECT_EQ(QXChecklistRules::subtitleText(p, 0, 5, false).find("needs zero"), std::string::npos)
        << "optional beyond the count never makes the required count negative";
    EXPECT_EQ(QXChecklistRules::footnote(p), "You can change any of these later from Orlen Player Settings.");
    p.reopenHint = "the Remote settings";
    EXPECT_EQ(QXChecklistRules::footnote(p), "You can change any of these later from the Remote settings.");
}

TEST(ChecklistRules, DoneScreenSentences) {
    EXPECT_EQ(QXDoneRules::englishList({}), "");
    EXPECT_EQ(QXDoneRules::englishList({"A"}), "A");
    EXPECT_EQ(QXDoneRules::englishList({"A", "B"}), "A and B");
    EXPECT_EQ(QXDoneRules::englishList({"A", "B", "C", "D"}), "A, B, C, and D");

    const auto a = permission("a", "A", true), b = permission("b", "B", true), c = permission("c", "C", true);
    EXPECT_EQ(QXDoneRules::stillOffLine({a, b, c}, "Orlen Player"),
              "Orlen Player works now. A, B, and C are still off. You can turn "
              "them on any time.");
    EXPECT_EQ(QXDoneRules::stillOffLine({permission("a", "A", true, Pane::accessibility, " \n")}, "N"),
              "N works now. A is still off. You can turn it on any time.");
    EXPECT_EQ(QXDoneRules::stillOffLine({permission("a", "A", true, Pane::accessibility, "  Arrows stay off.\n")}, "N"),
              "N works now. A is still off. Arrows stay off.");
    EXPECT_EQ(QXDoneRules::stillOffLine({permission("r", "R", false), a}, "N"),
              "N needs R to work. Go back to turn it on, or turn it on any time "
              "later.");
    EXPECT_EQ(QXDoneRules::stillOffLine({permission("r", "R", false), permission("s", "S", false)}, "N"),
              "N needs R and S to work. Go back to turn them on, or turn them on any "
              "time later.");

    const auto off = QXDoneRules::outstanding({a, b}, {{"a", true}});
    ASSERT_EQ(off.size(), 1u) << "a missing id counts as off";
    EXPECT_EQ(off[0].id(), "b");
    EXPECT_EQ(QXDoneRules::title(true), "All set.");
    EXPECT_EQ(QXDoneRules::title(false), "Ready when you are.");
    EXPECT_EQ(QXDoneRules::lead({}, "N"), "N has everything it needs.");
    const QXWizardProduct p{"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}};
    EXPECT_EQ(QXDoneRules::footnote(p),
              "You can change any of these later from "
              "Orlen\u00A0Player\u00A0Settings.");
}

TEST(ChecklistRules, SymbolsByPaneThenByKeyword) {
    struct Case {
        const char* id;
        std::string_view pane;
        const char* symbol;
    } cases[] = {
        {"accessibility", Pane::accessibility, "accessibility"},
        {"input-monitoring", Pane::inputMonitoring, "keyboard"},
        {"contacts", Pane::camera, "video"},
        {"notifPhotos", "x-other", "bell.badge"},
        {"CALENDAR-notif", "x-other", "bell.badge"},
        {"Contactsbook", "x-other", "person.crop.circle"},
        {"finder-sync", "x-other", "folder"},
        {"mystery", "x-other", "lock.shield"},
        {"login", Pane::loginItems, "power"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(QXChecklistRules::symbol(permission(c.id, "T", false, c.pane)), c.symbol);
    }
}

TEST(ChecklistRules, RefitOnEveryStepChangeAfterTheFirstInTheChecklistOnly) {
    EXPECT_EQ(QXChecklistRules::refitChecklist(QXWizardStyle::stepper, -1), std::nullopt);
    EXPECT_EQ(QXChecklistRules::refitChecklist(QXWizardStyle::checklist, -1), true);
    EXPECT_EQ(QXChecklistRules::refitChecklist(QXWizardStyle::checklist, 0), false);

    struct Fit final : QXWindowFit {
        std::vector<bool> calls;
        void fitWindow(bool checklist) override { calls.push_back(checklist); }
    } fit, stepperFit;
    QXChecklistRefit checklist(QXWizardStyle::checklist, fit);
    for (int step : {-1, -1, 0, -2, 2}) checklist.stepChanged(step);
    EXPECT_EQ(fit.calls, (std::vector<bool>{true, false, true, false})) << "the first value refits nothing";
    QXChecklistRefit stepper(QXWizardStyle::stepper, stepperFit);
    for (int step : {-1, 0, 1, -1}) stepper.stepChanged(step);
    EXPECT_TRUE(stepperFit.calls.empty());
}
