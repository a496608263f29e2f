/*
 * Picks one of two rail widgets by the compact flag, passing the same chrome and palette to
 * either.
 */
#include "App/AppPanes.hpp"

namespace orlen {

Gtk::Widget* AppPanes::sidebar(const SidebarFlags& flags, const Palette& palette) {
    const RailChrome chrome{flags.floating, flags.rounded};
    if (flags.compact) return Gtk::make_managed<RailStrip>(makers_.strip(), chrome, palette);
    return Gtk::make_managed<OrlenRail>(makers_.parts(), chrome, palette);
}

}  // namespace orlen
