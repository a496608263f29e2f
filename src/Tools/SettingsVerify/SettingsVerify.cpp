#include "SettingsVerify/SettingsVerify.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orlen {

namespace {

bool switchedOn(const EnvMap& environment, const char* name) {
    const auto value = lookup(environment, name);
    return value && !value->empty();
}

}  // namespace

SettingsVerify SettingsVerify::read(const EnvMap& environment) {
    SettingsVerify verify;
    verify.settingsRender = switchedOn(environment, settingsRenderVariable);
    for (const char* name : {"ORLEN_VERIFY_SETTINGS_RENDER", "ORLEN_VERIFY_SIDEBAR_RENDER", "ORLEN_VERIFY_HOME_RENDER",
                             "ORLEN_VERIFY_COMINGSOON_RENDER"}) {
        if (switchedOn(environment, name)) {
            verify.anyRender = true;
            break;
        }
    }
    verify.accountSignedIn = lookup(environment, "ORLEN_VERIFY_ACCOUNT") == "signed-in";
    if (auto tab = lookup(environment, "ORLEN_VERIFY_SETTINGS_TAB")) verify.tab = *tab;
    verify.height = heightOf(lookup(environment, "ORLEN_VERIFY_SETTINGS_HEIGHT"));
    verify.dropboxKeyRowForced = lookup(environment, "ORLEN_VERIFY_NOKEY") == "1";
    return verify;
}

double SettingsVerify::heightOf(const std::optional<std::string>& text) {
    if (!text || text->empty()) return defaultHeight;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    if (end == text->c_str() || *end != '\0') return defaultHeight;
    // Not a number sits below every bound.
    if (std::isnan(value) || value < minHeight) return minHeight;
    return std::min(value, maxHeight);
}

}  // namespace orlen
