#pragma once
// The running copies of a desktop application, found as the desktop launches
// them: GIO marks every program it starts from a desktop entry with
// GIO_LAUNCHED_DESKTOP_FILE, the entry's path, so a process of this user
// whose environment names ".../<id>.desktop" is a copy of application <id>.
// Each copy carries its start (the kernel's start time in clock ticks, which
// tells a process from a later one given the same id) and, for ending them,
// every signal goes through a pidfd opened on a process whose start still
// matches: a raw id signalled seconds later may by then name another process.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

class RunningApps {
public:
    struct App {
        int pid = 0;
        unsigned long long startTicks = 0;  // field 22 of /proc/<pid>/stat
        double launchTime = 0;              // seconds since 1970
    };

    // How ending a list went.
    enum class Ending {
        nothing,  // none of them was (still) running: nothing was sent
        polite,   // all ended within the grace time after SIGTERM
        forced,   // some outlived it; all ended within a second grace time after SIGKILL
        failed,   // some were still running after the second grace time
    };

    // Counts the processes of the account `uid` (the caller's own user).
    explicit RunningApps(unsigned uid) : uid_(uid) {}

    // The copies of application `desktopID` that run now, in /proc's order.
    std::vector<App> list(const std::string& desktopID) const;

    // Ends `targets`: each one whose start still matches gets SIGTERM; the
    // wait for their ends lasts at most `grace` seconds; the ones still
    // running then get SIGKILL and a second wait of `grace`. Blocks.
    Ending end(const std::vector<App>& targets, double grace) const;

    // Pure rules of the listing.
    // A NUL-separated environment (as /proc/<pid>/environ holds it) whose
    // GIO_LAUNCHED_DESKTOP_FILE ends in "/<desktopID>.desktop".
    static bool launchedFrom(std::string_view environment, std::string_view desktopID);
    // The start time (field 22) of a stat record; none when malformed.
    static std::optional<unsigned long long> startTicks(std::string_view statRecord);
    // The boot time of `proc`/stat ("btime"), in seconds since 1970.
    static std::optional<long long> bootTime(const std::filesystem::path& proc = "/proc");

private:
    unsigned uid_;
};

}  // namespace orlen
