/*
 * Gives a menu one accessible name, then walks its widget tree for stacks and names their pages
 * too. The walk happens once, so pages added afterwards keep their own names.
 */
#include "MenuKit/PopoverMenuName.hpp"

#include <gtk/gtk.h>

namespace orlen {

namespace {

void namePages(GtkWidget* widget, const char* name) {
    if (GTK_IS_STACK(widget)) {
        // Both the page list and each item come with a reference that is dropped here. Pages are
        // not widgets, so the child walk below would miss them.
        GListModel* pages = G_LIST_MODEL(gtk_stack_get_pages(GTK_STACK(widget)));
        for (guint i = 0, n = g_list_model_get_n_items(pages); i < n; ++i) {
            auto* page = static_cast<GObject*>(g_list_model_get_item(pages, i));
            if (GTK_IS_ACCESSIBLE(page))
                gtk_accessible_update_property(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
            g_object_unref(page);
        }
        g_object_unref(pages);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        namePages(child, name);
}

}  // namespace

void PopoverMenuName::set(Gtk::PopoverMenu& menu, const Glib::ustring& name) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(menu.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
    namePages(GTK_WIDGET(menu.gobj()), name.c_str());
}

}  // namespace orlen
