// The wizard window's and root view's rules: the screen of each step, the
// footer and Back in both styles, where Back, Get Started and a finished
// permission screen lead, the minimum sizes, the window's sizes against the
// monitor, and the summary's subtitle and symbols.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXWizardViewRules.hpp"

using namespace qx;
using Pane = QXPermissionProbes::Pane;
using V = QXWizardViewRules;
using S = QXWizardScreen;
constexpr auto stepper = QXWizardStyle::stepper;
constexpr auto checklist = QXWizardStyle::checklist;

namespace {

// The view rules look at the id and the optional flag; the rest is filler. The reading function is
// left empty, so these tests pass readings as a map instead.
QXPermission permission(std::string id, bool optional) {
    return QXPermission(std::move(id), "Title", "So it can work.", {"a", "b", "c"}, "Only this, never that.",
                        std::string(Pane::accessibility), {}, {}, {}, optional, std::nullopt, {}, std::nullopt, false,
                        std::nullopt, {}, false, false);
}

QXWizardProduct product(std::optional<std::string> lead = std::nullopt) {
    return QXWizardProduct{"Orlen Player", "orlen-player", std::nullopt, std::move(lead), {}, {}};
}

}  // namespace

TEST(WizardViewRules, ScreenFooterAndBackByStep) {
    struct Case {
        QXWizardStyle style;
        // Step -1 is the home screen, steps 0 to count - 1 are the permissions, and step == count
        // is the done screen.
        int step, count;
        S screen;
        bool footer, back;
        double divider;
    };
    // The two styles differ at the ends. The stepper's done screen has a footer with Back, but
    // with no permissions at all (step 0 of 0) it has neither. The checklist's done screen has no
    // footer. A stepper with a single permission shows that permission without a footer, while the
    // first of two has one but no Back.
    const Case cases[] = {
        {stepper, -1, 1, S::summary, false, false, 0.0},   {stepper, 0, 1, S::permission, false, false, 0.0},
        {stepper, 1, 1, S::done, true, true, 0.5},         {stepper, 0, 2, S::permission, true, false, 0.0},
        {stepper, 1, 2, S::permission, true, true, 0.5},   {stepper, 2, 2, S::done, true, true, 0.5},
        {stepper, 0, 0, S::done, false, false, 0.0},       {checklist, -1, 2, S::checklist, false, false, 0.5},
        {checklist, 0, 2, S::permission, true, true, 0.5}, {checklist, 1, 2, S::permission, true, true, 0.5},
        {checklist, 2, 2, S::done, false, false, 0.5},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the checks below are the same for the whole
        // table.
        SCOPED_TRACE(testing::Message() << (c.style == stepper ? "stepper" : "checklist") << " step " << c.step
                                        << " of " << c.count);
        EXPECT_EQ(V::screen(c.style, c.step, c.count), c.screen);
        EXPECT_EQ(V::footerShown(c.style, c.step, c.count), c.footer);
        EXPECT_EQ(V::showsBack(c.style, c.step, c.count), c.back);
        // The divider depends on style and step but not on the count: the stepper shows it from
        // step 1 on, the checklist already at its home screen.
        EXPECT_EQ(V::dividerOpacity(c.style, c.step), c.divider);
    }
    // The stepper goes back one step; the checklist jumps to its home screen at -1 from whichever
    // permission was open.
    EXPECT_EQ(V::back(stepper, 2), 1);
    EXPECT_EQ(V::back(checklist, 1), -1);
    EXPECT_EQ(V::advance(stepper, 0, 2), 1);
    EXPECT_EQ(V::advance(stepper, 1, 2), 2) << "after the last: the done screen";
    EXPECT_EQ(V::advance(checklist, 0, 2), -1) << "the checklist takes the person home";
}

TEST(WizardViewRules, FirstOutstandingSkipsGrantedAndCountsAbsentAsMissing) {
    const std::vector<QXPermission> two{permission("a", false), permission("b", false)};
    EXPECT_EQ(V::firstOutstanding(two, {}), 0);
    EXPECT_EQ(V::firstOutstanding(two, {{"a", true}}), 1) << "Get Started with the first granted opens the second";
    EXPECT_EQ(V::firstOutstanding(two, {{"a", true}, {"b", false}}), 1);
    // With nothing outstanding the result is the list's size, which is the step of the done
    // screen. For the empty list that size is 0, so the last check follows the same rule.
    EXPECT_EQ(V::firstOutstanding(two, {{"a", true}, {"b", true}}), 2);
    EXPECT_EQ(V::firstOutstanding({}, {}), 0) << "an empty list goes straight to done";
}

TEST(WizardViewRules, WindowSizesAgainstTheMonitor) {
    struct Case {
        bool checklist;
        std::optional<double> monitor;
        double needed;
        QXWizardSize size;
    };
    // The usable height is the monitor's less 24, so 700 gives 676. The stepper's window is held
    // between 560 and 700: 500 leaves 476 and is raised to 560, and 1080 is cut to 700. An unknown
    // monitor counts like one of 700. The checklist takes the height it needs unless the monitor
    // offers less: 425 leaves 401, enough for 400, while a monitor of 400 leaves 376.
    const Case cases[] = {
        {false, 700, 0, {660, 676}},  {false, 500, 0, {660, 560}},   {false, 1080, 0, {660, 700}},
        {false, std::nullopt, 0, {660, 676}}, {true, 1080, 400, {580, 400}}, {true, 425, 400, {580, 400}},
        {true, 400, 400, {580, 376}}, {true, std::nullopt, 850, {580, 676}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.checklist << " " << c.monitor.value_or(-1) << " " << c.needed);
        EXPECT_EQ(V::windowSize(c.checklist, V::availableHeight(c.monitor), c.needed), c.size);
    }
    // The needed height of 900 has no effect here; it matters just for the checklist's home
    // screen, checked last.
    EXPECT_EQ(V::minimumSize(stepper, -1, 900), (QXWizardSize{620, 560}));
    EXPECT_EQ(V::minimumSize(checklist, 0, 900), (QXWizardSize{620, 560}));
    // The needed height is rounded up, 430.2 to 431, so that the content is not cut by a fraction
    // of a pixel.
    EXPECT_EQ(V::minimumSize(checklist, -1, 430.2), (QXWizardSize{580, 431}));
}

TEST(WizardViewRules, SummarySubtitleAndSymbols) {
    const std::vector<QXPermission> required{permission("a", false), permission("b", false)};
    EXPECT_EQ(V::summarySubtitle(product(), required),
              "Orlen Player needs two permissions on this computer. Here is what each one is for.");
    EXPECT_EQ(V::summarySubtitle(product(" \n\t "), required),
              "Orlen Player needs two permissions on this computer. Here is what each one is for.")
        << "a lead of white space counts as absent";
    // The lead is trimmed and replaces the opening sentence. An optional permission is described
    // as something that improves the product, not as something it needs.
    EXPECT_EQ(V::summarySubtitle(product("  Orlen Player turns the room into a cinema.\n"), {permission("a", true)}),
              "Orlen Player turns the room into a cinema. It works better with one optional permission on this "
              "computer. Here is what it adds.");
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(V::summarySymbol(true), "checkmark.circle.fill");
    EXPECT_STREQ(V::summarySymbol(false), "circle");
    EXPECT_FALSE(V::reads({}, "a")) << "an absent id reads not granted";
}

TEST(WizardViewRules, OnlyASwitchPaneWithoutACardOpensTheScreenInstead) {
    const std::string loginItems(Pane::loginItems);
    struct Case {
        // Both flags have to be false and the target has to be the login-items pane. A query after
        // that address still matches, and an empty target opens nothing.
        bool manualDrag, dragCapable;
        std::string target;
        bool opens;
    } cases[] = {
        {false, false, loginItems, true},
        {false, false, loginItems + "?Privacy", true},
        {true, false, loginItems, false},
        {false, true, loginItems, false},
        {false, false, std::string(Pane::inputMonitoring), false},
        {false, false, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QXWizardViewRules::opensSwitchPane(c.manualDrag, c.dragCapable, c.target), c.opens)
            << c.target << " manual " << c.manualDrag << " capable " << c.dragCapable;
}
