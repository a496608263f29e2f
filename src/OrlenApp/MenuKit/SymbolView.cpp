#include "MenuKit/SymbolView.hpp"

#include <cmath>

#include <gtkmm/snapshot.h>

#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

SymbolView::SymbolView(std::string name, double size, RGB color)
    : Glib::ObjectBase("OrlenSymbolView"), name_(std::move(name)), size_(size), color_(color) {
    // A symbol only decorates what holds it (a button, a row, a heading):
    // assistive technology reads the holder, never the drawing. Set before
    // anything asks for the accessible object, whose role is fixed once it exists.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    set_valign(Gtk::Align::CENTER);
}

void SymbolView::setColor(RGB color) {
    color_ = color;
    queue_draw();
}

void SymbolView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                               int& natural_baseline) const {
    minimum = natural = static_cast<int>(std::ceil(size_));
    minimum_baseline = natural_baseline = -1;
}

void SymbolView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    qx::QXSymbol::draw(*snapshot, name_, qx::QXRect{0, 0, static_cast<double>(get_width()),
                                                    static_cast<double>(get_height())},
                       size_, qx::QXColor{color_.r, color_.g, color_.b, 1});
}

}  // namespace orlen
