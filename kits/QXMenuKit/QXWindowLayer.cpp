#include "QXMenuKit/QXWindowLayer.hpp"

#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

namespace qx {

Gtk::Overlay& QXWindowLayer::of(Gtk::Window& window, const char* key, bool* made) {
    if (made) *made = false;
    if (auto* existing = static_cast<Gtk::Overlay*>(g_object_get_data(G_OBJECT(window.gobj()), key))) return *existing;
    // The window's content goes under the layer, once.
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    if (Gtk::Widget* content = window.get_child()) {
        g_object_ref(content->gobj());
        window.unset_child();
        overlay->set_child(*content);
        g_object_unref(content->gobj());
    }
    window.set_child(*overlay);
    g_object_set_data(G_OBJECT(window.gobj()), key, overlay);
    if (made) *made = true;
    return *overlay;
}

}  // namespace qx
