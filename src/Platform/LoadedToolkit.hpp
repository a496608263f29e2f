#pragma once
// The toolkit (GTK 4) as this process has it: found at run time, and only
// when something else already loaded it, so that the bottom layer never
// brings the toolkit into a tool run. Main thread only.
typedef struct _GObject GObject;
typedef struct _GListModel GListModel;

namespace orlen {

struct LoadedToolkit {
    GListModel* (*toplevels)() = nullptr;          // gtk_window_get_toplevels
    void (*present)(GObject* window) = nullptr;    // gtk_window_present
    int (*isActive)(GObject* window) = nullptr;    // gtk_window_is_active
    int (*isInitialized)() = nullptr;              // gtk_is_initialized

    // The toolkit's calls when the process holds GTK 4 and it has been
    // initialised; nullptr otherwise.
    static const LoadedToolkit* get();
};

}  // namespace orlen
