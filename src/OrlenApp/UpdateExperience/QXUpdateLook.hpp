#pragma once
// The update screens' shared look: one style sheet on the display (the title,
// body, link, checkbox and toast classes, and the secondary ink of each
// appearance) and the appearance class on each screen's root, kept equal to
// the appearance the root follows while it is on screen.
#include <gdkmm/paintable.h>

namespace Gtk {
class Widget;
}

namespace qx {

struct QXUpdateLook {
    // Class names of the sheet.
    static constexpr const char* ink = "qx-update-ink";
    static constexpr const char* card = "qx-update-card";
    static constexpr const char* cardColumn = "qx-update-card-column";
    static constexpr const char* cardTitle = "qx-update-card-title";
    static constexpr const char* cardBody = "qx-update-card-body";
    static constexpr const char* cardLink = "qx-update-card-link";
    static constexpr const char* cardSilent = "qx-update-card-silent";
    static constexpr const char* toast = "qx-update-toast";
    static constexpr const char* toastLine = "qx-update-toast-line";
    static constexpr const char* toastClose = "qx-update-toast-close";
    static constexpr const char* light = "qx-update-light";
    static constexpr const char* dark = "qx-update-dark";

    // Installs the sheet on `root`'s display (once per display) and follows
    // the appearance on `root`.
    static void adopt(Gtk::Widget& root);
    // Sets the appearance class on `root` from the appearance it follows now.
    static void restyle(Gtk::Widget& root);
    static bool isDark(const Gtk::Widget& root);

    // The application's icon from the icon theme (the hicolor one the
    // install lays down) at `size` px; none when the theme has no such icon.
    static constexpr const char* iconName = "orlen-player";
    static Glib::RefPtr<Gdk::Paintable> appIcon(int size);
};

}  // namespace qx
