#pragma once
// The folder the desktop's screenshot tool saves into, first found of: KDE
// Spectacle's "imageSaveLocation" ([ImageSave] in ~/.config/spectaclerc),
// gnome-screenshot's "auto-save-directory" when its schema is installed and
// the value is not empty, the XDG Pictures folder + "/Screenshots" (GNOME
// Shell's), and $HOME/Pictures/Screenshots. Paths and file: URIs are both
// read; a leading "~" is the home folder; the result is standardised (no "."
// or "..", no trailing "/").
#include <filesystem>
#include <string>

#include <gio/gio.h>

namespace orlen {

struct FeedbackScreenshotFolder {
    struct Sources {
        std::filesystem::path home;
        // $XDG_CONFIG_HOME (spectaclerc, user-dirs.dirs).
        std::filesystem::path configHome;
        // Where gnome-screenshot's schema is looked up (none: not installed).
        GSettingsSchemaSource* schemas = nullptr;
    };
    static constexpr const char* gnomeScreenshotSchema = "org.gnome.gnome-screenshot";

    // The user's: $HOME, $XDG_CONFIG_HOME and the installed schemas.
    static Sources user();
    static std::string find(const Sources& sources);
    // `path` (a path or a file: URI) with "~" expanded, standardised.
    static std::string standardised(const std::string& path, const std::filesystem::path& home);
};

}  // namespace orlen
