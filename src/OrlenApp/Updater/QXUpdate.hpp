#pragma once
// The updater's launch-time rules: the launch check that waits for a swap in
// progress and judges whether this copy is stale, what a relaunch carries, the
// installable-location rule and the install lock's paths, and the updater log.
// What a process holds (the launch gate's answer, the relauncher, the install
// lock's hold) lives in objects the process entry makes: LaunchGate,
// Relauncher and InstallHold.
//
// Linux layout: an installation ("bundle") is an install folder holding
// bin/orlen-player and share/orlen-player/bundle.json; the files beside it and
// the lock key follow SwapPaths (src/QXUSwap/), shared with the swap helper.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qx {

class Relauncher;

// How the updater asks the user: the application hands one to the updater's
// service when it makes it (its menu kit's cards). Called on the main loop.
class QXUpdatePrompts {
public:
    virtual ~QXUpdatePrompts() = default;
    virtual void notice(const std::string& title, const std::string& message) = 0;
    // True when the user took `verb`.
    virtual bool confirm(const std::string& title, const std::string& message, const std::string& verb,
                         const std::string& cancel) = 0;
};

struct QXUpdate {
    // ---------------------------------------------------------------- gate
    enum class LaunchDecision { launch, relaunch };
    using Decision = LaunchDecision;
    static const char* rawValue(LaunchDecision decision);

    // What a relaunch opens: the install folder at a path, or whatever
    // installation the desktop resolves for an identifier.
    struct RelaunchTarget {
        enum class Kind { path, bundleID };
        Kind kind = Kind::path;
        std::string value;
        static RelaunchTarget path(std::string p) { return {Kind::path, std::move(p)}; }
        static RelaunchTarget bundleID(std::string id) { return {Kind::bundleID, std::move(id)}; }
        bool operator==(const RelaunchTarget&) const = default;
    };

    struct LaunchCheck {
        double waited = 0;          // seconds spent at the swap gate
        bool reachedLimit = false;  // the wait ended at the limit
        LaunchDecision decision = LaunchDecision::launch;
        std::string note;
        std::optional<RelaunchTarget> target;  // only with relaunch
        std::string reason;                    // the event line's reason word
    };

    // (device, inode) of an executable file; text "dev:ino".
    struct ExecutableID {
        uint64_t device = 0;
        uint64_t inode = 0;
        std::string text() const;
        bool operator==(const ExecutableID&) const = default;
    };

    // What the gate reads of this process, and the relauncher it starts for a
    // stale copy. live() reads the real process; tests hand in their own answers.
    struct GateQueries {
        std::function<std::optional<ExecutableID>()> mappedID;
        std::function<std::optional<std::string>()> mappedPath;
        std::function<std::pair<std::optional<ExecutableID>, int>()> launchPath;
        std::function<bool(const RelaunchTarget&)> startRelauncher;
        std::string mainBundlePath;
        std::optional<std::string> mainID;
        // This process's own identities; a stale copy starts `relauncher`.
        static GateQueries live(Relauncher& relauncher);
    };

    static const std::set<std::string>& launchReasons();

    // True when any argument after the program path is one of `cliFlags`.
    static bool launchGateSkipped(const std::vector<std::string>& arguments, const std::set<std::string>& cliFlags);
    static LaunchCheck launchCheck(const std::string& bundle, double limit, bool mayRelaunch, const std::string& home,
                                   const std::optional<std::string>& compiledID, const GateQueries& queries);
    struct GateWait {
        double waited = 0;
        bool reachedLimit = false;
    };
    static GateWait waitForSwapGate(const std::string& bundle, double limit);
    static std::string swapGatePath(const std::string& bundle);
    // Sleeps the whole time, through interruptions; true once it has.
    static bool pollSleep(double seconds);
    static std::optional<std::string> resolveBundleID(const std::string& bundle,
                                                      const std::optional<std::string>& mappedPath,
                                                      const std::string& mainBundlePath,
                                                      const std::optional<std::string>& mainID,
                                                      const std::optional<std::string>& compiledID);
    // The file this process's program was mapped from (/proc/self/exe).
    static std::optional<ExecutableID> mappedExecutableID();
    static std::optional<std::string> mappedExecutablePath();
    // The path this process was started through (the exec file name, made
    // absolute); the identity of the file now there, or the errno.
    static std::string launchPath();
    static std::pair<std::optional<ExecutableID>, int> launchPathExecutable();
    // The install folder of the launch path: the folder above bin/ (links in
    // the launch path resolved while they still resolve).
    static std::string mainBundlePath();
    // The single install folder (no leading ".", no ".old" previous copy, a
    // real folder) in `folder` whose identity carries `bundleID`.
    static std::optional<std::string> installedCopy(const std::string& folder, const std::string& bundleID);
    static void traceLaunchEvent(const std::string& decision, const std::string& failedQuery,
                                 const std::string& reason);

    // ------------------------------------------------------------ relaunch
    struct LaunchEventInfo {
        std::string eventID;  // "oapp", "odoc", "rapp", "GURL"
        std::optional<std::string> senderBundleID;
        std::optional<std::string> launchedAs;  // "login item", "service item"
        std::vector<std::string> documents;
        std::optional<std::string> url;
        bool operator==(const LaunchEventInfo&) const = default;
    };
    // What the desktop asked of this launch: "activate", "reopen" or "open"
    // with its items (absolute file paths or URIs), and the launch's platform
    // data ("activation-token", "desktop-startup-id", "autostart-id",
    // "dbus-starter").
    struct LaunchRequest {
        std::string kind;
        std::vector<std::string> items;
        std::map<std::string, std::string> platform;
    };
    static std::map<std::string, std::string> platformDataFromEnvironment(const std::map<std::string, std::string>& env);
    // The environment this process was started with (libraries may remove
    // the desktop's startup variables before main runs).
    static const std::map<std::string, std::string>& launchEnvironment();

    static const std::set<std::string>& personSenders();
    // The relauncher's shell text, and the opener that stands in for the
    // desktop's "open" (-g, -n, --env NAME=VALUE, -a FOLDER | -b ID, items).
    static const char* relauncherScript();
    static const char* openScript();
    // Seconds the relauncher waits for this process to end.
    static constexpr const char* kRelaunchLimit = "600";

    static bool relaunchInFront(const std::optional<LaunchEventInfo>& event,
                                const std::map<std::string, std::string>& env);
    static std::optional<LaunchEventInfo> launchEventInfo(const std::optional<LaunchRequest>& request);

    // ---------------------------------------------- location and install lock
    // Whether `bundle` is an installation the updater may gate and replace: an
    // install folder (or the place of one that is gone) directly inside
    // `root`/opt or `home`/.local/opt, its parent's links resolved, never
    // inside another install folder. Hidden and ".old" names never are. `root`
    // stands in for "/" (empty: the real one).
    static bool installsInPlace(const std::string& bundle, const std::string& home, const std::string& root = "");
    static std::string canonicalBundlePath(const std::string& path);
    static std::string installLockPath(const std::string& bundle, const std::string& root);
    // "dev:ino" of the file open as `fd`.
    static std::optional<std::string> fileIDText(int fd);
    static std::optional<std::string> processStartText(int pid);

    // --------------------------------------------------------------- log
    static const std::string& logPath();
    static void trace(const std::string& text);
    static void traceSync(const std::string& text);
    static void appendLogLine(const std::string& line);
    struct Error {
        std::string domain = "QXUpdate";
        int code = 1;
        std::string description;
    };
    static Error err(const std::string& text);
    // Local time as "3:07pm".
    static std::string timeStamp();
    static std::string timeStamp(int hour, int minute);
};

}  // namespace qx
