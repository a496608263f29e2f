#pragma once
// One glyph drawn at a size, stroke weight and colour: a canvas of size × size
// centred in its slot, with lines min(width, height) × weight / 24 wide. It is
// hidden from accessibility; the control showing it speaks for it.
#include <gtkmm/widget.h>

#include "QXMenuKit/QXColor.hpp"
#include "QXMenuKit/QXGlyph.hpp"

namespace qx {

class QXGlyphView : public Gtk::Widget {
public:
    QXGlyphView(QXGlyph glyph, double size, double weight, QXColor color);

    QXGlyph glyph() const { return glyph_; }
    double size() const { return size_; }
    double weight() const { return weight_; }
    QXColor color() const { return color_; }

    void setSize(double size);
    void setWeight(double weight);
    void setColor(QXColor color);
    // Turns the drawing about its centre (0.5 is a half turn); not animated.
    void setTurns(double turns);

    // What the view draws, for a slot of `slotWidth` × `slotHeight`.
    static void draw(Gtk::Snapshot& s, QXGlyph glyph, double size, double weight, QXColor color, double slotWidth,
                     double slotHeight, double turns = 0);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    const QXGlyph glyph_;
    double size_;
    double weight_;
    QXColor color_;
    double turns_ = 0;
};

}  // namespace qx
