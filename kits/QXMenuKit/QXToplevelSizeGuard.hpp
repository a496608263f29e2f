#pragma once

#include <gtk/gtk.h>

namespace qx {

// A closed window's surface can outlive the window: the X server's last
// notices about a window just destroyed still name its surface, and GTK 4.8
// then asks the window's size handler on that surface, which it connects at
// realize and never disconnects, about a window already freed (a crash when a
// window closes while the window manager is still moving or stacking it). The
// guard ends that handler when the window lets go of its surface, for every
// toplevel made while the guard lives.
class QXToplevelSizeGuard {
public:
    QXToplevelSizeGuard();
    ~QXToplevelSizeGuard();
    QXToplevelSizeGuard(const QXToplevelSizeGuard&) = delete;
    QXToplevelSizeGuard& operator=(const QXToplevelSizeGuard&) = delete;

    // Guards one window (once; a second call does nothing), with or without a
    // guard alive: a window made where no application runs the guard.
    static void guard(GtkWindow* window);

private:
    static void onItemsChanged(GListModel* model, guint position, guint removed, guint added, gpointer self);
};

}  // namespace qx
