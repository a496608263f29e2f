#pragma once
// The Settings window as other screens see it before it opens: the section to
// show next. A screen sets `requestedTab` and opens the Settings scene; the
// Settings sidebar selects that section when it comes on screen and clears
// the request. Main thread only.
#include <optional>
#include <string>

namespace orlen {

struct SettingsView {
    // The id of the section to select next: "folders", "keyboard", "remote"...
    static std::optional<std::string> requestedTab;
    // Takes the request, leaving none behind.
    static std::optional<std::string> takeRequestedTab();
};

}  // namespace orlen
