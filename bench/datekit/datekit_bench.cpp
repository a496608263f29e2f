// The date kit's figures: the fall-back day's slots at step 1, a date-and-time
// popup's first presented frame at step 5, and an arrow key in the calendar.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "QXMenuKit/QXDateField.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXTime.hpp"
#include "support/BenchStats.hpp"
#include "support/FramePaints.hpp"
#include "support/ProgramDrawing.hpp"

using Clock = std::chrono::steady_clock;

namespace {

using orlen::bench::spin;
using orlen::bench::toNextFrame;

}  // namespace

int main(int argc, char** argv) {
    // The argument sets the measured rounds only. Each loop adds three passes whose times are
    // dropped, so the default of 30 runs 33 passes and keeps 30 samples.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    auto la = *qx::QXCalendar::make("America/Los_Angeles", "en_US");
    // On this date Los Angeles clocks go back from 2:00 to 1:00, so the hour from 1:00 comes
    // twice. Noon comes once, so the RepeatedTime choice does not change this instant; it merely
    // names the day.
    const qx::QXInstant day = *la.exact(2025, 11, 2, 12, 0, 0, orlen::unicode::RepeatedTime::first);

    std::vector<double> slotTimes;
    std::size_t count = 0;
    for (int i = 0; i < rounds + 3; ++i) {
        auto start = Clock::now();
        // 0 and 1439 are the first and last minute of a 24-hour clock day. The count kept is that
        // of the last pass and is printed beside the times, so a change in the amount of work
        // shows up with a change in speed.
        count = qx::QXTime::slots(day, la, 1, 0, 1439).size();
        if (i >= 3) slotTimes.push_back(orlen::bench::elapsedMs(start, Clock::now()));
    }
    std::printf("slots_step1_fallback_median %.2f ms\n", orlen::bench::median(slotTimes));
    std::printf("slots_step1_fallback_p95 %.2f ms\n", orlen::bench::percentile(slotTimes, 0.95));
    std::printf("slots_step1_fallback_count %zu slots\n", count);

    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    // Without a display this ends the run with 1. The slot figures need no display and have been
    // printed by then.
    if (!gtk_init_check()) return 1;
    Gtk::init_gtkmm_internals();

    // A date-and-time field at step 5: 288 rows in its time list.
    std::optional<qx::QXInstant> value = day;
    // The field is given the presenter, and its binding's lambdas hold value by reference. Both
    // are declared before the field so that they outlive it.
    qx::QXPopupPresenter presenter{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    qx::QXDateField field("When", qx::QXDateBinding::optional([&] { return value; }, [&](auto v) { value = v; }),
                          qx::QXDateComponents::dateTime, std::nullopt, 5, la, presenter);
    Gtk::Window window;
    window.set_child(field);
    window.set_default_size(900, 700);
    field.set_halign(Gtk::Align::START);
    field.set_valign(Gtk::Align::START);
    window.present();
    // The first toggle has to wait for a field that is mapped and has a width, or the window's own
    // start-up would be counted in the popup's time.
    spin([&] { return field.get_mapped() && field.get_width() > 0; });
    std::vector<double> open;
    for (int i = 0; i < rounds + 3; ++i) {
        bool painted = false;
        auto start = Clock::now();
        field.toggle();
        // The frame clock belongs to the popup's surface, so it can be fetched only once that
        // surface exists and is mapped.
        spin([&] { return presenter.openSurface() && presenter.openSurface()->get_mapped(); });
        GtkWidget* p = presenter.openSurface()->gobj();
        GdkFrameClock* clock = gdk_surface_get_frame_clock(gtk_native_get_surface(GTK_NATIVE(p)));
        // The swapped connection passes the address of painted as the handler's first argument.
        // That flag lives for one round, so the handler must be disconnected before the round
        // ends.
        gulong handler =
            g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* f) { *f = true; }), &painted);
        spin([&] { return painted; });
        g_signal_handler_disconnect(clock, handler);
        if (i >= 3) open.push_back(orlen::bench::elapsedMs(start, Clock::now()));
        // The last pass leaves the popup open, because the calendar part below works on
        // field.popup().
        if (i + 1 < rounds + 3) {
            field.toggle();
            // Work left over from closing is run off here, so that it is not charged to the next
            // round's opening.
            spin([] { return !g_main_context_pending(nullptr); });
        }
    }
    std::printf("datetime_popup_288_first_frame_median %.2f ms\n", orlen::bench::median(open));
    std::printf("datetime_popup_288_first_frame_p95 %.2f ms\n", orlen::bench::percentile(open, 0.95));
    if (field.popup()) {
        std::printf("datetime_popup_rows %zu rows\n", field.popup()->timeList()->slots().size());
        // Arrow keys in the open popup's calendar.
        auto* calendar = field.popup()->calendarView();
        // frame holds the time from a key press to the next frame, which includes waiting for the
        // frame clock. work holds the cost of a press and of building the drawing, without that
        // wait.
        std::vector<double> frame, work;
        for (int i = 0; i < rounds + 3; ++i) {
            unsigned key = i % 2 ? GDK_KEY_Left : GDK_KEY_Right;
            double ms = toNextFrame(GTK_WIDGET(calendar->gobj()), [&] { calendar->press(key); });
            auto start = Clock::now();
            // The opposite key undoes the press above. Round 0 presses Right then Left, round 1
            // Left then Right, so the calendar does not wander off over many rounds.
            calendar->press(key == GDK_KEY_Left ? GDK_KEY_Right : GDK_KEY_Left);
            auto texture = gtk_widget_paintable_new(GTK_WIDGET(calendar->gobj()));
            GdkPaintable* paintable = GDK_PAINTABLE(texture);
            GtkSnapshot* snap = gtk_snapshot_new();
            // Snapshotting the widget through a paintable builds its render nodes at once instead
            // of at the next frame. gtk_snapshot_free_to_node consumes the snapshot and gives null
            // when nothing was drawn, hence the check before the unref.
            gdk_paintable_snapshot(paintable, snap, calendar->get_width(), calendar->get_height());
            GskRenderNode* node = gtk_snapshot_free_to_node(snap);
            if (node) gsk_render_node_unref(node);
            g_object_unref(texture);
            double w = orlen::bench::elapsedMs(start, Clock::now());
            if (i >= 3) {
                frame.push_back(ms);
                work.push_back(w);
            }
        }
        std::printf("calendar_arrow_next_frame_median %.2f ms\n", orlen::bench::median(frame));
        std::printf("calendar_arrow_work_median %.2f ms\n", orlen::bench::median(work));
        std::printf("calendar_arrow_work_p95 %.2f ms\n", orlen::bench::percentile(work, 0.95));
    }
    return 0;
}
