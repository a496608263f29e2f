#pragma once
// The kit's accent on the toolkit's own controls (menu buttons and their
// popovers: radio marks, the calendar's chosen day, spin buttons' focus),
// through a style sheet made per accent colour.
#include "QXMenuKit/QXResolved.hpp"

namespace Gtk {
class Widget;
}

namespace qx {

struct QXNativeTint {
    // Gives `widget` (and the popovers hanging from it) the accent of `r`.
    static void apply(Gtk::Widget& widget, const QXResolved& r);
};

}  // namespace qx
