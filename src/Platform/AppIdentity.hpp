#pragma once
// Who this program is to the desktop: its application id (the bundle
// identifier, which also names its desktop entry) and the display name that
// entry gives it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Environment.hpp"

namespace orlen {

struct AppIdentity {
    static constexpr const char* bundleIdentifier = kBundleIdentifier;

    // The folders a desktop entry is looked up in, in order: the install
    // prefix's share/ (when given), $XDG_DATA_HOME (or ~/.local/share), then
    // each of $XDG_DATA_DIRS (or /usr/local/share and /usr/share).
    static std::vector<std::filesystem::path> dataFolders(const EnvMap& environment,
                                                          const std::filesystem::path& installPrefix);
    // The untranslated "Name=" of the "[Desktop Entry]" group of the first
    // "applications/<id>.desktop" found in `dataFolders`; none when no entry
    // exists or the first one has no name.
    static std::optional<std::string> desktopEntryName(const std::vector<std::filesystem::path>& dataFolders,
                                                       const std::string& id = bundleIdentifier);
    // The same rule over one entry's text.
    static std::optional<std::string> nameInEntry(const std::string& text);
};

}  // namespace orlen
