#pragma once
// The pure rules of handing an update to the swap helper: the helper's private
// folder name, the path the new copy takes, the install and restore command
// lines in the helper's order, and the publication wording of a check.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace qx {

struct HandOver {
    // The install folder's own helper, relative to the folder.
    static constexpr const char* kHelperRelative = "libexec/orlen-player/qxu-swap";
    // Seconds the helper waits for this process to exit.
    static constexpr const char* kWait = "180";

    // The app key as the helper's folder carries it: lower case, only a-z,
    // 0-9 and "-" kept, then "."; empty when nothing is left.
    static std::string folderKey(const std::string& appKey);
    // Whether `name` may name an install folder: not empty, not hidden, not
    // ending ".old".
    static bool isInstallName(const std::string& name);
    // The path the new copy takes: `dest`, or its folder + "/" + the staged
    // folder's name when that differs and is an install-folder name.
    static std::string finalPath(const std::string& dest, const std::string& staged);

    struct Install {
        int pid = 0;
        std::string staged, dest, finalPath, appID, stagedID, team, relaunch, log;
        std::optional<std::string> pidStart;
    };
    static std::vector<std::string> installArguments(const Install& in);

    struct Restore {
        std::string old, dest, id, team, log;
        int pid = 0;
        std::optional<std::string> pidStart;  // passed only with a pid
    };
    static std::vector<std::string> restoreArguments(const Restore& in);

    // ", published " + the time ("h:mma" when it is on the same local day as
    // `now`, else "MMM d, h:mma"; lower-case am/pm), or "" without one.
    static std::string publishedPart(std::optional<double> published, std::time_t now);
};

}  // namespace qx
