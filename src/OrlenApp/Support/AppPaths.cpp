/*
 * Works out where the application keeps its files and loads and saves the list of library folders
 * as JSON. The paths are computed anew on each call, and asking for one also tries to create its
 * folder. Loading always answers a usable list, falling back when the stored one is absent or
 * damaged, while saving hands any failure back as text.
 */
#include "Support/AppPaths.hpp"

#include <glib.h>

#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Log.hpp"

namespace orlen {
namespace fs = std::filesystem;

AppPaths::AppPaths(std::optional<fs::path> supportOverride, fs::path dataHome, fs::path stateHome)
    : supportOverride_(std::move(supportOverride)), dataHome_(std::move(dataHome)), stateHome_(std::move(stateHome)) {}

fs::path AppPaths::support() const {
    fs::path folder = supportOverride_.value_or(dataHome_ / "Orlen");
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

std::string AppPaths::databasePath() const { return (support() / "library.sqlite").string(); }
std::string AppPaths::progressPath() const { return (support() / "progress.sqlite").string(); }
fs::path AppPaths::rootsFile() const { return support() / "roots.json"; }

// create_directories() answers true only when it made the folder, so an existing folder keeps the
// permissions it has. Only the last folder of the path is restricted, not parents made along the
// way.
fs::path AppPaths::logFolder() const {
    fs::path folder = stateHome_ / "Orlen Player" / "Logs";
    std::error_code ec;
    // The logs are the user's own: a folder made here is not readable by others.
    if (fs::create_directories(folder, ec)) fs::permissions(folder, fs::perms::owner_all, ec);
    return folder;
}

std::vector<std::string> Roots::defaultPaths() {
    std::vector<std::string> out;
    fs::path home = Environment::home();
    auto special = [&](GUserDirectory which, const char* fallback) -> fs::path {
        // The desktop's own names for these folders (they may be translated);
        // without a user-dirs file GLib answers the home folder itself.
        if (const char* dir = g_get_user_special_dir(which); dir && fs::path(dir) != home) return dir;
        return home / fallback;
    };
    for (auto p : {special(G_USER_DIRECTORY_VIDEOS, "Videos"), special(G_USER_DIRECTORY_MUSIC, "Music")}) {
        std::error_code ec;
        // With the error code, a folder that cannot be examined counts as absent instead of
        // throwing.
        if (fs::exists(p, ec)) out.push_back(p.string());
    }
    return out;
}

Roots Roots::load(const AppPaths& paths) {
    // A support override gives an empty list, so such an instance does not start indexing the
    // user's own folders.
    auto fallback = [&] { return Roots{paths.supportOverride() ? std::vector<std::string>{} : defaultPaths()}; };
    fs::path file = paths.rootsFile();
    // A file that is there but cannot be used is moved out of the way, so the
    // next save writes a fresh one beside it instead of over it.
    auto refuse = [&](const std::string& why) {
        auto moved = AtomicFile::setAside(file);
        Log::line("Roots: " + file.string() + " " + why + "; set aside as " +
                  (moved ? moved->filename().string() : std::string("(could not move it)")) +
                  "; using the default folders");
        return fallback();
    };
    bool missing = false;
    auto bytes = AtomicFile::read(file, &missing);
    // A missing file is the normal first start and falls back silently; any other read failure
    // sets the file aside and is logged.
    if (!bytes) return missing ? fallback() : refuse("cannot be read");
    auto doc = json::parse(*bytes);
    // Each test guards the next one. An empty "paths" array passes and means no folders, not the
    // defaults.
    bool ok = doc && doc->is_object() && doc->contains("paths") && (*doc)["paths"].is_array();
    Roots roots;
    if (ok) {
        for (auto& p : (*doc)["paths"]) {
            // One entry that is not a string condemns the whole list: with "/a" followed by 5, the
            // "/a" already taken is dropped and the fallback is used.
            if (!p.is_string()) {
                ok = false;
                break;
            }
            roots.paths.push_back(p.get<std::string>());
        }
    }
    if (!ok) return refuse("is damaged");
    return roots;
}

std::optional<std::string> Roots::save(const AppPaths& where) const {
    json::Value doc = json::Value::object();
    doc["paths"] = paths;
    std::string bytes;
    // Encoding finishes before the file is touched, so a failure here leaves the stored list as it
    // was.
    try {
        bytes = json::write(doc, {.escapeSlash = true});
    } catch (const std::exception& e) {
        Log::line(std::string("Roots: could not encode the library folders: ") + e.what());
        return std::string(e.what());
    }
    const fs::path file = where.rootsFile();
    if (auto err = AtomicFile::write(file, bytes)) {
        Log::line("Roots: could not save " + file.string() + ": " + *err);
        return err;
    }
    return std::nullopt;
}

}  // namespace orlen
