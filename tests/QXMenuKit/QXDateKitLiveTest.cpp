// The date kit's views live on the test program's own display: the month
// calendar and the time list driven by xdotool, the date field's closes, and
// renders of the popups for a person to look at.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/text.h>
#include <gtkmm/window.h>

#include "Pictures.hpp"
#include "PinnedFont.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "CalendarInstants.hpp"
#include "QXMenuKit/QXDateField.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "QXMenuKit/QXScreen.hpp"
#include "QXMenuKit/QXTime.hpp"
#include "support/LoopWaits.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"
#include "support/ProgramDisplay.hpp"

// Runs the calendar, the time list and the date field in real windows and checks what they pick,
// write and show. DateFieldScene puts a widget in an active window and sends it mouse and key
// input through xdotool. FieldScene builds on it with two date fields that share one presenter and
// are bound to optional values the tests read back. Its openAndStage() leaves a day staged but not
// yet written, so the close-reason cases can differ in how the popup goes away. One test needs no
// window: it paints the time list straight to a picture and compares pixels.
ORLEN_TEST_FILE_DRAWS();

using namespace qx;
using orlen::MainQueue;
using orlen::test::WmDisplay;

namespace {

// Fixing the zone and the locale keeps day boundaries and spoken dates independent of the machine.
// The zone also supplies the skipped hour on March 9, 2025 that the time list test relies on.
QXCalendar la() { return *QXCalendar::make("America/Los_Angeles", "en_US"); }

using qx::test::at;

struct DateFieldScene {
    Gtk::Window window;
    Gtk::Box box{Gtk::Orientation::HORIZONTAL, 30};

    explicit DateFieldScene(Gtk::Widget& content, int width = 700, int height = 560) {
        // Parks the pointer near the far corner first, so that one left behind by an earlier test
        // does not rest on the content and change its look.
        WmDisplay::shared().xdotool("mousemove 1900 1060");
        box.set_margin(40);
        box.set_valign(Gtk::Align::START);
        box.set_halign(Gtk::Align::START);
        box.append(content);
        window.set_child(box);
        window.set_default_size(width, height);
        window.present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return window.is_active() && content.get_mapped(); },
            orlen::test::loopWaitCeiling));
        EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(window.gobj())));
    }
    ~DateFieldScene() {
        // Hides the window and lets the loop finish its queued work while the window and the box
        // still exist.
        window.hide();
        orlen::test::drainMainLoop();
    }
    // Takes one or more key names separated by spaces and presses them in order, 20 ms apart; "Up
    // Return" is two presses. A combination is joined with a plus, as in "ctrl+a".
    void keys(const std::string& names) {
        WmDisplay::shared().xdotool("key --delay 20 " + names);
        EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    }
    void type(const std::string& text) {
        // xdotool's words are split at spaces: type each word, then a space key.
        std::size_t from = 0;
        // "9:10 P.M." is sent as the word "9:10", a space key and the word "P.M."; the loop ends
        // when no further space is found. Two spaces in a row give an empty word, which is
        // skipped, while both space keys are still sent.
        while (true) {
            auto space = text.find(' ', from);
            auto word = text.substr(from, space == std::string::npos ? std::string::npos : space - from);
            if (!word.empty()) WmDisplay::shared().xdotool("type --delay 20 " + word);
            if (space == std::string::npos) break;
            WmDisplay::shared().xdotool("key space");
            from = space + 1;
        }
        EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    }
    // Takes a point in the widget's own coordinates and turns it into whole screen pixels for
    // xdotool. The conversion can come back empty, and the assertion then leaves only this helper:
    // the failure is recorded, but the calling test goes on.
    void clickAt(Gtk::Widget& w, double x, double y) {
        auto r = QXScreen::toScreen(w, {x, y, 1, 1});
        ASSERT_TRUE(r);
        WmDisplay::shared().xdotool("mousemove " + std::to_string(int(r->x)) + " " + std::to_string(int(r->y)));
        WmDisplay::shared().xdotool("click 1");
        EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    }
    void clickOn(Gtk::Widget& w) { clickAt(w, w.get_width() / 2.0, w.get_height() / 2.0); }
};

void savePicture(Gtk::Widget& widget, const std::string& name) {
    auto path = qx::test::picturePath(name);
    // A fatal assertion returns from the function it stands in, so this helper has to return void.
    // The calling test continues after a failed render.
    ASSERT_FALSE(QXRender::png(path, widget, 2));
    qx::test::keepPicture(path);
}

}  // namespace

TEST(QXCalendarLive, ArrowsReturnAndTodayWithXdotool) {
    ASSERT_TRUE(WmDisplay::shared().up());
    auto c = la();
    std::vector<QXInstant> picks;
    int cancels = 0;
    QXCalendarView::Callbacks callbacks{[&](QXInstant p) { picks.push_back(p); }, [] {}, [&] { ++cancels; }};
    // The range starts in the afternoon of January 10 and ends as February 28 begins. The day
    // passed as today, June 15, lies outside it, which the "Today" step at the end needs.
    QXInstantRange range{at(c, 2026, 1, 10, 15), at(c, 2026, 2, 28)};
    auto* view = Gtk::make_managed<QXCalendarView>(
        QXCalendarInput{at(c, 2026, 1, 31, 9), c, range, at(c, 2026, 6, 15, 12)}, true, callbacks, true);
    DateFieldScene s(*view);
    ASSERT_TRUE(view->has_focus());
    savePicture(*view, "calendar-january.png");
    // Each day is an element for assistive technology, named by its spoken date.
    GtkWidget* day = gtk_widget_get_first_child(GTK_WIDGET(view->gobj()));
    ASSERT_TRUE(day);
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(day), GTK_ACCESSIBLE_ROLE_BUTTON));
    // GTK's check functions return null when the value matches and a text describing the mismatch
    // otherwise, so null means success here.
    EXPECT_EQ(gtk_test_accessible_check_property(GTK_ACCESSIBLE(day), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                 "Thursday, January 1, 2026"),
              nullptr);
    // January 1 lies before the range starts on the 10th, so its element must be reported as
    // disabled.
    EXPECT_EQ(gtk_test_accessible_check_state(GTK_ACCESSIBLE(day), GTK_ACCESSIBLE_STATE_DISABLED, TRUE), nullptr);
    // The last child is the 31st, the selected day, so no days of February follow it among the
    // children.
    GtkWidget* last = gtk_widget_get_last_child(GTK_WIDGET(view->gobj()));
    EXPECT_EQ(gtk_test_accessible_check_state(GTK_ACCESSIBLE(last), GTK_ACCESSIBLE_STATE_SELECTED, TRUE), nullptr);
    s.keys("Right");
    EXPECT_EQ(view->model().focusedDay(), at(c, 2026, 2, 1));
    EXPECT_EQ(view->model().shownMonth(), at(c, 2026, 2, 1));

    // After the next-month button the arrows move from the old day.
    auto l = view->layout(view->get_width());
    s.clickAt(*view, l.next.midX(), l.next.midY());
    // The button moves only the shown month and leaves the focused day at February 1. Down then
    // goes seven days on from there, to the 8th, and brings February back into view.
    EXPECT_EQ(view->model().shownMonth(), at(c, 2026, 3, 1));
    s.keys("Down");
    EXPECT_EQ(view->model().focusedDay(), at(c, 2026, 2, 8));
    EXPECT_EQ(view->model().shownMonth(), at(c, 2026, 2, 1));

    // Return on a day outside the range is consumed and picks nothing.
    s.keys("Down Down Down");
    // Three weeks after February 8 is March 1, just past the range's end.
    EXPECT_EQ(view->model().focusedDay(), at(c, 2026, 3, 1));
    s.keys("Return");
    EXPECT_TRUE(picks.empty());
    s.keys("Up Return");
    ASSERT_EQ(picks.size(), 1u);
    // The pick is the start of the day and does not carry over the selection's 9 o'clock.
    EXPECT_EQ(picks[0], at(c, 2026, 2, 22));

    // "Today" outside the range shows today's month and picks nothing.
    l = view->layout(view->get_width());
    s.clickAt(*view, l.today.midX(), l.today.midY());
    EXPECT_EQ(picks.size(), 1u);
    EXPECT_EQ(view->model().shownMonth(), at(c, 2026, 6, 1));
    s.keys("Escape");
    EXPECT_EQ(cancels, 1);
}

TEST(QXTimeListLive, TypedTimesRefusalsAndEscape) {
    ASSERT_TRUE(WmDisplay::shared().up());
    auto c = la();
    std::vector<QXInstant> picks;
    int cancels = 0;
    // The clocks go forward on this day. Slots run every 30 minutes from minute 0 to minute 1439,
    // which would make 48, but 2:00 and 2:30 do not exist, so 46 are left.
    QXTimeListInput in{at(c, 2025, 3, 9, 9, 30), at(c, 2025, 3, 9, 12), c, 30, 0, 1439, std::nullopt};
    auto* view = Gtk::make_managed<QXTimeListView>(in, 264, std::make_shared<orlen::ManualClock>(), QXTimeListView::Callbacks{
                                                                [&](QXInstant t) { picks.push_back(t); },
                                                                [&] { ++cancels; }});
    view->set_size_request(218, -1);
    DateFieldScene s(*view);
    EXPECT_EQ(view->slots().size(), 46u);
    s.clickOn(view->typeField());
    ASSERT_TRUE(view->typeField().has_focus());
    s.type("2:30am");
    s.keys("Return");
    EXPECT_EQ(view->refusal(), "2:30am is skipped that day (the clocks move forward)");
    EXPECT_TRUE(picks.empty());
    // Lets the refusal be drawn before the picture is taken.
    EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(s.window.gobj())));
    savePicture(*view, "time-list-refusal.png");
    // Empties the box, so that the next time typed does not join the refused text.
    s.keys("ctrl+a BackSpace");
    s.type("9:10 P.M.");
    s.keys("Return");
    EXPECT_EQ(view->refusal(), std::nullopt);
    ASSERT_EQ(picks.size(), 1u);
    // 9:10pm is not on a 30-minute step, so a typed time need not be one of the listed slots.
    // Accepting it also clears the earlier refusal.
    EXPECT_EQ(picks[0], at(c, 2025, 3, 9, 21, 10));
    s.keys("Escape");
    EXPECT_EQ(cancels, 1);
}

namespace {

// Member order matters here. The presenter comes before the fields that take it, and the window
// scene comes last, after the column it shows. The bindings capture this, so the object must stay
// where it was built.
struct FieldScene {
    std::optional<QXInstant> value;
    std::optional<QXInstant> second;
    // Both fields share this clock, and tests read it to learn what the fields take for today. The
    // presenter runs on a separate one.
    std::shared_ptr<orlen::ManualClock> clock = std::make_shared<orlen::ManualClock>();
    // The two fields' popup owner.
    QXPopupPresenter presenter{std::make_unique<QXPopoverPanelMaker>(), std::make_shared<orlen::ManualClock>()};
    std::unique_ptr<QXDateField> field, other;
    Gtk::Box column{Gtk::Orientation::VERTICAL, 20};
    std::unique_ptr<DateFieldScene> scene;

    FieldScene(std::optional<QXInstant> initial, QXDateComponents components,
               std::optional<QXInstantRange> range = std::nullopt)
        : value(initial) {
        auto c = la();
        field = std::make_unique<QXDateField>(
            "Starts", QXDateBinding::optional([this] { return value; }, [this](auto v) { value = v; }), components,
            range, 30, c, presenter, QXDateFieldOptions{clock, false});
        other = std::make_unique<QXDateField>(
            "Ends", QXDateBinding::optional([this] { return second; }, [this](auto v) { second = v; }),
            QXDateComponents::date, std::nullopt, 30, c, presenter, QXDateFieldOptions{clock, false});
        field->set_size_request(240, -1);
        other->set_size_request(240, -1);
        column.append(*field);
        column.append(*other);
        scene = std::make_unique<DateFieldScene>(column, 900, 700);
    }
    ~FieldScene() {
        // Closing as replaced writes a staged day, so it must happen while the fields and the
        // values behind their bindings still exist. The window goes next, before the column and
        // the fields it shows.
        presenter.close(QXPopupClose::replaced);
        scene.reset();
    }
    bool waitShown() {
        // The frame wait uses the surface, so it must come second: the && keeps it from running
        // when no popup was mapped in time.
        return orlen::test::waitFor([this] { return presenter.openSurface() && presenter.openSurface()->get_mapped(); }) &&
               orlen::test::waitFrames(presenter.openSurface()->gobj());
    }
    // Opens the field and stages the day after the value's with the keyboard.
    void openAndStage() {
        scene->clickOn(*field);
        ASSERT_TRUE(waitShown());
        // In a field with both date and time, Return on a day stages it and leaves the popup open.
        // In a date-only field the same keys write the value and close the popup, so this helper
        // does not suit one.
        scene->keys("Right Return");
        ASSERT_TRUE(field->stage()->day);
    }
};

}  // namespace

TEST(QXDateFieldLive, FaceAndSpokenValue) {
    ASSERT_TRUE(WmDisplay::shared().up());
    auto c = la();
    FieldScene f(at(c, 2025, 3, 4, 9, 30), QXDateComponents::dateTime);
    EXPECT_EQ(f.field->face().text, "Mar 4, 2025 \u00B7 9:30am");
    EXPECT_EQ(f.field->spokenValue(), "Tuesday, March 4, 2025, 9:30am");
    EXPECT_EQ(f.other->face().text, "Pick a date");
    EXPECT_TRUE(f.other->face().placeholder);
    EXPECT_EQ(f.other->spokenValue(), "None");
    f.scene->clickOn(*f.field);
    ASSERT_TRUE(f.waitShown());
    EXPECT_TRUE(f.field->face().open);
    savePicture(*f.presenter.openSurface(), "date-time-popup.png");
    // A click on the open field's face closes it and leaves it closed.
    f.scene->clickOn(*f.field);
    // Runs whatever the click left queued, so a popup that opened again would be seen by the
    // checks below.
    orlen::test::drainMainLoop();
    EXPECT_FALSE(f.presenter.isOpen());
    EXPECT_FALSE(f.field->isOpen());
    EXPECT_EQ(f.value, at(c, 2025, 3, 4, 9, 30));
    // Assistive steps: a day at a time; nothing while disabled.
    f.field->adjust(+1);
    // The step moves the day and keeps the time at 9:30.
    EXPECT_EQ(f.value, at(c, 2025, 3, 5, 9, 30));
    f.field->set_sensitive(false);
    f.field->adjust(+1);
    EXPECT_EQ(f.value, at(c, 2025, 3, 5, 9, 30));
    EXPECT_TRUE(f.field->face().disabled);
}

TEST(QXTimeListStill, PlaceholderInMutedAndTheSelectionsRowLit) {
    auto c = la();
    const QXResolved r = QXResolved::resolve(QXMenuStyle::fleet(), ColorScheme::light, false);
    // The selection is 20 seconds past 12:30am, and the 12:30am row must still be lit, so a match
    // to the exact second is not required. Minutes 0 to 120 by 30 give the five rows.
    QXTimeListInput in{at(c, 2025, 3, 4, 0, 30) + std::chrono::seconds{20}, at(c, 2025, 3, 4), c, 30, 0, 120,
                       std::nullopt};
    auto path = qx::test::picturePath("time-list-still.png");
    double height = 0;
    ASSERT_FALSE(QXRender::png(path, 200, 320, 2, [&](Gtk::Snapshot& s) {
        // The panel colour goes down first, since the pixel checks below expect it behind the list
        // and under the half-transparent highlight.
        QXPaint::roundedFill(s, {0, 0, 200, 320}, 0, r.t.panel);
        height = QXTimeListView::paintStill(s, 200, in, std::nullopt, r, 1);
    }));
    qx::test::keepPicture(path);
    auto px = QXPixels::readPng(path);
    ASSERT_TRUE(px);
    EXPECT_GT(height, 5 * 40);  // the box and five rows: 12am ... 2am
    // Scales each channel from 0..1 to 0..255, rounding to nearest, and allows tol steps of
    // difference per channel: 0.5 becomes 128, so with a tolerance of 2 the values 126 to 130
    // pass.
    auto near = [](QXPixels::Pixel p, QXColor c, int tol) {
        return std::abs(p.r - int(c.r * 255 + 0.5)) <= tol && std::abs(p.g - int(c.g * 255 + 0.5)) <= tol &&
               std::abs(p.b - int(c.b * 255 + 0.5)) <= tol;
    };
    // The 12:30am row (the second) is lit, the first is not.
    const double listTop = height - 5 * 40;
    const QXColor soft = r.t.accentSoft, g = r.t.panel;
    // The highlight is translucent, so the expected pixel is its blend over the panel. With alpha
    // 0.25, a channel of 1 over 0.6 gives 0.25 + 0.45 = 0.7.
    const QXColor lit{soft.r * soft.a + g.r * (1 - soft.a), soft.g * soft.a + g.g * (1 - soft.a),
                      soft.b * soft.a + g.b * (1 - soft.a), 1};
    // Units are doubled because the picture is rendered at scale 2. Rows are 40 units high, so the
    // middle of the second lies at listTop + 60 and that of the first at listTop + 20.
    EXPECT_TRUE(near(px->at(2 * 140, int(2 * (listTop + 40 + 20))), lit, 6));
    EXPECT_TRUE(near(px->at(2 * 140, int(2 * (listTop + 20))), r.t.panel, 2));
    // The placeholder is drawn in `muted`: some pixel of it is close to it.
    bool muted = false;
    // Letter edges are blended with the background, so no fixed pixel is sure to have the full
    // text colour. The search covers the area of the placeholder and stops at the first close
    // match.
    for (int x = 2 * 12; x < 2 * 80 && !muted; ++x)
        for (int y = 2 * 10; y < 2 * 26 && !muted; ++y) muted = near(px->at(x, y), r.t.muted, 12);
    EXPECT_TRUE(muted);
}

TEST(QXDateFieldLive, EachCloseReasonWritesOrKeepsTheStagedDay) {
    ASSERT_TRUE(WmDisplay::shared().up());
    auto c = la();
    const QXInstant start = at(c, 2025, 3, 4, 9, 30);
    // The day openAndStage() reaches from start: one day on, at the same time. Each block below
    // builds its own scene, so one way of closing cannot affect the next.
    const QXInstant staged = at(c, 2025, 3, 5, 9, 30);
    {  // Escape throws the staged day away.
        FieldScene f(start, QXDateComponents::dateTime);
        f.openAndStage();
        EXPECT_EQ(f.value, start);  // staged, not written
        // The calendar shows the staged day; the times are that day's.
        EXPECT_EQ(f.field->popup()->calendarView()->model().input().selection, staged);
        EXPECT_TRUE(c.sameDay(f.field->popup()->timeList()->slots().front().date, staged));
        f.scene->keys("Escape");
        EXPECT_FALSE(f.field->isOpen());
        EXPECT_EQ(f.value, start);
        EXPECT_TRUE(f.field->has_focus());
    }
    {  // A time picked from the list is written at once.
        FieldScene f(start, QXDateComponents::dateTime);
        f.openAndStage();
        // Hands the keys straight to the list and not through the display. Down goes from the
        // staged 9:30 to the 10:00 slot, which is why the written value is 30 minutes after the
        // staged one.
        f.field->popup()->timeList()->list().press(GDK_KEY_Down, 0, 0);
        f.field->popup()->timeList()->list().press(GDK_KEY_Return, 0, 0);
        EXPECT_EQ(f.value, staged + std::chrono::minutes{30});
        EXPECT_FALSE(f.presenter.isOpen());
    }
    {  // dismissed by the field itself: commits.
        FieldScene f(start, QXDateComponents::dateTime);
        f.openAndStage();
        // On an open field toggle() closes the popup, so this is the field's own way out.
        f.field->toggle();
        EXPECT_EQ(f.value, staged);
    }
    {  // outside: a click elsewhere commits.
        FieldScene f(start, QXDateComponents::dateTime);
        f.openAndStage();
        f.presenter.close(QXPopupClose::outside);
        EXPECT_EQ(f.value, staged);
    }
    {  // ownField: commits, and the click's activation is swallowed.
        FieldScene f(start, QXDateComponents::dateTime);
        f.openAndStage();
        f.presenter.close(QXPopupClose::ownField);
        EXPECT_EQ(f.value, staged);
        EXPECT_FALSE(f.field->isOpen());
    }
    {  // replaced: opening the second field's popup commits the first's day.
        FieldScene f(start, QXDateComponents::dateTime);
        f.openAndStage();
        f.other->toggle();
        // The presenter shows one popup at a time, so this waits for the second field's popup; the
        // first field's day must be written by then.
        ASSERT_TRUE(f.waitShown());
        EXPECT_EQ(f.value, staged);
        EXPECT_TRUE(f.other->isOpen());
        EXPECT_FALSE(f.field->isOpen());
    }
    {  // parentClosed: nothing written.
        FieldScene f(start, QXDateComponents::dateTime);
        f.openAndStage();
        f.presenter.close(QXPopupClose::parentClosed);
        EXPECT_EQ(f.value, start);
        // The staged day itself is dropped too, so a later opening does not start from it.
        EXPECT_FALSE(f.field->stage()->day);
    }
}

TEST(QXDateFieldLive, AnEmptyTimeFieldListsTodaysTimes) {
    ASSERT_TRUE(WmDisplay::shared().up());
    auto c = la();
    FieldScene f(std::nullopt, QXDateComponents::time);
    EXPECT_EQ(f.field->face().text, "Pick a time");
    f.scene->clickOn(*f.field);
    ASSERT_TRUE(f.waitShown());
    // The manual clock's present: 2023-11-14 22:13:20 UTC, the 14th in Los Angeles.
    const QXInstant today = QXDatePopup::instantOf(f.clock->wall());
    // Guards the front() call on the next line, which is undefined for an empty list.
    ASSERT_FALSE(f.field->popup()->timeList()->slots().empty());
    EXPECT_TRUE(c.sameDay(f.field->popup()->timeList()->slots().front().date, today));
    EXPECT_EQ(c.wall(today).day, 14);
    // The list holds the keyboard first; the box takes it when clicked.
    EXPECT_FALSE(f.field->popup()->timeList()->typeField().has_focus());
    f.scene->clickOn(f.field->popup()->timeList()->typeField());
    f.scene->type("noon");
    f.scene->keys("Return");
    // The field had no value to take a day from, so the typed time lands on the clock's day, the
    // 14th.
    EXPECT_EQ(f.value, at(c, 2023, 11, 14, 12));
    EXPECT_EQ(f.field->face().text, "12pm");
}

TEST(QXDateFieldLive, WrittenValuesAreClampedAndDateModeKeepsTheTime) {
    ASSERT_TRUE(WmDisplay::shared().up());
    auto c = la();
    // Both bounds fall within a day: noon on March 4 and 8 o'clock on March 6. Those days can be
    // picked, yet 9:30 on either lies outside the range, and that is when clamping has to act.
    QXInstantRange range{at(c, 2025, 3, 4, 12), at(c, 2025, 3, 6, 8)};
    {
        FieldScene f(at(c, 2025, 3, 5, 9, 30), QXDateComponents::date, range);
        f.scene->clickOn(*f.field);
        ASSERT_TRUE(f.waitShown());
        f.scene->keys("Left Return");  // March 4 at 9:30 lies before the lower bound
        EXPECT_EQ(f.value, range.lower);
        EXPECT_FALSE(f.presenter.isOpen());
    }
    {
        FieldScene f(at(c, 2025, 3, 5, 9, 30), QXDateComponents::dateTime, range);
        f.openAndStage();  // March 6 at 9:30: after the upper bound
        f.field->toggle();
        // The staged 9:30 on March 6 is past 8 o'clock, so committing it writes the upper bound.
        EXPECT_EQ(f.value, range.upper);
    }
    {
        // No range here, so nothing is clamped: two days on from March 5 is March 7, still at
        // 9:30.
        FieldScene f(at(c, 2025, 3, 5, 9, 30), QXDateComponents::date);
        f.scene->clickOn(*f.field);
        ASSERT_TRUE(f.waitShown());
        f.scene->keys("Right Right Return");
        EXPECT_EQ(f.value, at(c, 2025, 3, 7, 9, 30));
    }
}
