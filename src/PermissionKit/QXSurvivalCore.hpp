#pragma once
// The rules by which the permission layer remembers grants across launches:
// which kind of copy is running (and so whether it may write the permission
// record or log decisions), what a starting process may believe about grants
// from before it started, how the held-once set grows and shrinks, how long a
// reading of "not granted" may still be settling after a login or an update,
// and how the decision log is trimmed. Pure: everything judged comes in as
// arguments.
//
// On this system a copy is "installed" when the system, /opt or the user's
// ~/.local holds it as bin/orlen-player; a build tree, a worktree or a copy
// nested inside another prefix's libexec/ or share/ is a build copy; a run
// with a "--" flag is a tool run (the desktop's D-Bus activation flags,
// "--gapplication-…", are not flags of ours).
//
// Beside them, the gates of the two hooks that act only on a test machine (a
// virtual machine running a test instance: the forced readings and the act
// hook). The verdict comes in as a Boolean, read once per process by the
// composition root; "inside the bundle" is inside this copy's install
// prefix, where no hook file is ever honoured.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Json.hpp"

namespace qx {

struct QXSurvivalCore {
    enum class WriterKind { installed, buildCopy, toolRun, other };
    static const char* rawValue(WriterKind kind);
    // Exactly one of the four raw texts; none for any other text.
    static std::optional<WriterKind> writerKind(std::string_view raw);

    struct Prior {
        std::set<std::string> decision;  // the ids to treat as granted before this launch
        std::set<std::string> stored;    // the held-once set to carry forward
        std::string reason;              // the case that applied, in one line
        bool operator==(const Prior&) const = default;
    };

    static constexpr const char* heldOnceKey = "held_once";
    static constexpr double updateSettleSeconds = 60;
    static constexpr double loginSettleSeconds = 180;
    static constexpr double loginWindowSeconds = 600;
    static constexpr std::size_t decisionFileKeepLines = 400;
    // Records and logs larger than this are unreadable.
    static constexpr std::size_t maxReadBytes = 1 << 20;
    // The program's place inside an install prefix.
    static constexpr const char* installedProgram = "/bin/orlen-player";

    // A folder name of a build, staging, archive, temporary or developer tree.
    static bool isBuildCopyComponent(std::string_view component);
    // The kind of copy: `bundlePath` is the program as launched, `resolvedPath`
    // the same with links resolved (none: judge the launched path alone),
    // `arguments` the process's, program first; `homeDir` the user's home.
    static WriterKind writerKind(const std::string& bundlePath, const std::optional<std::string>& resolvedPath,
                                 const std::vector<std::string>& arguments, const std::string& homeDir);
    // Only an installed copy writes the permission record.
    static bool mayWriteRecord(const std::string& bundlePath, const std::optional<std::string>& resolvedPath,
                               const std::vector<std::string>& arguments, const std::string& homeDir);

    // What a starting process may believe, from the record's bytes (none when
    // there is no record), this copy's bundle id and publisher key id (none:
    // unknown; empty: a build without a key), whether an installed copy has
    // launched before, the configured ids and the preference store's copy of
    // the held-once set (none when it was never stored).
    static Prior prior(const std::optional<std::string>& recordData, const std::optional<std::string>& ownBundleID,
                       const std::optional<std::string>& ownTeamID, bool launchedBefore,
                       const std::vector<std::string>& declaredIDs,
                       const std::optional<std::vector<std::string>>& mirror);

    // (stored ∪ readsOnNow) − confirmedLost.
    static std::set<std::string> mergeHeldOnce(const std::set<std::string>& stored,
                                               const std::set<std::string>& readsOnNow,
                                               const std::set<std::string>& confirmedLost);

    // How long a reading of "not granted" may still be settling: `login` while
    // the session (or the machine, whichever is younger) is under
    // `loginWindow` seconds old, else `update`; an unknown login is a fresh one.
    static double settleWindow(std::optional<double> sinceLogin, double uptime, double update = updateSettleSeconds,
                               double login = loginSettleSeconds, double loginWindow = loginWindowSeconds);

    // The decision log's text after appending `line`: blank lines dropped, the
    // newest `keep` lines kept, each ended by a line feed.
    static std::string trimmed(std::string_view existing, std::string_view line, std::size_t keep);

    // Readers of a record's members: the texts of a "held_once" list (none
    // unless it is a list of texts), and the ids whose "capability_probe" is
    // true in a "permissions" list (none unless it is a list of objects).
    static std::optional<std::set<std::string>> heldOnceList(const orlen::json::Value& held);
    static std::optional<std::set<std::string>> readTrue(const orlen::json::Value& permissions);

    // The ids sorted and joined with ",".
    static std::string joined(const std::set<std::string>& ids);

    // ---- test-machine gates ----

    // A forced-reading marker: which window kind ("a" to "d"), the ids it
    // holds off, and when it ends (seconds since 1970; none: for good).
    struct ForcedWindow {
        std::string window;
        std::set<std::string> ids;
        std::optional<double> until;
        bool operator==(const ForcedWindow&) const = default;
    };
    // Hook files larger than this are not read.
    static constexpr std::size_t maxHookFileBytes = 64 * 1024;
    // How far ahead an act request may expire.
    static constexpr double actRequestLifetime = 600;
    // The applications the act hook may act on, unless the setting names others.
    static constexpr const char* defaultActFixture = "com.marivone.permission-fixture";

    // The marker's bytes read as a window: an object with "window" one of
    // "a" to "d" and "ids" a non-empty list of texts; "until" counts only as
    // a number. None for anything else (and for no bytes).
    static std::optional<ForcedWindow> parseForcedWindow(const std::optional<std::string>& data);

    // Whether `path` lies inside `prefix` (the prefix followed by "/"). An
    // empty prefix (a copy outside any install prefix) holds nothing.
    static bool isInside(std::string_view path, std::string_view prefix);

    // The reading to use: `real` unless this is a test machine, a marker is
    // given that lists `id`, the marker lies outside the install prefix and
    // its window has not ended (now before `until`). Then windows "a" and
    // "b" hold the reading off in every process but a fresh copy, unless a
    // claim names another process; "c" and "d" hold it off everywhere. Only
    // ever `real` or false.
    static bool forcedReading(bool real, std::string_view id, bool isFreshCopy, int pid, std::optional<int> claimedPID,
                              double now, const std::optional<ForcedWindow>& marker, bool testMachine,
                              std::string_view markerPath, std::string_view installPrefix);

    // The act gate: the expiry is present, after now and at most 600 s ahead;
    // a test machine; the target among `fixtures`; a nonce that is not empty;
    // the request outside the install prefix.
    static bool actHookAllowed(bool testMachine, std::string_view targetBundleID,
                               const std::optional<std::string>& nonce, std::string_view requestPath,
                               std::string_view installPrefix, std::optional<double> expires, double now,
                               const std::set<std::string>& fixtures);

    // The processes running now, in the order /proc lists them; none when
    // the list cannot be read whole.
    static std::optional<std::vector<int>> livePIDs();
    // The program file process `pid` runs; none when it cannot be read or
    // the file has no name left (" (deleted)").
    static std::optional<std::string> livePath(int pid);
};

}  // namespace qx
