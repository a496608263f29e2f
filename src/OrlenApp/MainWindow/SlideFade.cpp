/*
 * Slides and fades one child by driving a single number, value_, which the snapshot turns into an
 * offset and an opacity. setShown picks the target and either jumps there or starts a frame-clock
 * tick; onTick moves value_ along the spring and ends in finish, which settles visibility and
 * emits settled. A nonzero tick_ is what counts as animating, so it has to be zero before the
 * child can be taken out.
 */
#include "MainWindow/SlideFade.hpp"

#include <algorithm>
#include <utility>

#include "QXMenuKit/QXEnvironment.hpp"

namespace orlen {

SlideFade::SlideFade(Edge edge) : Glib::ObjectBase("OrlenSlideFade"), Gtk::Box(Gtk::Orientation::VERTICAL, 0), edge_(edge) {
    set_overflow(Gtk::Overflow::VISIBLE);
    applyVisibility();
    // A managed holder's object is gone before its destructor runs: the
    // spring stops while the widget is still there to stop it on.
    destroyed_ = signal_destroy().connect([this] {
        if (tick_) remove_tick_callback(std::exchange(tick_, 0));
    });
}

SlideFade::~SlideFade() {
    destroyed_.disconnect();
    // Only a holder that is not managed gets here with its object alive.
    if (tick_) remove_tick_callback(std::exchange(tick_, 0));
}

void SlideFade::setChild(Gtk::Widget& child) {
    if (child_) remove(*child_);
    child_ = &child;
    child.set_vexpand(true);
    append(child);
    applyVisibility();
}

void SlideFade::setShown(bool shown, bool animate) {
    double target = shown ? 1 : 0;
    // A repeated request is dropped while moving to that target or resting on it, so settled is
    // not emitted twice.
    if (target == target_ && (animating() || value_ == target)) return;
    target_ = target;
    frames_ = 0;
    // Reduced motion: the change shows at once.
    if (animate && get_mapped() && qx::QXEnvironment::appearanceOf(*this).reduceMotion.get()) animate = false;
    if (!animate || !get_mapped()) {
        value_ = target_;
        finish();
        return;
    }
    // A reversal starts from where the child is now: hidden at 0.6, it runs from 0.6 to 0. The -1
    // makes the next tick's frame time the new zero.
    from_ = value_;
    start_ = -1;
    applyVisibility();
    if (!tick_) tick_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), &SlideFade::onTick, this, nullptr);
    queue_draw();
}

gboolean SlideFade::onTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
    auto* self = static_cast<SlideFade*>(data);
    std::int64_t now = gdk_frame_clock_get_frame_time(clock);
    if (self->start_ < 0) self->start_ = now;
    double t = (now - self->start_) / 1e6;
    if (t >= curve().settleTime()) {
        self->value_ = self->target_;
        // Returning G_SOURCE_REMOVE already drops the callback; with tick_ still set, finish would
        // remove it a second time.
        self->tick_ = 0;
        self->finish();
        return G_SOURCE_REMOVE;
    }
    self->value_ = self->from_ + (self->target_ - self->from_) * curve().progress(t);
    self->queue_draw();
    return G_SOURCE_CONTINUE;
}

void SlideFade::finish() {
    if (tick_) {
        remove_tick_callback(tick_);
        tick_ = 0;
    }
    applyVisibility();
    queue_draw();
    settled.emit(target_ > 0.5);
}

void SlideFade::applyVisibility() {
    bool out = target_ == 0 && !animating() && value_ == 0;
    set_can_target(!out);
    if (child_) child_->set_child_visible(!out);
}

void SlideFade::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!child_ || value_ <= 0) return;
    if (animating()) ++frames_;
    GtkSnapshot* s = snapshot->gobj();
    gtk_snapshot_save(s);
    // With a width of 200 and value_ 0.75 a leading child is drawn 50 to the left at opacity 0.75.
    // An overshoot to 1.02 draws it 4 to the right, while opacity stays clamped at 1.
    double away = 1 - value_;
    graphene_point_t offset = edge_ == Edge::top ? GRAPHENE_POINT_INIT(0.f, float(-away * get_height()))
                                                  : GRAPHENE_POINT_INIT(float(-away * get_width()), 0.f);
    gtk_snapshot_translate(s, &offset);
    double opacity = std::clamp(value_, 0.0, 1.0);
    if (opacity < 1) gtk_snapshot_push_opacity(s, opacity);
    snapshot_child(*child_, snapshot);
    if (opacity < 1) gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

}  // namespace orlen
