/*
 * Works out where screenshots are saved by reading three desktop settings in turn, with a fixed
 * folder under home as the last resort. Each reader gives nothing for a missing or empty setting,
 * which sends find on to the next one. The chosen value passes through standardised, and whether
 * the folder exists is not checked here.
 */
#include "Feedback/FeedbackScreenshotFolder.hpp"

#include <fstream>
#include <optional>

#include <glib.h>

#include "Platform/GObjectOwner.hpp"

namespace orlen {

namespace {

// A file that is missing or cannot be parsed, an absent key and an empty value all give nothing.
// GLib hands over an allocated string, so it is copied into the result and then freed.
std::optional<std::string> spectacle(const FeedbackScreenshotFolder::Sources& sources) {
    GKeyFile* file = g_key_file_new();
    std::optional<std::string> out;
    const std::string path = (sources.configHome / "spectaclerc").string();
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        if (gchar* value = g_key_file_get_string(file, "ImageSave", "imageSaveLocation", nullptr)) {
            if (*value) out = value;
            g_free(value);
        }
    }
    g_key_file_free(file);
    return out;
}

std::optional<std::string> gnomeScreenshot(const FeedbackScreenshotFolder::Sources& sources) {
    if (!sources.schemas) return std::nullopt;
    // GLib ends the program when settings are read through a key their schema lacks, so the schema
    // and then the key are looked up first. TRUE searches the parent sources too.
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(sources.schemas, FeedbackScreenshotFolder::gnomeScreenshotSchema, TRUE);
    if (!schema) return std::nullopt;
    std::optional<std::string> out;
    if (g_settings_schema_has_key(schema, "auto-save-directory")) {
        GObjectOwner<GSettings> settings(g_settings_new_full(schema, nullptr, nullptr));
        if (gchar* value = g_settings_get_string(settings.get(), "auto-save-directory")) {
            if (*value) out = value;
            g_free(value);
        }
    }
    g_settings_schema_unref(schema);
    return out;
}

// XDG_PICTURES_DIR of user-dirs.dirs ("$HOME/…" or an absolute path).
std::optional<std::string> pictures(const FeedbackScreenshotFolder::Sources& sources) {
    std::ifstream in(sources.configHome / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    // The first line with the key decides, even if its value is unusable.
    // XDG_PICTURES_DIR="$HOME/Pics" loses its quotes, then the 5 characters of $HOME, and with
    // home /home/u gives /home/u/Pics.
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) return sources.home.string() + value.substr(5);
        if (!value.empty() && value.front() == '/') return value;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

FeedbackScreenshotFolder::Sources FeedbackScreenshotFolder::user() {
    return {g_get_home_dir(), g_get_user_config_dir(), g_settings_schema_source_get_default()};
}

// Works on the text alone: links are not resolved and the path need not exist. With home /home/u,
// "~/Shots/./" becomes /home/u/Shots.
std::string FeedbackScreenshotFolder::standardised(const std::string& path, const std::filesystem::path& home) {
    std::string local = path;
    if (local.rfind("file:", 0) == 0) {
        gchar* name = g_filename_from_uri(local.c_str(), nullptr, nullptr);
        // A URI that has no local path is given back unchanged.
        if (!name) return local;
        local = name;
        g_free(name);
    }
    if (local == "~" || local.rfind("~/", 0) == 0) local = home.string() + local.substr(1);
    // Normalising keeps a trailing slash, so it is stripped afterwards; the size test leaves "/"
    // itself whole.
    std::string out = std::filesystem::path(local).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string FeedbackScreenshotFolder::find(const Sources& sources) {
    if (auto value = spectacle(sources)) return standardised(*value, sources.home);
    if (auto value = gnomeScreenshot(sources)) return standardised(*value, sources.home);
    if (auto value = pictures(sources)) return standardised(*value + "/Screenshots", sources.home);
    return standardised((sources.home / "Pictures/Screenshots").string(), sources.home);
}

}  // namespace orlen
