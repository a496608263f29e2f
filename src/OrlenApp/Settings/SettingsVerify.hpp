#pragma once
// The review renders' switches, read once from the environment the entry hands
// down: whether the settings render runs, whether any off-screen render does
// (settings, sidebar, home or Coming Soon), and whether the render wants the
// signed-in account look; the Settings window's first section and height
// (the render's too); and whether the Dropbox pane always shows its app key row.
#include <optional>
#include <string>

#include "Platform/Environment.hpp"

namespace orlen {

struct SettingsVerify {
    static constexpr const char* settingsRenderVariable = "ORLEN_VERIFY_SETTINGS_RENDER";
    bool settingsRender = false;
    bool anyRender = false;
    bool accountSignedIn = false;
    // The section the Settings window opens on: ORLEN_VERIFY_SETTINGS_TAB
    // whenever it is set (the empty text too), else "navigation".
    std::string tab = "navigation";
    // The Settings window's height: ORLEN_VERIFY_SETTINGS_HEIGHT (heightOf).
    double height = defaultHeight;
    // The Dropbox app key row shows whatever the sign-in says: ORLEN_VERIFY_NOKEY is exactly "1".
    bool dropboxKeyRowForced = false;

    static constexpr double defaultHeight = 720;
    static constexpr double minHeight = 460;
    static constexpr double maxHeight = 2400;
    // 720 when the text is absent or does not read whole as a number;
    // otherwise the number kept within 460...2400 ("nan" gives 460, "inf" 2400).
    static double heightOf(const std::optional<std::string>& text);

    static SettingsVerify read(const EnvMap& environment);
};

}  // namespace orlen
