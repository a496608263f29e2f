#pragma once
// "--permission-windowshot FOLDER": every screen and state of the permission
// wizard, dark then light, drawn off screen into FOLDER as
// "window-<shot>-<dark|light>.png", with whether anything is cut off (a
// window under the 560 pt minimum, a scrolled screen whose content is taller
// than its view, checklist rows whose purpose text was cut), then the grant
// card in its three looks ("companion-<add|not-in-list|granted>-….png") on a
// 600 × 172 ground. One line per file and a summary; 0 every frame written
// and nothing cut off, 1 otherwise, 2 nothing to draw or a refused height.
// The catalogue is configured without writing the permission record; nothing
// is shown on screen and nothing is asked of the system.
#include <filesystem>
#include <iosfwd>

#include "Platform/EntryServices.hpp"

namespace orlen {

struct PermissionWindowshotTool {
    static constexpr const char* flag = "--permission-windowshot";
    static constexpr const char* notConfiguredLine = "windowshot: NOT MEASURED (configure() has not run)";

    static int run(const std::filesystem::path& folder, EntryServices& services, std::ostream& out,
                   std::ostream& err);
};

}  // namespace orlen
