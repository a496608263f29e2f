#pragma once
// The process environment as a map, and the user's folders (XDG base
// directories).
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orlen {

using EnvMap = std::map<std::string, std::string>;

struct Environment {
    static EnvMap current();
    static std::optional<std::string> value(const char* name);

    static std::filesystem::path home();
    static std::filesystem::path configHome();  // $XDG_CONFIG_HOME or ~/.config
    static std::filesystem::path dataHome();    // $XDG_DATA_HOME or ~/.local/share
    static std::filesystem::path stateHome();   // $XDG_STATE_HOME or ~/.local/state
    static std::filesystem::path cacheHome();   // $XDG_CACHE_HOME or ~/.cache
};

// A variable of an environment map, or nullopt when it is not set.
inline std::optional<std::string> lookup(const EnvMap& environment, const char* name) {
    auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
}

// The bundle identifier this build was made for.
inline constexpr const char* kBundleIdentifier = "com.marivone.orlen";

}  // namespace orlen
