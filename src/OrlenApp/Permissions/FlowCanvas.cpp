/*
 * Redraws a canvas on a timer while it can be seen and motion is allowed. The probe turns map,
 * unmap and window state signals into one visible-or-not report, delivered from the main loop's
 * idle phase. The canvas starts or stops its timer on that report and on changes to the GTK
 * animation setting, and each draw asks the clock for the time afresh, so missed frames do not
 * slow the motion.
 */
#include "OrlenApp/Permissions/FlowCanvas.hpp"

#include <gdkmm/toplevel.h>
#include <glibmm/main.h>
#include <gtkmm/native.h>
#include <gtkmm/settings.h>

namespace qx {

// The window state is hooked up on each map, not here, since the widget may have no surface yet or
// may come back in another window.
QXOnScreenProbe::QXOnScreenProbe(Gtk::Widget& widget, std::function<void(bool)> report)
    : widget_(widget), report_(std::move(report)) {
    map_ = widget_.signal_map().connect([this] {
        watch();
        publish();
    });
    unmap_ = widget_.signal_unmap().connect([this] {
        state_.disconnect();
        publish();
    });
}

QXOnScreenProbe::~QXOnScreenProbe() {
    *alive_ = false;
    map_.disconnect();
    unmap_.disconnect();
    state_.disconnect();
}

// Disconnecting first keeps a second map from leaving two handlers. A surface that is not a
// toplevel has no minimised state to follow, and `visibleNow` goes by its being mapped.
void QXOnScreenProbe::watch() {
    state_.disconnect();
    auto* native = widget_.get_native();
    if (!native) return;
    auto toplevel = std::dynamic_pointer_cast<Gdk::Toplevel>(native->get_surface());
    if (!toplevel) return;
    state_ = toplevel->property_state().signal_changed().connect([this] { publish(); });
}

bool QXOnScreenProbe::visibleNow() const {
    if (!widget_.get_mapped()) return false;
    auto* native = widget_.get_native();
    if (!native) return false;
    auto surface = native->get_surface();
    if (!surface || !surface->get_mapped()) return false;
    if (auto toplevel = std::dynamic_pointer_cast<Gdk::Toplevel>(surface))
        return (toplevel->get_state() & Gdk::Toplevel::State::MINIMIZED) != Gdk::Toplevel::State::MINIMIZED;
    return true;
}

void QXOnScreenProbe::publish() {
    // Never during a layout or drawing pass: a later turn of the main loop.
    Glib::signal_idle().connect_once([this, alive = alive_] {
        // The probe may be destroyed while this waits, so `alive` is tested before any member is
        // touched. Visibility is read now, not when the signal came, so several queued reports all
        // carry the current state.
        if (*alive && report_) report_(visibleNow());
    });
}

FlowCanvas::FlowCanvas(Draw draw, Options options) : draw_(std::move(draw)), options_(std::move(options)) {
    set_content_height(height);
    set_size_request(-1, height);
    set_hexpand(true);
    set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
        ++frames_;
        if (draw_) draw_(cr, w, h, currentTime());
    });
    probe_ = std::make_unique<QXOnScreenProbe>(*this, [this](bool value) { setOnScreen(value); });
    if (auto settings = Gtk::Settings::get_default())
        animations_ = settings->property_gtk_enable_animations().signal_changed().connect([this] { updateTicking(); });
}

// The signals and the probe capture `this`, so they are cut off while the canvas members they
// would reach still exist.
FlowCanvas::~FlowCanvas() {
    animations_.disconnect();
    probe_.reset();
    ticker_.disconnect();
}

double FlowCanvas::currentTime() const {
    const bool reduce = options_.reduceMotion && options_.reduceMotion();
    return QXFlowClock::time(options_.clock.pinned, reduce, options_.wall ? options_.wall() : 0);
}

bool FlowCanvas::paused() const {
    return !onScreen_ || (options_.reduceMotion && options_.reduceMotion());
}

void FlowCanvas::setOnScreen(bool value) {
    if (value == onScreen_) return;
    onScreen_ = value;
    updateTicking();
}

// Can be called at any time: a timer already running is kept, so calls do not stack up timers. The
// interval is rounded to whole milliseconds, so 0.0333 s would become 33.
void FlowCanvas::updateTicking() {
    if (paused()) {
        ticker_.disconnect();
        return;
    }
    if (ticker_.connected()) return;
    // A timer at the frame rate, not a tick callback: a tick callback keeps
    // the window's frame clock running every display frame (60 a second),
    // half of them for nothing; a queued draw wakes the clock for one frame.
    ticker_ = Glib::signal_timeout().connect(
        [this] {
            queue_draw();
            return true;
        },
        static_cast<unsigned>(frameInterval * 1000 + 0.5));
    queue_draw();  // resumes at the current phase at once
}

}  // namespace qx
