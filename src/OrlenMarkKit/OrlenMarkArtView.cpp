/*
 * Draws its stored mark over the widget's full size at the widget's scale factor, leaving texture
 * reuse to OrlenMarkArt::snapshot().
 */
#include "OrlenMarkKit/OrlenMarkArtView.hpp"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace orlen {

OrlenMarkArtView::OrlenMarkArtView(OrlenMarkArt art) : Glib::ObjectBase("OrlenMarkArtView"), art_(std::move(art)) {
    set_focusable(false);
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Orlen", -1);
}

void OrlenMarkArtView::setArt(OrlenMarkArt art) {
    // The comparison covers every field, so setting an equal mark queues no redraw.
    if (art == art_) return;
    art_ = std::move(art);
    queue_draw();
}

void OrlenMarkArtView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    art_.snapshot(*snapshot, {0, 0, double(get_width()), double(get_height())}, get_scale_factor());
}

}  // namespace orlen
