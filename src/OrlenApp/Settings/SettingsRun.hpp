#pragma once
// What a run asks of the settings: whether the settings render runs, whether
// any off-screen render does (settings, sidebar, home or Coming Soon), and
// whether the render wants the signed-in account look; the Settings window's
// first section and height (the render's too); and whether the Dropbox pane
// always shows its app key row. The root fills it (a plain run asks nothing);
// none of it is read from the environment here.
#include <string>

namespace orlen {

struct SettingsRun {
    static constexpr double defaultHeight = 720;

    bool settingsRender = false;
    bool anyRender = false;
    bool accountSignedIn = false;
    // The section the Settings window opens on.
    std::string tab = "navigation";
    // The Settings window's height.
    double height = defaultHeight;
    // The Dropbox app key row shows whatever the sign-in says.
    bool dropboxKeyRowForced = false;
};

}  // namespace orlen
