#pragma once
// The secondary ink of the update screens: white at 0.68 on a dark
// appearance, black at 0.66 on a light one.
#include "QXMenuKit/QXColor.hpp"

namespace Gtk {
class Widget;
}

namespace qx {

struct QXUpdateInk {
    static QXColor secondary(bool dark);
    // The ink for the appearance `widget` follows.
    static QXColor secondary(const Gtk::Widget& widget);
};

}  // namespace qx
