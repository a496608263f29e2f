#pragma once
// The support folder (databases, JSON stores, small logs) and the library roots.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct AppPaths {
    // The override when there is one, else $XDG_DATA_HOME/Orlen; created on
    // every read when missing (a failure is left to the later writes).
    static std::filesystem::path support();
    // Only when ORLEN_VERIFY_HEADLESS is exactly "1" and ORLEN_SUPPORT_DIR is
    // non-empty.
    static std::optional<std::filesystem::path> supportOverride();
    static std::string databasePath();  // library.sqlite
    static std::string progressPath();  // progress.sqlite
    static std::filesystem::path rootsFile();  // roots.json
    // $XDG_STATE_HOME/Orlen Player/Logs, created on read.
    static std::filesystem::path logFolder();
};

// The library folders the household library indexes.
struct Roots {
    std::vector<std::string> paths;

    // The stored list; the defaults (or, with a support override, an empty list)
    // when there is none or it cannot be used. A file that cannot be read or
    // decoded is set aside as "refused-roots.json" so the next save cannot
    // write away the user's list.
    static Roots load();
    // Writes "roots.json" atomically; answers the failure, which is also logged.
    std::optional<std::string> save() const;
    // The user's videos and music folders that exist, in that order.
    static std::vector<std::string> defaultPaths();

    bool operator==(const Roots&) const = default;
};

}  // namespace orlen
