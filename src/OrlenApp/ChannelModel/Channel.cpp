/*
 * Finds and starts the installed web app of a channel, and hashes channels for the standard
 * containers. The search collects the desktop entries of the user's applications folder and
 * compares their names with the channel's; launching repeats that search each time and keeps
 * nothing between calls.
 */
#include "ChannelModel/Channel.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <gio/gdesktopappinfo.h>
#include <glib.h>

#include "Platform/Environment.hpp"

namespace orlen {
namespace fs = std::filesystem;

namespace {
struct KeyFileFree {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};

// Reads the plain `Name`, not a translated one, so the match does not depend on the language. A
// file that does not load and one without a name both give nullopt.
std::optional<std::string> entryName(const fs::path& file) {
    std::unique_ptr<GKeyFile, KeyFileFree> kf(g_key_file_new());
    if (!g_key_file_load_from_file(kf.get(), file.c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
    std::unique_ptr<gchar, GFree> name(
        g_key_file_get_string(kf.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, nullptr));
    if (!name) return std::nullopt;
    return std::string(name.get());
}
}  // namespace

std::optional<fs::path> Channel::safariWebAppURL() const {
    if (!safariWebApp) return std::nullopt;
    std::error_code ec;
    fs::path folder = Environment::dataHome() / "applications";
    std::vector<fs::path> files;
    // With `ec` passed in, a missing folder yields no files instead of an exception, and an error
    // midway ends the scan with the files found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".desktop") files.push_back(it->path());
    // Directory order is unspecified; sorting makes the same file win when two entries share a
    // name.
    std::sort(files.begin(), files.end());
    for (auto& f : files)
        if (entryName(f) == *safariWebApp) return f;
    return std::nullopt;
}

bool Channel::openSafariWebApp() const {
    auto entry = safariWebAppURL();
    if (!entry) return false;
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry->c_str());
    if (!info) return false;
    gboolean ok = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, nullptr);
    g_object_unref(info);
    return ok;
}

}  // namespace orlen

namespace {
template <class T>
void mix(size_t& seed, const T& v) {
    // The shifts make the order count, so swapping the values of two fields gives a different
    // seed.
    seed ^= std::hash<T>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
}  // namespace

// Mixes the fields that equality compares. Adding anything equality ignores would let equal
// channels hash differently and break lookups.
size_t std::hash<orlen::Channel>::operator()(const orlen::Channel& c) const noexcept {
    size_t seed = 0;
    mix(seed, c.id);
    mix(seed, c.name);
    mix(seed, c.startURL);
    mix(seed, c.brandHex);
    mix(seed, c.fullscreenNeedsHelp);
    mix(seed, c.safariWebApp);
    mix(seed, c.note);
    mix(seed, c.appStoreID);
    mix(seed, c.injectedCSS);
    mix(seed, c.blocksAdsByDefault);
    mix(seed, c.isCustom);
    mix(seed, c.parentID);
    mix(seed, c.hiddenByDefault);
    mix(seed, c.category);
    mix(seed, c.brandIconURL);
    return seed;
}
