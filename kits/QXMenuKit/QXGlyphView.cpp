/*
 * Shows a single glyph as a widget that takes no focus. Setters store a value and ask for a new
 * layout or only a redraw, depending on whether it affects the measured size; the snapshot then
 * passes the stored values and the allocated size to the static draw, which callers can also use
 * without a widget.
 */
#include "QXMenuKit/QXGlyphView.hpp"

#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "QXMenuKit/QXPaint.hpp"

namespace qx {

QXGlyphView::QXGlyphView(QXGlyph glyph, double size, double weight, QXColor color)
    : Glib::ObjectBase("QXGlyphView"), glyph_(glyph), size_(size), weight_(weight), color_(color) {
    set_can_focus(false);
    set_focusable(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void QXGlyphView::setSize(double size) {
    // Skips a needless layout pass, which costs more than the redraw the other setters ask for.
    if (size == size_) return;
    size_ = size;
    queue_resize();
}

void QXGlyphView::setWeight(double weight) {
    weight_ = weight;
    queue_draw();
}

void QXGlyphView::setColor(QXColor color) {
    color_ = color;
    queue_draw();
}

void QXGlyphView::setTurns(double turns) {
    turns_ = turns;
    queue_draw();
}

void QXGlyphView::draw(Gtk::Snapshot& s, QXGlyph glyph, double size, double weight, QXColor color, double slotWidth,
                       double slotHeight, double turns) {
    QXPaint::glyph(s, glyph, QXRect{0, 0, slotWidth, slotHeight}, size, weight, color, turns);
}

Gtk::SizeRequestMode QXGlyphView::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void QXGlyphView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                int& naturalBaseline) const {
    // Rounds up so the canvas fits: 15.2 asks for 16. A zero or negative size asks for nothing.
    int side = size_ > 0 ? static_cast<int>(std::ceil(size_)) : 0;
    minimum = natural = side;
    minimumBaseline = naturalBaseline = -1;
}

void QXGlyphView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    draw(*snapshot, glyph_, size_, weight_, color_, get_width(), get_height(), turns_);
}

}  // namespace qx
