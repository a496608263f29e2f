#include "App/AppPanes.hpp"

#include <stdexcept>

namespace orlen {

AppPanes::AppPanes(RootPanes& hooks, Makers makers) : hooks_(hooks), makers_(std::move(makers)) {
    auto require = [](bool given, const char* name) {
        if (!given) throw std::invalid_argument(std::string("AppPanes: the ") + name + " maker is empty");
    };
    require(bool(makers_.parts), "parts");
    require(bool(makers_.strip), "strip");
    require(bool(makers_.shelf), "shelf");
    require(bool(makers_.tabs), "tabs");
    require(bool(makers_.attentionSheet), "attentionSheet");
    require(bool(makers_.librarySurface), "librarySurface");
    require(bool(makers_.statusBarPane), "statusBarPane");
    require(bool(makers_.playerPane), "playerPane");
}

Gtk::Widget* AppPanes::sidebar(const SidebarFlags& flags, const Palette& palette) {
    const RailChrome chrome{flags.floating, flags.rounded};
    if (flags.compact) return Gtk::make_managed<RailStrip>(makers_.strip(), chrome, palette);
    return Gtk::make_managed<OrlenRail>(makers_.parts(), chrome, palette);
}

}  // namespace orlen
