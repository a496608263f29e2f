#pragma once
// The commands' verification switch, read once from the environment the
// entry handed down: the only place of this folder that knows its variable
// and the arming rule.
#include "Platform/Environment.hpp"

namespace orlen {

struct CommandsVerify {
    static constexpr const char* settingsRenderVariable = "ORLEN_VERIFY_SETTINGS_RENDER";
    // The start-up hooks' variables (the hook frame arms them; its log line
    // for the Netflix history is tagged with the name).
    static constexpr const char* netflixHistoryVariable = "ORLEN_PROBE_NETFLIX_HISTORY";
    static constexpr const char* watchLinksVariable = "ORLEN_PROBE_WATCHLINKS";

    // ORLEN_VERIFY_SETTINGS_RENDER is non-empty: the run renders the Settings
    // window, and the main window's start-up work starts nothing.
    bool settingsRender = false;

    static CommandsVerify read(const EnvMap& environment);
};

}  // namespace orlen
