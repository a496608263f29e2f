#include "Platform/Environment.hpp"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

extern char** environ;

namespace orlen {
namespace fs = std::filesystem;

EnvMap Environment::current() {
    EnvMap env;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        env.emplace(std::string(static_cast<const char*>(*e), eq), std::string(eq + 1));
    }
    return env;
}

std::optional<std::string> Environment::value(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

fs::path Environment::home() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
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
