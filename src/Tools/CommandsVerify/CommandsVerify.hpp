#pragma once
// The commands' verification switch, read once from the environment the
// entry handed down: the only place of this folder that knows its variable
// and the arming rule.
#include "Platform/Environment.hpp"

namespace orlen {

struct CommandsVerify {
    // The start-up hooks' variables (the hook frame arms them; its log line
    // for the Netflix history is tagged with the name).
    static constexpr const char* netflixHistoryVariable = "ORLEN_PROBE_NETFLIX_HISTORY";
    static constexpr const char* watchLinksVariable = "ORLEN_PROBE_WATCHLINKS";

    // The settings render runs (SettingsVerify's rule): the main window's
    // start-up work starts nothing.
    bool settingsRender = false;

    static CommandsVerify read(const EnvMap& environment);
};

}  // namespace orlen
