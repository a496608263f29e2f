#include "App/AppPanes.hpp"

namespace orlen {

Gtk::Widget* AppPanes::sidebar(const SidebarFlags& flags, const Palette& palette) {
    // The icon strip is not built yet: the stand-in says so and leaves its place empty.
    if (flags.compact) return fallback_.sidebar(flags, palette);
    return Gtk::make_managed<OrlenRail>(parts_(), OrlenRail::Chrome{flags.floating, flags.rounded}, palette);
}

}  // namespace orlen
