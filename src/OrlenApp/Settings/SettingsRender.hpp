#pragma once
// The off-screen render of the settings panes: the name of its verify suite,
// the preferences it seeds for a picture (one per process, kept in memory).
#include <string>

namespace orlen {

struct SettingsRender {
    static constexpr const char* suitePrefix = "com.marivone.orlen.verify-settings.";

    static std::string suiteName(int processID) { return suitePrefix + std::to_string(processID); }
};

}  // namespace orlen
