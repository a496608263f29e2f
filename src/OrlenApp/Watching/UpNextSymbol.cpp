/*
 * Draws a named symbol in one colour as a GTK widget. The constructor fixes name, size and colour,
 * measuring asks for a square of that size, and the snapshot hands the drawing to QXSymbol. The
 * cairo path helper shares no state with the widget.
 */
#include "Watching/UpNextSymbol.hpp"

#include <cmath>

#include <cairo.h>

#include <gtkmm/snapshot.h>

#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

void upNextRoundedPath(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    // Cairo joins each arc to the end of the one before with a straight line, so the four corners
    // also produce the sides.
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

UpNextSymbol::UpNextSymbol(std::string name, double size, const RGB& color)
    : Glib::ObjectBase("OrlenUpNextSymbol"), name_(std::move(name)), size_(size), color_(color) {
    // Decoration: what holds it carries the words.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    set_name("symbol-" + name_);
    set_valign(Gtk::Align::CENTER);
}

void UpNextSymbol::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minBaseline,
                                 int& natBaseline) const {
    // Rounds up so a fractional size still fits: 12.5 asks for 13 in either orientation.
    minimum = natural = static_cast<int>(std::ceil(size_));
    minBaseline = natBaseline = -1;
}

void UpNextSymbol::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double w = get_width();
    const double h = get_height();
    qx::QXSymbol::draw(*snapshot, name_, qx::QXRect{0, 0, w, h}, size_,
                       qx::QXColor{color_.r, color_.g, color_.b, 1.0});
}

}  // namespace orlen
