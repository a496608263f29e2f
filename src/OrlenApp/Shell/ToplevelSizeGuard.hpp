#pragma once

#include <gtk/gtk.h>

namespace orlen {

// A closed window's surface can outlive the window: the X server's last
// notices about a window just destroyed still name its surface, and GTK 4.8
// then asks the window's size handler on that surface, which it connects at
// realize and never disconnects, about a window already freed (a crash when a
// window closes while the window manager is still moving or stacking it). The
// guard ends that handler when the window lets go of its surface, for every
// toplevel made while the guard lives.
class ToplevelSizeGuard {
public:
    ToplevelSizeGuard();
    ~ToplevelSizeGuard();
    ToplevelSizeGuard(const ToplevelSizeGuard&) = delete;
    ToplevelSizeGuard& operator=(const ToplevelSizeGuard&) = delete;

    // Guards one window (once; a second call does nothing).
    static void guard(GtkWindow* window);

private:
    static void onItemsChanged(GListModel* model, guint position, guint removed, guint added, gpointer self);
};

}  // namespace orlen
