/*
 * Ties a callback to a widget's frame clock: each after-paint signal queues an idle if none is
 * pending, and that idle runs the callback. The clock pointer, held with a reference of its own,
 * also tells whether the hook is live.
 */
#include "MusicViews/AfterPaint.hpp"

#include <gtk/gtk.h>

namespace orlen {

AfterPaint::~AfterPaint() { stop(); }

bool AfterPaint::start(Gtk::Widget& widget, int idlePriority, std::function<void()> work) {
    stop();
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    if (!clock) return false;
    clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    priority_ = idlePriority;
    work_ = std::move(work);
    handler_ = g_signal_connect_swapped(clock_, "after-paint", G_CALLBACK(&AfterPaint::painted), this);
    return true;
}

void AfterPaint::stop() {
    // Dropped first, clock or not: the queued idle holds a bare `this`, which must not outlive the
    // object.
    idle_.disconnect();
    if (!clock_) return;
    g_signal_handler_disconnect(clock_, handler_);
    g_object_unref(clock_);
    clock_ = nullptr;
    handler_ = 0;
    work_ = nullptr;
}

void AfterPaint::requestFrame() {
    if (clock_) gdk_frame_clock_request_phase(clock_, GDK_FRAME_CLOCK_PHASE_PAINT);
}

void AfterPaint::painted(AfterPaint* self) {
    if (self->idle_.connected() || !self->work_) return;
    self->idle_ = Glib::signal_idle().connect(
        [self] {
            // A copy: the work may stop, and so drop, its own function.
            auto work = self->work_;
            if (work) work();
            return false;
        },
        self->priority_);
}

}  // namespace orlen
