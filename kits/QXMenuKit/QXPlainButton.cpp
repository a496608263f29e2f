/*
 * Gives a button a flat look by pairing a style class with a style sheet installed on its display.
 */
#include "QXMenuKit/QXPlainButton.hpp"

#include <gtk/gtk.h>
#include <gtkmm/button.h>

#include "QXMenuKit/QXDisplayStyle.hpp"

namespace qx {

namespace {

constexpr const char* kCss =
    "button.qx-plain, button.qx-plain:hover, button.qx-plain:active, button.qx-plain:checked,"
    " button.qx-plain:focus, button.qx-plain:focus-visible, button.qx-plain:disabled {"
    " background: none; box-shadow: none; border: none; outline: none; padding: 0; margin: 0;"
    " min-width: 0; min-height: 0; }\n";

void install(GdkDisplay* display) {
    // One step above application priority, so these rules beat sheets at that priority whatever
    // their selectors.
    QXDisplayStyle::install(display, "qx-plain", kCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace

void QXPlainButton::apply(Gtk::Button& button) {
    button.set_has_frame(false);
    button.add_css_class("qx-plain");
    install(gtk_widget_get_display(GTK_WIDGET(button.gobj())));
    // Repeated at realize: a button not yet in a window reports the default display and may land
    // on another.
    button.signal_realize().connect([&button] { install(gtk_widget_get_display(GTK_WIDGET(button.gobj()))); });
}

}  // namespace qx
