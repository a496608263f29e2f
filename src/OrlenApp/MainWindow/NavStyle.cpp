#include "MainWindow/NavStyle.hpp"

#include "Platform/Defaults.hpp"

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

NavStyle NavStyles::current(const EnvMap& environment, const std::optional<std::string>& preference) {
    if (auto it = environment.find(verifyVariable); it != environment.end()) return parse(it->second);
    return parse(preference.value_or("rail"));
}

NavStyle NavStyles::current(const EnvMap& environment, const Defaults& defaults) {
    if (environment.count(verifyVariable)) return current(environment, std::nullopt);
    return current(environment, defaults.string(preferenceKey));
}

}  // namespace orlen
