#pragma once
// The review renders' switches, read once from the environment the entry hands
// down: the only code of the settings that knows their names. What they ask
// is a SettingsRun, which the root hands the settings render, the sample and
// the Settings window.
#include <optional>
#include <string>

#include "Platform/Environment.hpp"
#include "Settings/SettingsRun.hpp"

namespace orlen {

struct SettingsVerify : SettingsRun {
    static constexpr const char* settingsRenderVariable = "ORLEN_VERIFY_SETTINGS_RENDER";
    // settingsRender: ORLEN_VERIFY_SETTINGS_RENDER is set and not empty;
    // anyRender: so is one of the settings, sidebar, home or Coming Soon
    // render variables; accountSignedIn: ORLEN_VERIFY_ACCOUNT is
    // "signed-in". tab: ORLEN_VERIFY_SETTINGS_TAB whenever it is set (the
    // empty text too), else "navigation". height:
    // ORLEN_VERIFY_SETTINGS_HEIGHT (heightOf). dropboxKeyRowForced:
    // ORLEN_VERIFY_NOKEY is exactly "1".

    static constexpr double minHeight = 460;
    static constexpr double maxHeight = 2400;
    // 720 when the text is absent or does not read whole as a number;
    // otherwise the number kept within 460...2400 ("nan" gives 460, "inf" 2400).
    static double heightOf(const std::optional<std::string>& text);

    static SettingsVerify read(const EnvMap& environment);
};

}  // namespace orlen
