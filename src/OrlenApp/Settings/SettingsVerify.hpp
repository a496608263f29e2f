#pragma once
// The review renders' switches, read once from the environment the entry hands
// down: whether the settings render runs, whether any off-screen render does
// (settings, sidebar, home or Coming Soon), and whether the render wants the
// signed-in account look.
#include "Platform/Environment.hpp"

namespace orlen {

struct SettingsVerify {
    static constexpr const char* settingsRenderVariable = "ORLEN_VERIFY_SETTINGS_RENDER";
    bool settingsRender = false;
    bool anyRender = false;
    bool accountSignedIn = false;

    static SettingsVerify read(const EnvMap& environment);
};

}  // namespace orlen
