/*
 * Turns a press or drag into a level and draws the level back from its owner. The widget stores no
 * value: dragTo() hands the new level to write_, and the redraw it queues asks read_ again, so the
 * knob shows what the owner really holds. levelAt() bounds what is written and drawnLevel() what
 * is drawn.
 */
#include "OrlenApp/QuickPlayer/QuickLevelSlider.hpp"

#include <algorithm>
#include <cmath>

#include <gtkmm/snapshot.h>

#include "QXMenuKit/QXPaint.hpp"

namespace orlen {

QuickLevelSlider::QuickLevelSlider(std::function<double()> read, std::function<void(double)> write)
    : Glib::ObjectBase("OrlenQuickLevelSlider"), read_(std::move(read)), write_(std::move(write)) {
    drag_ = Gtk::GestureDrag::create();
    drag_->set_button(GDK_BUTTON_PRIMARY);
    drag_->signal_drag_begin().connect([this](double x, double) { dragTo(x); });
    // Drag updates carry the offset from the press, not a position: a press at 20 moved by 30 is x
    // 50, which on a width of 100 sets 0.5.
    drag_->signal_drag_update().connect([this](double dx, double) {
        double x = 0, y = 0;
        drag_->get_start_point(x, y);
        dragTo(x + dx);
    });
    add_controller(drag_);
}

double QuickLevelSlider::levelAt(double x, double width) {
    const double w = std::max(width, 1.0);
    const double v = x / w;
    // A NaN fails the comparison and gives 0, positive infinity gives 1; std::clamp would let a
    // NaN through.
    if (!std::isfinite(v)) return v > 0 ? 1 : 0;
    return std::clamp(v, 0.0, 1.0);
}

double QuickLevelSlider::drawnLevel(double value) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

void QuickLevelSlider::dragTo(double x) {
    if (write_) write_(levelAt(x, get_width()));
    queue_draw();
}

void QuickLevelSlider::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                     int& minimumBaseline, int& naturalBaseline) const {
    minimum = 0;
    natural = orientation == Gtk::Orientation::HORIZONTAL ? 84 : 16;
    minimumBaseline = naturalBaseline = -1;
}

void QuickLevelSlider::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double w = std::max(double(get_width()), 1.0);
    const double h = get_height();
    const double v = drawnLevel(read_ ? read_() : 0);
    const double mid = h / 2;
    qx::QXPaint::roundedFill(*snapshot, {0, mid - trackThickness / 2, w, trackThickness}, trackThickness / 2,
                             {1, 1, 1, 0.24});
    if (v > 0)
        qx::QXPaint::roundedFill(*snapshot, {0, mid - trackThickness / 2, w * v, trackThickness}, trackThickness / 2,
                                 {1, 1, 1, 1});
    // The knob is centred on the level's end, so it is drawn at 0 too, where the filled track is
    // skipped.
    qx::QXPaint::roundedFill(*snapshot, {w * v - knobSize / 2, mid - knobSize / 2, knobSize, knobSize}, knobSize / 2,
                             {1, 1, 1, 1});
}

}  // namespace orlen
