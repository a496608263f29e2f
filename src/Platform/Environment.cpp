/*
 * Turns the process's variables into maps, lists and single values, and derives the user's folders
 * from them. The sources are the live `environ` array, an array handed in, and the start-up block
 * the kernel keeps. The folder getters share one helper, which falls back to a path under the home
 * folder.
 */
#include "Platform/Environment.hpp"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

extern char** environ;

namespace orlen {
namespace fs = std::filesystem;

EnvMap Environment::current() { return of(environ); }

EnvMap Environment::of(char** entries) {
    EnvMap env;
    for (char** e = entries; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        // The split is at the first '=', so "A=b=c" gives "A" and "b=c". When a name occurs twice,
        // emplace keeps the first.
        env.emplace(std::string(static_cast<const char*>(*e), eq), std::string(eq + 1));
    }
    return env;
}

std::vector<std::string> Environment::entries() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    return out;
}

EnvMap Environment::atLaunch() {
    EnvMap out;
    std::ifstream in("/proc/self/environ", std::ios::binary);
    std::string item;
    // Entries end in a NUL, so a value holding newlines stays whole. An unreadable file leaves the
    // map empty.
    while (std::getline(in, item, '\0')) {
        auto eq = item.find('=');
        if (eq != std::string::npos) out.emplace(item.substr(0, eq), item.substr(eq + 1));
    }
    return out;
}

void Environment::unset(const char* name) { ::unsetenv(name); }

std::optional<std::string> Environment::value(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<fs::path> Environment::accountHome() {
    // getpwuid returns storage that a later call may overwrite, so the folder is copied out at
    // once.
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    return std::nullopt;
}

fs::path Environment::home() {
    // An empty HOME counts as unset.
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    return accountHome().value_or("/");
}

namespace {
fs::path xdg(const char* name, const char* fallback) {
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char* v = std::getenv(name); v && *v == '/') return v;
    return Environment::home() / fallback;
}
}  // namespace

fs::path Environment::configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }
fs::path Environment::dataHome() { return xdg("XDG_DATA_HOME", ".local/share"); }
fs::path Environment::stateHome() { return xdg("XDG_STATE_HOME", ".local/state"); }
fs::path Environment::cacheHome() { return xdg("XDG_CACHE_HOME", ".cache"); }

}  // namespace orlen
