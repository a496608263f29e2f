#include "Watching/UpNextSymbol.hpp"

#include <cmath>

#include <gtkmm/snapshot.h>

#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

UpNextSymbol::UpNextSymbol(std::string name, double size, const RGB& color)
    : Glib::ObjectBase("OrlenUpNextSymbol"), name_(std::move(name)), size_(size), color_(color) {
    set_name("symbol-" + name_);
    set_valign(Gtk::Align::CENTER);
}

void UpNextSymbol::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minBaseline,
                                 int& natBaseline) const {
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
