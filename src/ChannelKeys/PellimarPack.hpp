#pragma once
// The command pack this program ships for the launcher Pellimar
// ("share/orlen-player/Pellimar.commands.json"): its rules, and the check of
// the shipped pack with decoys that must be caught.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orlen {

struct PellimarPack {
    // Where the pack lives below the install folder; a list command checks
    // for it before it runs the recorded program.
    static constexpr const char* packPath = "share/orlen-player/Pellimar.commands.json";
    // Fixed install places a list command must not name.
    static const std::vector<std::string>& fixedInstallPaths();
    // "open", "script", "app", "search", "system", "files", "list", "jump".
    static const std::set<std::string>& kinds();

    // The problem lines of a pack file; empty for a good pack.
    static std::vector<std::string> problems(std::string_view bytes);

protected:
    // A missing value, or one of another type, reads as empty.
    static std::string text(const nlohmann::json& object, const char* key);
    static bool isArrayOfObjects(const nlohmann::json& v);
};

}  // namespace orlen
