/*
 * Carries the process's light or dark state over to GTK's dark-theme preference. The constructor
 * merely subscribes to `changed`, so the first value needs an explicit `apply`; the destructor
 * ends the subscription, whose handler captures `this`.
 */
#include "Home/OrlenAppearance.hpp"
#include "Platform/PlatformSettings.hpp"

#include <gtkmm/settings.h>

namespace orlen {

AppearanceLook OrlenAppearance::current(const std::optional<std::string>& forced, const Defaults& defaults) {
    return Appearance::lookFrom(forced, PlatformSettings::appearance.stored(defaults));
}

OrlenAppearance::OrlenAppearance(Appearance& appearance) : appearance_(appearance) {
    changed_ = appearance_.changed.connect([this] { apply(); });
}

OrlenAppearance::~OrlenAppearance() { changed_.disconnect(); }

void OrlenAppearance::apply() {
    auto settings = Gtk::Settings::get_default();
    if (!settings) return;
    const bool dark = appearance_.isDark();
    // Written on a difference alone, so an unchanged look triggers no restyling.
    if (settings->property_gtk_application_prefer_dark_theme().get_value() != dark)
        settings->property_gtk_application_prefer_dark_theme() = dark;
}

}  // namespace orlen
