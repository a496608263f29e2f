#pragma once
// How other screens open the Settings window: on the section they name
// ("folders", "keyboard", "remote"...) or, with none, on the section the
// window chooses itself. Main thread only.
#include <optional>
#include <string>

namespace orlen {

class SettingsOpener {
public:
    virtual ~SettingsOpener() = default;
    virtual void openSettings(std::optional<std::string> section) = 0;
    // On `section` with `search` ready in its search field (the Watching
    // pane runs it when it takes the request).
    virtual void openSettingsSearching(std::string section, std::string search) = 0;
};

}  // namespace orlen
