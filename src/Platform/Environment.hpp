#pragma once
// The process environment as a map, and the user's folders (XDG base
// directories).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

using EnvMap = std::map<std::string, std::string>;

struct Environment {
    // The environment now. Read by the process entry (Launch, SystemEntry and
    // the application's entry) and handed down; nothing below reads it.
    static EnvMap current();
    // The "NAME=VALUE" entries a program's main() was given (its third
    // argument), as a map.
    static EnvMap of(char** entries);
    // The current environment as "NAME=VALUE" entries, in the process's order.
    static std::vector<std::string> entries();
    static std::optional<std::string> value(const char* name);
    static void unset(const char* name);
    // The environment this process was started with (/proc/self/environ),
    // whatever was set or removed since (libraries may remove the desktop's
    // startup variables before main runs).
    static EnvMap atLaunch();

    static std::filesystem::path home();
    // The home folder of this user's account entry, whatever $HOME says; nullopt
    // when the account has none.
    static std::optional<std::filesystem::path> accountHome();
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
