/*
 * Marks a widget with a class named after its accent and on-accent colours and installs rules for
 * that class, so widgets with equal colours share one name.
 */
#include "QXMenuKit/QXNativeTint.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include "QXMenuKit/QXDisplayStyle.hpp"

namespace qx {

void QXNativeTint::apply(Gtk::Widget& widget, const QXResolved& r) {
    auto hex = [](QXColor c) {
        // Six digits and the closing zero take seven bytes for channels from 0 to 1; 1.0 gives
        // "ff".
        char b[8];
        std::snprintf(b, sizeof b, "%02x%02x%02x", static_cast<int>(std::lround(c.r * 255)),
                      static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)));
        return std::string(b);
    };
    const std::string accent = hex(r.t.accent), on = hex(r.t.onAccent);
    const std::string cls = "qx-accent-" + accent + "-" + on;
    // A class from an earlier colour would keep its rules in play beside the new ones, so it is
    // dropped first.
    for (const auto& c : widget.get_css_classes())
        if (c.raw().rfind("qx-accent-", 0) == 0) widget.remove_css_class(c);
    widget.add_css_class(cls);
    QXDisplayStyle::install(gtk_widget_get_display(widget.gobj()), cls, [&] {
        return "." + cls + " popover radio:checked, ." + cls + " popover check:checked { background-color: #" +
               accent + "; color: #" + on + "; border-color: #" + accent + "; }\n"
               "." + cls + " popover calendar > grid > label.day-number:selected { background-color: #" + accent +
               "; color: #" + on + "; }\n"
               "." + cls + " popover spinbutton:focus-within { outline-color: #" + accent + "; }\n";
    });
}

}  // namespace qx
