#pragma once
// The forced readings of a test machine: a test run drops a marker,
// "permission-test-window.json", beside the permission record to make chosen
// permissions read as off for a while, so the wizard's paths for a grant this
// process cannot see (while a fresh copy can) and for a grant that is off
// everywhere can be driven end to end. The switch stands between every
// permission probe and its callers; it only ever withholds a grant.
//
// Off a test machine a reading is the verdict, a Boolean, and the real reading:
// no file is ever opened. On one, the marker is read at most once every 2 s
// (an absent or void marker is remembered too) and only when it is a regular
// file of this user, not a link, of at most 64 KiB, tested on the descriptor
// it is read from. Windows "a" and "b" hold a reading off in the process that
// claimed the window, which the claim file "permission-test-window.claim"
// names (written atomically, 0600, by the first process that is no fresh copy
// to meet such a window with no valid claim); "c" and "d" hold it off in every
// process. A fresh copy is one started with "--permission-check".
//
// Main loop only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "PermissionKit/QXSurvivalCore.hpp"

namespace orlen {
struct AppIdentity;
class Clock;
}  // namespace orlen

namespace qx {

class QXPermissionState;

class QXForcedWindowSwitch {
public:
    static constexpr const char* markerName = "permission-test-window.json";
    static constexpr const char* claimName = "permission-test-window.claim";
    static constexpr const char* freshCopyFlag = "--permission-check";
    static constexpr double cacheSeconds = 2;

    struct Services {
        // The test-machine verdict, read once per process.
        bool testMachine = false;
        // Where the record lives: the marker and the claim sit beside it.
        const QXPermissionState& state;
        // This copy: its arguments and its install prefix.
        const orlen::AppIdentity& identity;
        orlen::Clock& clock;
        // This process's id.
        int pid = 0;
    };

    explicit QXForcedWindowSwitch(Services services);

    // The reading to use for permission `id` whose probe read `real`.
    bool reading(bool real, std::string_view id);
    bool isTestMachine() const { return s_.testMachine; }
    bool isFreshCopy() const { return freshCopy_; }
    std::filesystem::path markerPath() const;
    std::filesystem::path claimPath() const;

    // The bytes of a hook file when it is a regular file of this user (not a
    // link) of at most 64 KiB, read from the descriptor that was tested; none
    // otherwise.
    static std::optional<std::string> trustedBytes(const std::filesystem::path& path);
    // A claim's text read as a process id: surrounding blanks and line breaks
    // dropped, then an optional sign and decimal digits that fit 32 bits.
    static std::optional<int> parseClaim(std::string_view text);

private:
    const std::optional<QXSurvivalCore::ForcedWindow>& window();

    Services s_;
    bool freshCopy_ = false;
    // The last parse and when it was made (monotonic seconds).
    std::optional<std::pair<std::optional<QXSurvivalCore::ForcedWindow>, double>> cache_;
};

}  // namespace qx
