/*
 * Names a widget for a screen reader by pointing its labelled-by relation at the widgets found
 * inside another, each parent ahead of its children.
 */
#include "QXMenuKit/QXAccessibleName.hpp"

#include <gtk/gtk.h>

#include <vector>

namespace qx {

void QXAccessibleName::byContent(Gtk::Widget& widget, Gtk::Widget& content) {
    std::vector<GtkWidget*> inside;
    auto gather = [&inside](auto& self, GtkWidget* w) -> void {
        // Returning before the children are visited leaves out the whole subtree of a presentation
        // widget, not just the widget itself.
        if (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(w)) == GTK_ACCESSIBLE_ROLE_PRESENTATION) return;
        inside.push_back(w);
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) self(self, c);
    };
    gather(gather, content.gobj());
    GValue list = G_VALUE_INIT;
    gtk_accessible_relation_init_value(GTK_ACCESSIBLE_RELATION_LABELLED_BY, &list);
    GList* refs = nullptr;
    // Prepending from the back keeps the gathered order without walking the list for each entry.
    for (auto it = inside.rbegin(); it != inside.rend(); ++it) refs = g_list_prepend(refs, *it);
    g_value_set_pointer(&list, refs);
    GtkAccessibleRelation relation = GTK_ACCESSIBLE_RELATION_LABELLED_BY;
    gtk_accessible_update_relation_value(GTK_ACCESSIBLE(widget.gobj()), 1, &relation, &list);
    g_value_unset(&list);
}

void QXAccessibleName::letGo(Gtk::Widget& widget) {
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
}

}  // namespace qx
