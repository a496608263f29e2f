/*
 * Looks up four GTK functions in a library the process has already loaded and keeps them in a
 * static table once all four are found. A failed lookup is not remembered, so a later call tries
 * again.
 */
#include "Platform/LoadedToolkit.hpp"

#include "Platform/SharedLibrary.hpp"

namespace orlen {

const LoadedToolkit* LoadedToolkit::get() {
    static LoadedToolkit toolkit;
    static bool found = false;
    if (!found) {
        auto gtk = SharedLibrary::ifLoaded("libgtk-4.so.1");
        if (!gtk) return nullptr;
        // The stored pointers outlive this handle, so the library has to stay mapped.
        gtk->keepForProcess();
        LoadedToolkit t;
        t.toplevels = reinterpret_cast<GListModel* (*)()>(gtk->symbol("gtk_window_get_toplevels"));
        t.present = reinterpret_cast<void (*)(GObject*)>(gtk->symbol("gtk_window_present"));
        t.isActive = reinterpret_cast<int (*)(GObject*)>(gtk->symbol("gtk_window_is_active"));
        t.isInitialized = reinterpret_cast<int (*)()>(gtk->symbol("gtk_is_initialized"));
        if (!t.toplevels || !t.present || !t.isActive || !t.isInitialized) return nullptr;
        toolkit = t;
        found = true;
    }
    // Asked on every call, since GTK can be loaded well before it is initialised.
    return toolkit.isInitialized() ? &toolkit : nullptr;
}

}  // namespace orlen
