#pragma once
// Pictures of the update screens for review, light and dark: the card (plain,
// critical, with notes), the toast, the open "Software Update" menu and the
// switch panel. They are drawn over an updater of their own (no feed, its
// preferences in memory), so nothing is checked, downloaded or stored.
// Main loop only.
#include <filesystem>
#include <functional>
#include <string>

namespace Gtk {
class Widget;
}

namespace qx {

struct QXUpdateSurfacesSnapshot {
    // Draws `view` `width` wide in the scheme into `<dir>/<name>.png` after
    // `settle` seconds; 0 when written.
    using Writer = std::function<int(Gtk::Widget& view, int width, bool dark, const std::filesystem::path& dir,
                                     const std::string& name, double settle)>;

    // Writes update-card-{plain,critical,notes}-, update-toast-,
    // update-menu- and update-controls-{light,dark}.png into `folder`; the
    // first failing status of `write`, else 0.
    static int write(const std::filesystem::path& folder, const Writer& write);
};

}  // namespace qx
