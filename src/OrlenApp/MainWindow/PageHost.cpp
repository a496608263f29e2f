#include "MainWindow/PageHost.hpp"

namespace orlen {

namespace {
// The host object of a GtkWidget made by this class, or null.
GQuark hostQuark() {
    static GQuark q = g_quark_from_static_string("orlen-page-host");
    return q;
}
}  // namespace

PageHost::PageHost() : Glib::ObjectBase("OrlenPageHost"), Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    set_hexpand(true);
    set_vexpand(true);
    g_object_set_qdata(G_OBJECT(gobj()), hostQuark(), this);
    // Disposal takes the page out before the box goes (the pool keeps it).
    signal_destroy().connect([this] {
        release();
        g_object_set_qdata(G_OBJECT(gobj()), hostQuark(), nullptr);
    });
}

PageHost::~PageHost() { release(); }

void PageHost::detach(GtkWidget* widget) {
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (!parent) return;
    if (auto* host = static_cast<PageHost*>(g_object_get_qdata(G_OBJECT(parent), hostQuark()))) {
        host->release();
    } else if (GTK_IS_BOX(parent)) {
        gtk_box_remove(GTK_BOX(parent), widget);
    } else if (GTK_IS_STACK(parent)) {
        gtk_stack_remove(GTK_STACK(parent), widget);
    } else if (GTK_IS_WINDOW(parent)) {
        gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    } else if (GTK_IS_OVERLAY(parent)) {
        if (gtk_overlay_get_child(GTK_OVERLAY(parent)) == widget) gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
        else gtk_overlay_remove_overlay(GTK_OVERLAY(parent), widget);
    } else {
        gtk_widget_unparent(widget);
    }
}

void PageHost::show(GtkWidget* page) {
    if (page == page_) return;
    release();
    if (!page) return;
    // Held across the move: the old parent drops its reference first.
    g_object_ref(page);
    detach(page);
    page_ = page;
    gtk_widget_set_hexpand(page, true);
    gtk_widget_set_vexpand(page, true);
    gtk_box_append(gobj(), page);
    gtk_widget_set_visible(page, true);
    g_object_unref(page);
}

void PageHost::release() {
    if (!page_) return;
    GtkWidget* page = std::exchange(page_, nullptr);
    if (gtk_widget_get_parent(page) == GTK_WIDGET(gobj())) gtk_box_remove(gobj(), page);
}

}  // namespace orlen
