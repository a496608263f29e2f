/*
 * Turns the navigation setting from text to enum and back, with the rail as the result for
 * anything not recognised. Both lookups end in parse, so an unknown forced text gives the rail and
 * does not fall through to the stored preference.
 */
#include "MainWindow/NavStyle.hpp"

#include "Platform/Defaults.hpp"
#include "Shell/ShellSettings.hpp"

namespace orlen {

const char* NavStyles::raw(NavStyle style) {
    switch (style) {
        case NavStyle::tabs: return "tabs";
        case NavStyle::shelf: return "shelf";
        case NavStyle::rail: break;
    }
    return "rail";
}

NavStyle NavStyles::parse(const std::string& text) {
    if (text == "tabs") return NavStyle::tabs;
    if (text == "shelf") return NavStyle::shelf;
    return NavStyle::rail;
}

NavStyle NavStyles::current(const std::optional<std::string>& forced, const std::optional<std::string>& preference) {
    return parse(forced.value_or(preference.value_or(ShellSettings::navStyle.fallback())));
}

NavStyle NavStyles::current(const std::optional<std::string>& forced, const Defaults& defaults) {
    // Returning here leaves the defaults unread; past this line `forced` is empty.
    if (forced) return parse(*forced);
    return current(forced, ShellSettings::navStyle.stored(defaults));
}

}  // namespace orlen
