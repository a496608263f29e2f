/*
 * Loads a desktop entry through GIO and launches it with no files and no launch context; a failure
 * in either step becomes false plus a text for the caller.
 */
#include "Platform/DesktopLaunch.hpp"

#include <gio/gdesktopappinfo.h>

#include <memory>

namespace orlen {

bool DesktopLaunch::launch(const std::filesystem::path& entryFile, std::string* failure) {
    std::unique_ptr<GDesktopAppInfo, decltype(&g_object_unref)> info(
        g_desktop_app_info_new_from_filename(entryFile.c_str()), &g_object_unref);
    if (!info) {
        if (failure) *failure = "not a desktop entry: " + entryFile.string();
        return false;
    }
    GError* error = nullptr;
    const bool ok = g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &error);
    if (!ok && failure) *failure = error ? error->message : "could not start";
    // `failure` already holds its own copy of the message.
    g_clear_error(&error);
    return ok;
}

}  // namespace orlen
