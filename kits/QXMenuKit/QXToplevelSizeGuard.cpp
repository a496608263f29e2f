#include "QXMenuKit/QXToplevelSizeGuard.hpp"

namespace qx {

namespace {

constexpr const char* guardedKey = "orlen-toplevel-size-guard";

guint computeSizeSignal() { return g_signal_lookup("compute-size", GDK_TYPE_TOPLEVEL); }

constexpr auto byWindow = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA);

// Runs before the window's own unrealize, while it still has its surface.
void onUnrealize(GtkWidget* widget, gpointer) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (!surface || !GDK_IS_TOPLEVEL(surface)) return;
    g_signal_handlers_disconnect_matched(surface, byWindow, computeSizeSignal(), 0, nullptr, nullptr, widget);
}

}  // namespace

QXToplevelSizeGuard::QXToplevelSizeGuard() {
    GListModel* toplevels = gtk_window_get_toplevels();
    g_signal_connect(toplevels, "items-changed", G_CALLBACK(onItemsChanged), this);
    onItemsChanged(toplevels, 0, 0, g_list_model_get_n_items(toplevels), this);
}

QXToplevelSizeGuard::~QXToplevelSizeGuard() {
    g_signal_handlers_disconnect_by_func(gtk_window_get_toplevels(), reinterpret_cast<gpointer>(onItemsChanged), this);
}

void QXToplevelSizeGuard::onItemsChanged(GListModel* model, guint position, guint, guint added, gpointer) {
    for (guint i = position; i < position + added; ++i) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(model, i));
        guard(window);
        g_object_unref(window);
    }
}

void QXToplevelSizeGuard::guard(GtkWindow* window) {
    if (g_object_get_data(G_OBJECT(window), guardedKey)) return;
    g_object_set_data(G_OBJECT(window), guardedKey, GINT_TO_POINTER(1));
    g_signal_connect(window, "unrealize", G_CALLBACK(onUnrealize), nullptr);
}

}  // namespace qx
