#pragma once
// The desktop's record of where the application lives: the desktop entries
// of this account ($XDG_DATA_HOME/applications). After an install folder is
// renamed, the Exec=, TryExec= and Icon= paths that pointed into its old path
// point into the new one (each file replaced whole), and the desktop's cache
// of entries is refreshed.
#include <string>

namespace qx {

struct DesktopEntries {
    // `line` with every path under `from` (the path itself, or followed by
    // "/", a blank or a quote) moved under `to` when it is an Exec=, TryExec=
    // or Icon= line; any other line unchanged.
    static std::string repointLine(const std::string& line, const std::string& from, const std::string& to);
    // Rewrites every "*.desktop" regular file in `folder` that names a path
    // under `from`; the number of files rewritten. Files that cannot be read
    // or replaced stay as they are.
    static int repoint(const std::string& folder, const std::string& from, const std::string& to);
    // repoint, then "update-desktop-database -q folder", whose status is not looked at.
    static void reregister(const std::string& folder, const std::string& from, const std::string& to);
};

}  // namespace qx
