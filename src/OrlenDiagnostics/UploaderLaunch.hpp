#pragma once
// Starts the uploader program detached, from a private copy: a running
// program under the install folder's "libexec" is a running copy of the
// application to the swap helper, and an upload waiting a day for a network
// would hold every update back.
//
// The copy goes into a new folder "orlen-diag-upload.XXXXXX" (0700) of the
// runtime folder, or of the cache folder when the runtime folder is missing
// or mounted noexec. The running uploader claims its folder by holding its
// program shared and removes it as it exits; before each start, sibling
// folders older than a minute whose program nobody holds are swept. The
// program runs in a session of its own (`setsid -f`), or as a transient
// systemd unit (`systemd-run --user --collect`) when this process runs in a
// service unit, whose end would otherwise stop it.
#include <filesystem>
#include <string>
#include <vector>

namespace orlen {

struct UploaderLaunch {
    struct Places {
        std::filesystem::path program;  // the installed uploader
        std::filesystem::path runtimeDir;
        std::filesystem::path cacheDir;
    };
    static constexpr double sweepAfter = 60;

    // False when no copy could be made or the program could not be started.
    static bool start(const Places& places, const std::filesystem::path& journal, const std::string& id);
    // The folder the copies go into.
    static std::filesystem::path copiesFolder(const Places& places);
    // Removes the unclaimed copies' folders in `folder` older than `olderThan`
    // seconds; the paths removed.
    static std::vector<std::filesystem::path> sweep(const std::filesystem::path& folder, double olderThan);
    // Whether this process runs in a systemd service unit (its cgroup's last
    // part ends ".service").
    static bool inServiceUnit();
};

}  // namespace orlen
