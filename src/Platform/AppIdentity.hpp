#pragma once
// Who this program is: to the desktop, its application id (the bundle
// identifier, which also names its desktop entry) and the display name that
// entry gives it; to the permission layer, the copy that runs (where it was
// launched from and where that leads, its install folder, the publisher key
// it carries, its version and build, when it started) and the machine it
// runs on.
//
// The composition root reads one with `ofThisProcess` and hands it down; the
// rules that judge a copy take it (or its fields) as given, so tests describe
// any copy they like.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Environment.hpp"

namespace orlen {

struct AppIdentity {
    static constexpr const char* bundleIdentifier = kBundleIdentifier;
    // The desktop entry this program is installed under (its id to GIO and
    // the file name in an "applications" folder).
    static constexpr const char* desktopEntry = "orlen-player.desktop";
    // The folder an install prefix keeps this program's data in.
    static constexpr const char* dataFolder = "share/orlen-player";

    // The executable path as launched: made absolute, links not resolved.
    std::string bundlePath;
    // The program file with every link resolved (realpath of /proc/self/exe);
    // none when it cannot be resolved.
    std::optional<std::string> resolvedPath;
    // The folder above bin/ when it holds share/orlen-player/; empty otherwise.
    std::filesystem::path installPrefix;
    std::string bundleID = bundleIdentifier;
    // The id of the publisher key this build carries for update archives:
    // empty when the build carries none; none when that key is malformed.
    std::optional<std::string> ownTeamID = std::string();
    // Each empty when unknown.
    std::string version;
    std::string build;
    // The process's arguments, program first.
    std::vector<std::string> arguments;
    // The user's home folder ($HOME).
    std::string home;
    // When this process started, in seconds since 1970; none when unknown.
    std::optional<double> launchTime;

    // "version (build)", each missing part written "?".
    std::string versionAndBuild() const;

    struct Build {
        std::string version;
        std::string build;
        std::optional<std::string> teamID = std::string();
    };
    // This process: its arguments, its environment's HOME and PATH, its
    // program file, its start in /proc, and what the build says of itself.
    static AppIdentity ofThisProcess(std::vector<std::string> arguments, const EnvMap& environment, Build build);

    // The path a program was launched through: `argv0` made absolute against
    // `cwd` when it names a folder; else the first entry of `pathVariable`
    // holding an executable of that name (`isExecutable`); else none. Links are
    // not resolved; "." and ".." parts are folded.
    static std::optional<std::string> launchedPath(const std::string& argv0, const std::string& pathVariable,
                                                   const std::string& cwd,
                                                   const std::function<bool(const std::string&)>& isExecutable);
    // The install prefix of a program file at `program`: its folder's parent
    // when the folder is "bin" and the parent holds share/orlen-player/;
    // empty otherwise.
    static std::filesystem::path installPrefixOf(const std::filesystem::path& program);

    // Seconds since boot (the first number of /proc/uptime); none when unreadable.
    static std::optional<double> uptime(const std::filesystem::path& procUptime = "/proc/uptime");
    // When process `pid` started, in seconds since 1970: the boot time of
    // /proc/stat plus the process's start in clock ticks; none when unknown.
    static std::optional<double> processLaunchTime(int pid, const std::filesystem::path& proc = "/proc");

    // The machine's model as its firmware names it (DMI product name); empty
    // when it has none.
    static std::string hardwareModel();
    // Whether the machine is a virtual one: the CPU reports the "hypervisor"
    // flag (a "flags" line of `cpuinfo`), or the firmware's vendor or product
    // is a known hypervisor's. Pure.
    static bool isVirtualMachine(std::string_view cpuinfo, std::string_view vendor, std::string_view product);
    // The same over this machine's /proc/cpuinfo and DMI fields.
    static bool isVirtualMachine();

    // The folders a desktop entry is looked up in, in order: the install
    // prefix's share/ (when given), $XDG_DATA_HOME (or ~/.local/share), then
    // each of $XDG_DATA_DIRS (or /usr/local/share and /usr/share).
    static std::vector<std::filesystem::path> dataFolders(const EnvMap& environment,
                                                          const std::filesystem::path& installPrefix);
    // The untranslated "Name=" of the "[Desktop Entry]" group of the first
    // "applications/<entry>" found in `dataFolders`; none when no entry
    // exists or the first one has no name.
    static std::optional<std::string> desktopEntryName(const std::vector<std::filesystem::path>& dataFolders,
                                                       const std::string& entry = desktopEntry);
    // The same rule over one entry's text.
    static std::optional<std::string> nameInEntry(const std::string& text);
};

}  // namespace orlen
