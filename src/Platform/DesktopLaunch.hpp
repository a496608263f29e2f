#pragma once
// Starts a desktop entry's program the way the desktop does (GIO's launch:
// the program is not this process's child and carries the entry's path in
// GIO_LAUNCHED_DESKTOP_FILE, so RunningApps finds it).
#include <filesystem>
#include <string>

namespace orlen {

struct DesktopLaunch {
    // False (with GIO's reason in `failure`) when the entry cannot be read or started.
    static bool launch(const std::filesystem::path& entryFile, std::string* failure = nullptr);
};

}  // namespace orlen
