/*
 * Picks the secondary ink by appearance: the widget form reads the colour scheme and leaves the
 * choice to the flag form.
 */
#include "UpdateExperience/QXUpdateInk.hpp"

#include "QXMenuKit/QXEnvironment.hpp"

namespace qx {

QXColor QXUpdateInk::secondary(bool dark) { return dark ? QXColor{1, 1, 1, 0.68} : QXColor{0, 0, 0, 0.66}; }

QXColor QXUpdateInk::secondary(const Gtk::Widget& widget) {
    return secondary(QXEnvironment::of(widget).colorScheme() == ColorScheme::dark);
}

}  // namespace qx
