/*
 * Wraps a GLib weak reference, so a destroyed widget reads back as null instead of a dangling
 * pointer.
 */
#include "QXMenuKit/QXAnchor.hpp"

#include <gtkmm/widget.h>

namespace qx {

QXAnchor::QXAnchor() { g_weak_ref_init(&ref_, nullptr); }

QXAnchor::QXAnchor(Gtk::Widget* widget) : QXAnchor() { set(widget); }

QXAnchor::~QXAnchor() { g_weak_ref_clear(&ref_); }

void QXAnchor::set(Gtk::Widget* widget) { g_weak_ref_set(&ref_, widget ? G_OBJECT(widget->gobj()) : nullptr); }

Gtk::Widget* QXAnchor::widget() const {
    // A non-null result carries a new strong reference, which holds the object during the wrap and
    // must be released.
    GObject* object = static_cast<GObject*>(g_weak_ref_get(&ref_));
    if (!object) return nullptr;
    Gtk::Widget* w = Glib::wrap(GTK_WIDGET(object));
    g_object_unref(object);  // the widget's own owner keeps it alive
    return w;
}

}  // namespace qx
