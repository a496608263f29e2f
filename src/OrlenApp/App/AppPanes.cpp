#include "App/AppPanes.hpp"

namespace orlen {

Gtk::Widget* AppPanes::sidebar(const SidebarFlags& flags, const Palette& palette) {
    const RailChrome chrome{flags.floating, flags.rounded};
    if (flags.compact) return Gtk::make_managed<RailStrip>(strip_(), chrome, palette);
    return Gtk::make_managed<OrlenRail>(parts_(), chrome, palette);
}

}  // namespace orlen
