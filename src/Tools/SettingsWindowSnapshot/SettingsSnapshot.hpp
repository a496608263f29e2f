#pragma once
// Pictures of the Settings window's content for review: the shell as it
// opens, and with "batt" typed in its search field, light and dark, each
// pane a placeholder. Main loop only.
#include <filesystem>

#include "SchemeShot/SchemeShot.hpp"

namespace orlen {

class Defaults;

struct SettingsSnapshot {
    static constexpr int width = 1040;
    static constexpr const char* typed = "batt";

    // Writes settings-<plain|batt>-<light|dark>.png into `folder`; the first
    // failing status of `write`, else 0.
    static int write(const std::filesystem::path& folder, Defaults& preferences, const SchemeShot::Writer& write);
};

}  // namespace orlen
