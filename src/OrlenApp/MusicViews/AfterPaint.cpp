#include "MusicViews/AfterPaint.hpp"

#include <gtk/gtk.h>

namespace orlen {

AfterPaint::~AfterPaint() { stop(); }

bool AfterPaint::start(Gtk::Widget& widget, std::function<void()> call) {
    stop();
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    if (!clock) return false;
    clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    call_ = std::move(call);
    handler_ = g_signal_connect_swapped(clock_, "after-paint", G_CALLBACK(&AfterPaint::painted), this);
    return true;
}

void AfterPaint::stop() {
    if (!clock_) return;
    g_signal_handler_disconnect(clock_, handler_);
    g_object_unref(clock_);
    clock_ = nullptr;
    handler_ = 0;
    call_ = nullptr;
}

void AfterPaint::requestFrame() {
    if (clock_) gdk_frame_clock_request_phase(clock_, GDK_FRAME_CLOCK_PHASE_PAINT);
}

void AfterPaint::painted(AfterPaint* self) {
    // A copy: the call may stop, and so drop, its own function.
    auto call = self->call_;
    if (call) call();
}

}  // namespace orlen
