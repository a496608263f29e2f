// The wizard's screens in one pinned font: the balanced wrap's widths, the
// waiting arc's turn, the checklist's heights, fit record, rows, closing
// button and scroller, the row frames, the done screen's sentences and the
// command guide's hover, with pictures of each in light and dark.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MainWindow/OffscreenShot.hpp"
#include "OrlenApp/Permissions/ChecklistScreen.hpp"
#include "OrlenApp/Permissions/DoneScreen.hpp"
#include "OrlenApp/Permissions/DragGuide.hpp"
#include "OrlenApp/Permissions/QXBalancedWrap.hpp"
#include "OrlenApp/Permissions/SummaryScreen.hpp"
#include "OrlenApp/Permissions/WaitingArc.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "QXMenuKit/PinnedFont.hpp"
#include "QXMenuKit/QXSymbol.hpp"
#include "support/LoopWaits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/ToolkitAnimations.hpp"
#include "support/WizardTestBrand.hpp"

using namespace qx;
namespace fs = std::filesystem;
namespace otest = orlen::test;
using Pane = QXPermissionProbes::Pane;
using R = QXRowState;

ORLEN_TEST_FILE_DRAWS();

namespace {

// The sentence appears twice so that a row's height has to grow for it; the height test expects at
// least 20 more than a short purpose needs.
const std::string longPurpose =
    "So it can hear the meeting audio your computer plays, which the system "
    "keeps behind this switch. "
    "So it can hear the meeting audio your computer plays, which the system "
    "keeps behind this switch. ";
// Four lines or more in the row's text column.
const std::string fourLines = longPurpose + "And a little more, so the purpose runs on past a third line of text.";

QXWizardBrand brand() { return otest::wizardTestBrand(); }

// Varies what the screens read: id, title, benefit, optional flag and pane. The probe and request
// positions stay empty, so a test states grants through the map it hands a screen rather than
// through a reading.
QXPermission permission(std::string id, std::string title, std::string benefit, bool optional, std::string_view pane) {
    return QXPermission(std::move(id), std::move(title), std::move(benefit), {"a", "b", "c"}, "Only this, never that.",
                        std::string(pane), {}, {}, {}, optional, std::nullopt, {}, std::nullopt, false, std::nullopt,
                        {}, false, false);
}

// Both rows are optional, which is what lets the checklist offer Done with one still outstanding.
// Their order matters too: the row frames are compared top to bottom, and the done screen's
// sentence lists the titles in this order.
std::vector<QXPermission> catalogue() {
    return {permission("accessibility", "Pointer control", "So the phone's trackpad can move the pointer.", true,
                       Pane::accessibility),
            permission("input-monitoring", "Remote buttons", "So the remote's buttons reach Orlen Player.", true,
                       Pane::inputMonitoring)};
}

// With no arguments nothing is granted and no row is being acted on. The product's unset optional
// fields give the footnote its fallback, "Orlen Player Settings"; the summary test sets one of
// them and gets another ending.
QXChecklistState checklist(std::map<std::string, bool> granted = {}, std::optional<std::string> inSettings = {}) {
    QXChecklistState s;
    s.product = QXWizardProduct{"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}};
    s.permissions = catalogue();
    s.granted = std::move(granted);
    s.inSettingsID = std::move(inSettings);
    return s;
}

// A screen on its own ground, as the wizard window would hold it.
Gtk::Widget* grounded(Gtk::Widget* screen, bool dark, int pad = 0) {
    QXShapeLook look;
    look.radius = 0;
    // The brand has to supply a ground for this tone, since it is dereferenced without a check.
    look.fill = *QXResolvedBrand(brand(), dark).ground;
    look.padX = look.padY = pad;
    return Gtk::make_managed<QXShape>(look, screen);
}

// A real window holding `child` at `width` × `height`.
struct Shown {
    Gtk::Window window;
    Shown(Gtk::Widget& child, int width, int height) {
        window.set_default_size(width, height);
        window.set_child(child);
        window.present();
        // Being mapped is not enough, because the tests go on to read widths, heights and frames,
        // and those mean something only after the child has been given a size. A wait that runs
        // out records a failure and lets the test continue.
        EXPECT_TRUE(otest::waitFor([&] { return child.get_mapped() && child.get_width() > 1; }));
    }
    // Closing the window releases a managed child with it, so a widget pointer is good only inside
    // the scope of its Shown.
    ~Shown() { window.destroy(); }
};

using Animations = orlen::test::ToolkitAnimations;

// Lays the label's text out again at a given width and returns each line's width in pixels, so a
// test can compare how even the lines are without reading the label's own layout.
std::vector<int> lineWidths(Gtk::Label& label, double width) {
    auto layout = label.create_pango_layout(label.get_text());
    auto attrs = label.get_attributes();
    // A layout made from the label's context does not carry the label's attributes. Without this
    // copy the text would be measured in the wrong size and weight.
    layout->set_attributes(attrs);
    layout->set_wrap(Pango::WrapMode::WORD_CHAR);
    // Pango counts in units of 1/PANGO_SCALE pixel, so the width is scaled before it is cut to an
    // integer; that keeps the fraction of a width such as 300.5.
    layout->set_width(static_cast<int>(width * PANGO_SCALE));
    std::vector<int> out;
    for (auto& line : layout->get_lines()) {
        Pango::Rectangle ink, logical;
        line->get_pixel_extents(ink, logical);
        out.push_back(logical.get_width());
    }
    return out;
}

fs::path shots() {
    const fs::path dir = otest::binaryDir() / "wizard-screen-shots";
    fs::create_directories(dir);
    return dir;
}

}  // namespace

// Two labels cover the two cases: one sentence that fits a single line, where the wrap should hug
// the text, and one whose last word falls alone on a second line, where it should narrow until the
// lines are even.
TEST(WizardLayout, BalancedWrapNarrowsToEvenLinesAndPassesOddWidthsThrough) {
    ASSERT_TRUE(otest::WmDisplay::shared().up());
    auto* one = wizardLabel("All set for the evening.", 13, Pango::Weight::NORMAL, {0, 0, 0, 1});
    one->set_wrap(true);
    // A wrapping label limits its natural width by this count, so one character keeps the label
    // from asking for a wide line itself and leaves the width to the wrap.
    one->set_max_width_chars(1);
    QXBalancedWrap wrapOne(one);
    int minimum = 0, natural = 0, mb, nb;
    // No width is set on this layout, so it gives the sentence's full length on one line, the
    // yardstick for the checks below.
    auto layout = one->create_pango_layout(one->get_text());
    {
        auto attrs = one->get_attributes();
        layout->set_attributes(attrs);
    }
    int textWidth = 0, textHeight = 0;
    layout->get_pixel_size(textWidth, textHeight);
    const auto fits = wrapOne.balanced(400);
    EXPECT_NEAR(fits.width, textWidth + 1, 1.0) << "one line: about a point wider than the text";
    EXPECT_LE(fits.width, 400);
    // Half the sentence's length cannot hold it on one line, so the height has to exceed the
    // one-line height found at 400.
    EXPECT_EQ(wrapOne.balanced(textWidth / 2.0 + 0.5).height > fits.height, true) << "a narrow width wraps";
    EXPECT_LE(wrapOne.balanced(static_cast<double>(textWidth) - 3).width, textWidth - 3);

    // A width of 1 or less, an infinite one and NaN each give the default Size, so no such number
    // reaches the layout arithmetic.
    for (double odd : {-1.0, 1.0, 0.5, double(INFINITY), double(NAN)})
        EXPECT_EQ(wrapOne.balanced(odd), QXBalancedWrap::Size{}) << odd;
    int childMin = 0, childNat = 0;
    // A vertical measure with -1 means no width has been offered yet. There is nothing to balance
    // against, so the wrap must report the same natural height as its child.
    one->measure(Gtk::Orientation::VERTICAL, -1, childMin, childNat, mb, nb);
    wrapOne.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, mb, nb);
    EXPECT_EQ(natural, childNat) << "an unspecified width passes through";

    // A sentence that wraps its last word alone at the full width.
    auto* two = wizardLabel(
        "Orlen Player works now. Remote buttons are still "
        "off. You can turn them on any time.",
        13.5, Pango::Weight::NORMAL, {0, 0, 0, 1});
    two->set_wrap(true);
    two->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    two->set_max_width_chars(1);
    QXBalancedWrap wrapTwo(two);
    auto full = two->create_pango_layout(two->get_text());
    {
        auto attrs = two->get_attributes();
        full->set_attributes(attrs);
    }
    int fullWidth = 0, h = 0;
    full->get_pixel_size(fullWidth, h);
    // Twenty pixels short of the one-line length is just enough to push the last word down. The
    // two ASSERTs after it check that this still holds with the font in use, as the balance checks
    // would prove nothing otherwise.
    const double W = fullWidth - 20;
    const auto orphan = lineWidths(*two, W);
    ASSERT_EQ(orphan.size(), 2u);
    ASSERT_LT(orphan[1], orphan[0] / 4) << "the fixture leaves one word on the second line";
    const auto balanced = wrapTwo.balanced(W);
    const auto lines = lineWidths(*two, balanced.width);
    ASSERT_EQ(lines.size(), 2u) << "still two lines";
    // The shorter line must exceed three quarters of the longer: 310 against 400 passes, 290
    // against 400 does not.
    EXPECT_GT(std::min(lines[0], lines[1]), std::max(lines[0], lines[1]) * 0.75) << lines[0] << " / " << lines[1];
    // Two even lines need a little over half of W each, so a result near W would mean the text was
    // not narrowed.
    EXPECT_LT(balanced.width, W * 0.7);

    // The count so far comes from the single call at W. The answer lies more than 0.3 W below the
    // start, so trying one pixel after another would go far beyond sixteen; the search has to take
    // bigger steps.
    const int measured = wrapTwo.measures();
    EXPECT_LE(measured, 16);
    EXPECT_EQ(wrapTwo.balanced(W), balanced);
    EXPECT_EQ(wrapTwo.measures(), measured) << "the balanced width is kept per text, font and width";
    // Same label and same width with longer text: a result remembered by width alone would be
    // returned here and leave the count unchanged.
    two->set_text(two->get_text() + " Really.");
    wrapTwo.balanced(W);
    EXPECT_GT(wrapTwo.measures(), measured) << "another text is measured afresh";
}

TEST(WizardLayout, WaitingArcTurnsOnlyWhenTheToolkitAnimates) {
    ASSERT_TRUE(otest::WmDisplay::shared().up());
    {
        // Declared ahead of the arc and its window so that the setting is in place when the arc is
        // shown, and, as locals are destroyed in reverse order, stays until the window has closed.
        Animations on(true);
        auto* arc = Gtk::make_managed<WaitingArc>(QXWizardColor{1, 1, 1, 1});
        int minimum = 0, natural = 0, mb, nb;
        arc->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, mb, nb);
        EXPECT_EQ(natural, 13);
        Shown shown(*arc, 40, 40);
        EXPECT_TRUE(otest::waitFor([&] { return arc->angle() > 0.05; })) << "it turns once shown";
        // Read straight after the wait, the angle must still be small; an arc that jumped ahead
        // instead of turning gradually would fail here.
        EXPECT_LT(arc->angle(), 1.0);
    }
    {
        Animations off(false);
        auto* arc = Gtk::make_managed<WaitingArc>(QXWizardColor{1, 1, 1, 1});
        Shown shown(*arc, 40, 40);
        // Pending loop work is let through first. Otherwise an angle of 0 might only mean that the
        // arc had not yet had a chance to move.
        ASSERT_TRUE(otest::drainPosted());
        EXPECT_FALSE(arc->spinning());
        EXPECT_EQ(arc->angle(), 0) << "still with animations off";
    }
}

// Checks the height worked out in advance against rows that are really laid out. The same fit
// record goes into both: its growRows switch decides whether long purposes add height, and a row
// writes its id into cutRows when its text does not fit.
TEST(ChecklistLayout, HeightsAndTheFitRecord) {
    ASSERT_TRUE(otest::WmDisplay::shared().up());
    QXChecklistFit fit;
    // The figures follow 346 plus 84 for each row after the first: seven rows give 346 + 6 × 84 =
    // 850, and two give 430. An empty list keeps the 346 of a single row.
    EXPECT_EQ(ChecklistScreen::checklistHeight(0, std::nullopt, {}, fit), 346);
    EXPECT_EQ(ChecklistScreen::checklistHeight(7, std::nullopt, {}, fit), 850);
    EXPECT_EQ(ChecklistRow::benefitExtra("So it can read the two lists this computer keeps.", fit), 0);
    // Two rows start from 430; the short purpose "a" adds nothing, so the extra 20 or more comes
    // from the long one.
    EXPECT_GE(ChecklistScreen::checklistHeight(2, std::nullopt, {"a", longPurpose}, fit), 430 + 20);
    const std::string repeated = [] {
        std::string s;
        for (int i = 0; i < 3; ++i)
            s += "Orlen Player finds the permissions that belong to programs you "
                 "removed. ";
        return s;
    }();
    EXPECT_GE(ChecklistScreen::checklistHeight(7, repeated, {}, fit) - 850, 25) << "a long subtitle makes it taller";

    // The row grows with its purpose, and with growing off it stays 70 and says
    // it is cut.
    const QXResolvedBrand light(brand(), false);
    // The id "audio" is the key the row uses in cutRows.
    QXChecklistItem item{"audio", "Meeting audio", fourLines, "mic", false, "Allow", "FINISH", "Meeting audio"};
    {
        auto* row = Gtk::make_managed<ChecklistRow>(
            light, item, R::next, [] {}, fit);
        // Without this the 200-high window would stretch the row to fill it, and get_height would
        // tell the window's height instead of the row's own.
        row->set_valign(Gtk::Align::START);
        // 524 is the width a row gets in the 580-wide checklist, with 28 left free on either side,
        // so the text wraps here as it does there.
        Shown shown(*row, 524, 200);
        ASSERT_TRUE(otest::waitFor([&] { return row->textHeight() > 0; }));
        // The static estimate and the laid-out row must agree, because checklistHeight relies on
        // the estimate before any row exists.
        EXPECT_EQ(row->get_height(), 70 + ChecklistRow::benefitExtra(fourLines, fit));
        EXPECT_GT(row->get_height(), 70);
        EXPECT_FALSE(fit.cutRows.contains("audio"));
    }
    fit.growRows = false;
    {
        auto* row = Gtk::make_managed<ChecklistRow>(
            light, item, R::next, [] {}, fit);
        row->set_valign(Gtk::Align::START);
        Shown shown(*row, 524, 200);
        // The row can tell that its text is cut only once it has been laid out, so the record is
        // waited for.
        ASSERT_TRUE(otest::waitFor([&] { return fit.cutRows.contains("audio"); })) << row->textHeight();
        EXPECT_EQ(row->get_height(), 70);
        // With growing off the long purpose adds nothing, and two rows are back at 346 + 84.
        EXPECT_EQ(ChecklistScreen::checklistHeight(2, std::nullopt, {"a", longPurpose}, fit), 430);
    }
}

// Takes one screen through three states with update: one row granted, the other in progress, then
// both granted. Separate screens then cover a required row, no rows at all and a ticked row that
// does not work.
TEST(ChecklistLayout, RowsControlsAndTheClosingButton) {
    ASSERT_TRUE(otest::WmDisplay::shared().up());
    const QXResolvedBrand light(brand(), false);
    QXChecklistFit fit;
    // The callbacks hold references to these counters, so they are declared before the screens
    // that may call them.
    std::vector<std::string> acted;
    int finished = 0, skipped = 0;
    ChecklistScreen::Actions actions{[&](const std::string& id) { acted.push_back(id); }, [&] { ++skipped; },
                                     [&] { ++finished; }};
    auto* screen =
        Gtk::make_managed<ChecklistScreen>(brand(), false, checklist({{"accessibility", true}}), actions, fit);
    Shown shown(*screen, 580, 560);
    EXPECT_EQ(screen->row("accessibility")->controlText(), "Done");
    EXPECT_EQ(screen->row("input-monitoring")->controlText(), "Allow");
    EXPECT_EQ(screen->row("input-monitoring")->state(), R::next);
    EXPECT_TRUE(screen->showsDone()) << "both are optional";
    // Done is offered as soon as nothing required is outstanding, but it becomes prominent only
    // when no row is left to grant.
    EXPECT_FALSE(screen->doneProminent());
    EXPECT_EQ(screen->subtitle(),
              "Orlen Player works better with two optional permissions on this "
              "computer. Here is what each one adds.");
    EXPECT_EQ(screen->footnote(), "You can change any of these later from Orlen Player Settings.");
    screen->row("input-monitoring")->activate();
    EXPECT_EQ(acted, std::vector<std::string>{"input-monitoring"});
    screen->row("accessibility")->activate();
    EXPECT_EQ(acted.size(), 1u) << "a done row has no action";

    // The row is looked up by id again after each update instead of being kept in a pointer, so
    // the test does not depend on whether update reuses its rows.
    screen->update(checklist({{"accessibility", true}}, "input-monitoring"));
    EXPECT_TRUE(screen->row("input-monitoring")->showsPlaceholder());
    EXPECT_EQ(screen->row("input-monitoring")->spokenName(), "Finish Remote buttons in the password prompt");
    EXPECT_FALSE(screen->doneProminent());

    screen->update(checklist({{"accessibility", true}, {"input-monitoring", true}}));
    EXPECT_EQ(screen->row("input-monitoring")->state(), R::done);
    EXPECT_TRUE(screen->doneProminent());
    // Return reports whether it did anything: here it runs the finish callback once, while the
    // screen with a required row outstanding answers false.
    EXPECT_TRUE(screen->pressReturn());
    EXPECT_EQ(finished, 1);

    // The row frames: each row's bounds in the window, 84 points apart.
    ASSERT_TRUE(otest::waitFor([&] { return screen->rowFrames().frames.size() == 2; }));
    // Both frames have been reported by now, yet a position may still be on its way through the
    // loop; draining before the copy gives settled numbers.
    ASSERT_TRUE(otest::drainPosted());
    const auto frames = screen->rowFrames().frames;
    EXPECT_EQ(frames.at("accessibility").height, 70);
    // A row of 70 and a gap of 14 make the step of 84 that checklistHeight also counts with.
    EXPECT_EQ(frames.at("input-monitoring").y - frames.at("accessibility").y, 84);
    EXPECT_EQ(frames.at("accessibility").x, 28);

    // Required and outstanding: the link, which skips.
    auto required = checklist();
    // The one row is required and not granted, which is enough to withhold Done.
    required.permissions = {permission("r", "Required", "b", false, Pane::accessibility)};
    auto* strict = Gtk::make_managed<ChecklistScreen>(brand(), false, required, actions, fit);
    EXPECT_FALSE(strict->showsDone());
    EXPECT_FALSE(strict->pressReturn());
    EXPECT_EQ(strict->row("r")->state(), R::next);

    QXChecklistState none;
    none.product = required.product;
    auto* empty = Gtk::make_managed<ChecklistScreen>(brand(), false, none, actions, fit);
    EXPECT_TRUE(empty->doneProminent()) << "no rows: a prominent Done";

    auto dead = checklist();
    // Ticked in the system's list but not working, and absent from the granted map: the row offers
    // a repair instead of Allow.
    dead.tickedDead = {{"accessibility", true}};
    auto* repair = Gtk::make_managed<ChecklistScreen>(brand(), false, dead, actions, fit);
    EXPECT_EQ(repair->row("accessibility")->controlText(), "Fix");
}

TEST(ChecklistLayout, RowsScrollOnlyWhenTheyDoNotFit) {
    ASSERT_TRUE(otest::WmDisplay::shared().up());
    const QXResolvedBrand light(brand(), false);
    QXChecklistFit fit;
    auto many = checklist();
    // Seven steps join the two permissions. Nine rows of 70 with eight gaps of 14 take 742, more
    // than the whole 600-high window below, so they cannot fit whatever the header needs.
    for (int i = 0; i < 7; ++i)
        many.steps.push_back(
            {"step" + std::to_string(i), "Step " + std::to_string(i), "b", "folder", "Start", "FINISH", true, {}, {}});
    auto* roomy = Gtk::make_managed<ChecklistScreen>(brand(), false, checklist(), ChecklistScreen::Actions{}, fit);
    {
        Shown shown(*roomy, 580, 700);
        // A check that something does not happen needs the loop drained first, or it could pass
        // before the layout has been decided.
        ASSERT_TRUE(otest::drainPosted());
        EXPECT_FALSE(roomy->scrolls());
    }
    auto* tight = Gtk::make_managed<ChecklistScreen>(brand(), false, many, ChecklistScreen::Actions{}, fit);
    Shown shown(*tight, 580, 600);
    EXPECT_TRUE(otest::waitFor([&] { return tight->scrolls(); }));
}

TEST(WizardScreens, DoneScreenAndTheGuide) {
    ASSERT_TRUE(otest::WmDisplay::shared().up());
    const QXResolvedBrand light(brand(), false);
    const auto product = QXWizardProduct{"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}};
    int closed = 0;
    // One permission is recorded as false and the other is missing from the map; the sentence
    // names both as off, so a missing entry counts as not granted.
    DoneScreen off(brand(), false, product, {{"accessibility", false}}, catalogue(), [&] { ++closed; });
    EXPECT_EQ(off.title(), "Ready when you are.");
    EXPECT_EQ(off.lead(),
              "Orlen Player works now. Pointer control and Remote buttons are "
              "still off. You can turn them on any time.");
    off.pressDone();
    EXPECT_EQ(closed, 1);
    DoneScreen all(brand(), false, product, {{"accessibility", true}, {"input-monitoring", true}}, catalogue(), {});
    EXPECT_EQ(all.title(), "All set.");
    EXPECT_EQ(all.lead(), "Orlen Player has everything it needs.");

    for (bool motion : {true, false}) {
        // The animation setting has to stand before the guide is built and hovered, since the
        // mark's response depends on it.
        Animations animations(motion);
        auto* guide = Gtk::make_managed<DragGuide>(brand(), false, "Orlen Player",
                                                   "pkexec /usr/lib/orlen/grant pointer", nullptr);
        Shown shown(*guide, 480, 200);
        EXPECT_EQ(guide->firstLine(),
                  "No password prompt? Copy the command for "
                  "Orlen Player and run it in a terminal:");
        EXPECT_EQ(guide->source().command(), "pkexec /usr/lib/orlen/grant pointer") << "the tile hands out the command";
        auto& mark = guide->mark();
        EXPECT_EQ(mark.shadowOpacity(), 0.1);
        mark.setHovering(true);
        // The shadow is read with no wait in either mode: it changes at once, while the mark's
        // growth is what animates.
        EXPECT_EQ(mark.shadowOpacity(), 0.2);
        EXPECT_EQ(mark.shadowRadius(), 9);
        if (motion) {
            EXPECT_TRUE(otest::waitFor([&] { return !mark.animating(); }));
            // The exact comparison requires the animation to land on its target value, not merely
            // stop near it.
            EXPECT_DOUBLE_EQ(mark.scale(), DragGuideMark::hoverScale);
            mark.setHovering(false);
            EXPECT_TRUE(otest::waitFor([&] { return !mark.animating(); }));
            EXPECT_DOUBLE_EQ(mark.scale(), 1.0) << "back to 1 over the same time";
        } else {
            EXPECT_FALSE(mark.animating());
            EXPECT_EQ(mark.scale(), 1.0) << "reduced motion: the shadow deepens, the mark does not grow";
        }
    }
}

TEST(WizardScreens, SummaryRowsButtonsAndFootnote) {
    ASSERT_TRUE(otest::WmDisplay::shared().up());
    auto perms = catalogue();
    // The one required entry, so the subtitle must count one needed and two optional. Its id is
    // left out of the granted map below to cover a permission with no reading.
    perms.push_back(permission("screen", "Screen", "So it can show the screen.", false, Pane::screenRecording));
    const auto product = QXWizardProduct{"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}};
    int started = 0, declined = 0;
    auto* screen = Gtk::make_managed<SummaryScreen>(brand(), false, product, perms,
                                                    std::map<std::string, bool>{{"accessibility", true},
                                                                                {"input-monitoring", false}},
                                                    [&] { ++started; }, [&] { ++declined; });
    Shown shown(*screen, 660, 676);
    EXPECT_EQ(screen->subtitle(),
              "Orlen Player needs one permission on this computer, and two more are optional. Here is what each one "
              "is for.");
    EXPECT_EQ(screen->footnote(), "You can change any of these later from Orlen Player Settings.");
    EXPECT_EQ(screen->rowSymbols(), (std::vector<std::string>{"checkmark.circle.fill", "circle", "circle"}))
        << "granted, false and absent";
    EXPECT_EQ(screen->optionalTags(), 2);
    for (const char* name : {"checkmark.circle.fill", "circle"}) EXPECT_TRUE(QXSymbol::exists(name)) << name;
    EXPECT_TRUE(screen->startButton()->activate());
    EXPECT_TRUE(screen->notNowButton()->activate());
    // A button's activate may deliver its click later through the main loop, so the counters are
    // waited for; the exact 1 also catches a second call.
    EXPECT_TRUE(otest::waitFor([&] { return started == 1 && declined == 1; }));

    // The third product field replaces the "Orlen Player Settings" ending of the footnote, and the
    // blank fourth one leaves no trace in it.
    SummaryScreen empty(brand(), false, QXWizardProduct{"Orlen Player", "orlen-player", "the Orlen menu", "  ", {}, {}},
                        {}, {}, {}, {});
    EXPECT_TRUE(empty.rowSymbols().empty());
    EXPECT_EQ(empty.footnote(), "You can change any of these later from the Orlen menu.");
    EXPECT_NE(empty.startButton(), nullptr) << "no permissions: still the header and both ways on";
}

TEST(WizardScreens, PicturesInLightAndDark) {
    ASSERT_TRUE(otest::WmDisplay::shared().up());
    const fs::path dir = shots();
    QXChecklistFit fit;
    // The state is handed to the row separately, so this one item serves for all five pictures.
    const QXChecklistItem item{"input-monitoring",
                               "Remote buttons",
                               "So the remote's buttons reach Orlen Player.",
                               "keyboard",
                               true,
                               "Allow",
                               "FINISH IN THE PASSWORD PROMPT",
                               "Remote buttons"};
    const std::pair<R, const char*> rowStates[] = {{R::done, "done"},
                                                   {R::next, "next"},
                                                   {R::waiting, "waiting"},
                                                   {R::inSettings, "in-progress"},
                                                   {R::repair, "repair"}};
    for (bool dark : {false, true}) {
        const QXResolvedBrand b(brand(), dark);
        const std::string tone = dark ? "-dark" : "-light";
        for (const auto& [state, name] : rowStates) {
            auto* row = Gtk::make_managed<ChecklistRow>(
                b, item, state, [] {}, fit);
            // Twelve on each side of a 524-wide row makes the 548 the picture is taken at, so the
            // row is drawn at its width in the checklist.
            auto* view = grounded(row, dark, 12);
            SCOPED_TRACE(name);
            // State and tone form the file name, as in "row-waiting-dark", so the names in a set
            // must stay distinct or one picture would replace another. A result of 0 means the
            // picture was written.
            EXPECT_EQ(orlen::OffscreenShot::write(*view, 548, dark, dir, std::string("row-") + name + tone, 0.4), 0);
        }
        const std::pair<QXChecklistState, const char*> screens[] = {
            {checklist(), "first"},
            {checklist({{"accessibility", true}}, "input-monitoring"), "in-progress"},
            {checklist({{"accessibility", true}}), "next"},
            {checklist({{"accessibility", true}, {"input-monitoring", true}}), "done"}};
        for (const auto& [state, name] : screens) {
            auto* screen = Gtk::make_managed<ChecklistScreen>(brand(), dark, state, ChecklistScreen::Actions{}, fit);
            SCOPED_TRACE(name);
            EXPECT_EQ(orlen::OffscreenShot::write(*grounded(screen, dark), 580, dark, dir,
                                                  std::string("checklist-") + name + tone, 0.5),
                      0);
        }
        auto product = QXWizardProduct{"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}};
        auto* done =
            Gtk::make_managed<DoneScreen>(brand(), dark, product, std::map<std::string, bool>{}, catalogue(), [] {});
        // The picture call takes a width but no height, so the screen asks for its height itself;
        // -1 leaves the width open.
        done->set_size_request(-1, 420);
        auto* summary = Gtk::make_managed<SummaryScreen>(
            brand(), dark, product, catalogue(), std::map<std::string, bool>{{"accessibility", true}}, [] {}, [] {});
        summary->set_size_request(-1, 616);
        EXPECT_EQ(orlen::OffscreenShot::write(*grounded(summary, dark), 660, dark, dir, "summary" + tone, 0.4), 0);
        EXPECT_EQ(orlen::OffscreenShot::write(*grounded(done, dark), 660, dark, dir, "done" + tone, 0.4), 0);
        auto* guide = Gtk::make_managed<DragGuide>(brand(), dark, "Orlen Player", "pkexec true", nullptr);
        EXPECT_EQ(orlen::OffscreenShot::write(*grounded(guide, dark, 20), 480, dark, dir, "guide" + tone, 0.4), 0);
    }
}

// Symbols are named by plain strings, so a misspelt one still compiles; this lookup is what
// catches it. A symbol newly used by a row belongs in this list as well.
TEST(ChecklistLayout, EverySymbolARowCanShowIsInTheAppsTable) {
    for (const char* name :
         {"accessibility", "camera.viewfinder", "keyboard", "internaldrive", "mic", "video", "gearshape.2", "power",
          "bell.badge", "location", "dot.radiowaves.left.and.right", "calendar", "person.crop.circle", "photo",
          "puzzlepiece.extension", "folder", "lock.shield", "checkmark", "arrow.right"})
        EXPECT_TRUE(QXSymbol::exists(name)) << name;
}
