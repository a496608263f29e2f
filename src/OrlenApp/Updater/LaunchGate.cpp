// The launch gate: waits while a swap holds the gate beside the installation,
// then compares the program this process runs with the one now at its launch
// path, and sends a stale copy through a relauncher.
#include <cerrno>
#include "Core/CompilerAlarms.hpp"
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Platform/Clock.hpp"
#include "Platform/Environment.hpp"
#include "Platform/FileLock.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/Process.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "Updater/LaunchGate.hpp"

namespace qx {

namespace {

// Works on the text alone: "/opt/app" gives "/opt", "/app" gives "/" and "app" gives ".". A
// trailing slash counts as a separator, so "/opt/app/" gives "/opt/app".
std::string dirName(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The raw monotonic clock (it never counts suspend, like the uptime clock).
uint64_t rawNanos() { return orlen::Clock::rawMonotonicNanoseconds(); }

// A zero device or inode counts as unknown, so two readings without real numbers can never pass
// for the same file.
std::optional<QXUpdate::ExecutableID> identityOf(const std::optional<orlen::FileStatus>& st) {
    if (!st || st->device == 0 || st->inode == 0) return std::nullopt;
    return QXUpdate::ExecutableID{st->device, st->inode};
}

std::string wholeSeconds(double limit) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", limit);
    return buf;
}

std::optional<std::string> identifierOf(const std::string& bundle) {
    auto id = BundleIdentity::read(bundle);
    if (!id) return std::nullopt;
    return id->identifier;
}

}  // namespace

const char* QXUpdate::rawValue(LaunchDecision decision) {
    return decision == LaunchDecision::relaunch ? "relaunch" : "launch";
}

std::string QXUpdate::ExecutableID::text() const { return SwapPaths::fileIDText(device, inode); }

// traceLaunchEvent logs a reason outside this set as "other", so a new reason given to finish in
// launchCheck has to be added here as well.
const std::set<std::string>& QXUpdate::launchReasons() {
    static const std::set<std::string> reasons = {"not-in-place",      "same",         "marked",
                                                  "test-instance",     "relauncher-failed", "query-failed",
                                                  "id-unknown",        "differs",      "moved"};
    return reasons;
}

// ------------------------------------------------------------ identities

std::optional<QXUpdate::ExecutableID> QXUpdate::mappedExecutableID() {
    return identityOf(orlen::Process::executableStatus());
}

std::optional<std::string> QXUpdate::mappedExecutablePath() {
    auto path = orlen::Process::executablePath();
    if (!path) return std::nullopt;
    // A program file that was replaced or removed reads back with this suffix.
    const std::string deleted = " (deleted)";
    // The suffix is cut only when the running file has no links left. A program whose file name
    // really ends in " (deleted)" still has a link and keeps its full name.
    if (endsWith(*path, deleted))
        if (auto st = orlen::Process::executableStatus(); st && st->links == 0) path->resize(path->size() - deleted.size());
    return path;
}

// Worked out once and kept, so a later change of folder does not alter the answer. An empty string
// means the path is unknown.
std::string QXUpdate::launchPath() {
    static const std::string path = [] {
        std::string p = orlen::Process::launchName();
        if (p.empty()) return std::string();
        if (p.front() != '/') {
            // Relative to the folder the process was started in; nothing has
            // changed folder yet when the gate first asks.
            std::error_code ec;
            auto cwd = std::filesystem::current_path(ec);
            if (ec) return std::string();
            p = cwd.string() + "/" + p;
        }
        // Only the text is tidied: "/opt/app/bin/../bin/x" becomes "/opt/app/bin/x". Symbolic
        // links stay unresolved, so the path still names the place the process was launched from,
        // whatever lies there now.
        return std::filesystem::path(p).lexically_normal().string();
    }();
    return path;
}

// The path is fixed but the file is looked up on each call, so after a swap this gives the new
// program's identity. The second value is the errno of a failed lookup, EINVAL when there is no
// launch path. An identity can be missing with error 0, when the file reports a zero device or
// inode.
std::pair<std::optional<QXUpdate::ExecutableID>, int> QXUpdate::launchPathExecutable() {
    std::string path = launchPath();
    if (path.empty()) return {std::nullopt, EINVAL};
    int error = 0;
    auto st = orlen::FileStatus::of(path, &error);
    if (!st) return {std::nullopt, error};
    return {identityOf(st), 0};
}

std::string QXUpdate::mainBundlePath() {
    static const std::string bundle = [] {
        std::string path = launchPath();
        if (path.empty()) path = mappedExecutablePath().value_or("");
        if (path.empty()) return std::string();
        std::error_code ec;
        if (auto real = std::filesystem::canonical(path, ec); !ec) path = real.string();
        // Drops the program's name and its folder: "/opt/app/bin/x" gives "/opt/app". If links
        // could not be resolved, the same cut is made on the path as written.
        return dirName(dirName(path));
    }();
    return bundle;
}

// The relauncher is captured by reference and must outlive the returned queries. The main bundle's
// path and identifier are read here, at once; the other queries run when called, which lets
// launchCheck ask for the identities after its wait.
QXUpdate::GateQueries QXUpdate::GateQueries::live(Relauncher& relauncher) {
    GateQueries q;
    q.mappedID = [] { return mappedExecutableID(); };
    q.mappedPath = [] { return mappedExecutablePath(); };
    q.launchPath = [] { return launchPathExecutable(); };
    q.startRelauncher = [&relauncher](const RelaunchTarget& t) { return relauncher.start(t); };
    q.mainBundlePath = QXUpdate::mainBundlePath();
    q.mainID = identifierOf(q.mainBundlePath);
    return q;
}

// Tries the sources from the nearest to the installation to the most general: the identifier in
// the bundle itself, the one in the folder of the running program, the main bundle's identifier if
// this is the main bundle, then the compiled one. The second helps when the bundle path is already
// empty but the running copy's folder still exists elsewhere. Empty identifiers from the last two
// sources count as none.
std::optional<std::string> QXUpdate::resolveBundleID(const std::string& bundle,
                                                     const std::optional<std::string>& mappedPath,
                                                     const std::string& mainBundlePath,
                                                     const std::optional<std::string>& mainID,
                                                     const std::optional<std::string>& compiledID) {
    if (auto id = identifierOf(bundle)) return id;
    if (mappedPath && !mappedPath->empty()) {
        // <folder>/bin/orlen-player: drop the program's name and "bin".
        // g++ 12 misreads the standard library's inlined string copy in this
        // concatenation as writing past its buffer (a known false alarm of its
        // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
        if (endsWith(*mappedPath, std::string("/") + BundleIdentity::kExecutable))
ORLEN_STRING_COPY_ALARMS_ON
            if (auto id = identifierOf(dirName(dirName(*mappedPath)))) return id;
    }
    if (bundle == mainBundlePath && mainID && !mainID->empty()) return mainID;
    if (compiledID && !compiledID->empty()) return compiledID;
    return std::nullopt;
}

// Answers a copy only when exactly one installation directly in the folder has this identifier.
// With two matches there is no telling which one is meant, so the answer is nullopt, the same as
// for none.
std::optional<std::string> QXUpdate::installedCopy(const std::string& folder, const std::string& bundleID) {
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec) return std::nullopt;
    std::optional<std::string> found;
    int count = 0;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
        std::string name = entries->path().filename().string();
        // Hidden folders and ".old" copies are passed over, by the same naming rule as in
        // installsInPlace, so a staged or previous copy is never picked.
        if (name.empty() || name.front() == '.' || endsWith(name, ".old")) continue;
        std::string path = (folder == "/" ? "" : folder) + "/" + name;
        auto st = orlen::FileStatus::ofEntry(path);
        if (!st || !st->isFolder() || !BundleIdentity::isInstallFolder(path)) continue;
        auto id = identifierOf(path);
        if (!id || *id != bundleID) continue;
        ++count;
        found = path;
    }
    if (count != 1) return std::nullopt;
    return found;
}

// ------------------------------------------------------------- swap gate

std::string QXUpdate::swapGatePath(const std::string& bundle) {
    return SwapPaths::markerPath(bundle, SwapPaths::kGateSuffix);
}

bool QXUpdate::pollSleep(double seconds) {
    // Written as a negation so that NaN, like zero and negative values, returns without sleeping.
    if (!(seconds > 0)) return true;
    // The whole time, through interruptions.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return true;
}

// Finds out whether an install holds the gate by trying a shared lock and letting go of it at
// once; the launch never keeps the gate. A gate that cannot be opened or is not a regular file
// means no wait. The result is the seconds waited and whether the limit was reached.
QXUpdate::GateWait QXUpdate::waitForSwapGate(const std::string& bundle, double limit) {
    std::string gate = swapGatePath(bundle);
    auto file = orlen::FileLock::open(gate, {.followLinks = false});
    if (!file) return {};
    if (auto st = file->status(); !st || !st->isRegular()) return {};
    using Kind = orlen::FileLock::Kind;

    // NaN and negative limits become 0. The gate is then tried once, and if it is held the wait
    // ends right away with the limit reached.
    if (!(limit > 0)) limit = 0;
    limit = std::min(limit, 86400.0);  // keeps the nanosecond count in range
    const uint64_t limitNanos = static_cast<uint64_t>(limit * 1e9);
    // A second bound, independent of the clock: a limit of 2.5 s allows 25 sleeps of 0.1 s, and a
    // limit of 0.05 s allows one. The loop therefore ends even if the clock stands still.
    const long maxPolls = std::max(1L, static_cast<long>(std::ceil(limit / 0.1)));

    int lastErrno = file->tryLock(Kind::shared);
    if (lastErrno == 0) {
        file->unlock();
        return {};
    }
    const uint64_t start = rawNanos();
    uint64_t last = start, elapsed = 0, elapsedAtSleep = 0;
    long polls = 0;
    bool announced = false;
    // The larger of the time measured before the last sleep and the sleeps made.
    auto waitedNow = [&] {
        // With 0.25 s measured before the third sleep and three sleeps made, this gives 0.3 s.
        return std::max(static_cast<double>(elapsedAtSleep) / 1e9, static_cast<double>(polls) * 0.1);
    };
    for (;;) {
        if (lastErrno == EWOULDBLOCK) {
            if (!announced) {
                trace("an install holds " + gate + "; this launch waits for it, at most " + wholeSeconds(limit) + " s");
                announced = true;
            }
        } else if (lastErrno != EINTR) {
            // Any error but "held" or "interrupted" says nothing about an install, so the wait
            // ends and the launch goes on, without being reported as a reached limit. EINTR falls
            // through and is tried again after the next sleep.
            return {waitedNow(), false};
        }
        uint64_t now = rawNanos();
        if (now > last) elapsed += now - last;  // the clock only ever moves forward here
        last = std::max(last, now);
        // Checked after a failed try and before the next sleep, so each sleep is followed by one
        // more try and a gate freed during the last sleep is still noticed.
        if (elapsed >= limitNanos || polls >= maxPolls) {
            double waited = waitedNow();
            trace("the wait for " + gate + " reached its limit of " + wholeSeconds(limit) + " s; the launch goes on");
            return {waited, true};
        }
        elapsedAtSleep = elapsed;
        if (pollSleep(0.1)) ++polls;
        lastErrno = file->tryLock(Kind::shared);
        if (lastErrno == 0) {
            file->unlock();
            double waited = waitedNow();
            if (announced) {
                char secs[32];
                std::snprintf(secs, sizeof secs, "%.1f", waited);
                trace("the install let go of " + gate + " after " + secs + " s");
            }
            return {waited, false};
        }
    }
}

// ------------------------------------------------------------ the check

void QXUpdate::traceLaunchEvent(const std::string& decision, const std::string& failedQuery,
                                const std::string& reason) {
    std::string word = launchReasons().count(reason) ? reason : "other";
    traceSync("launch-check event: decision=" + decision + " failed-query=" + failedQuery + " reason=" + word);
}

// Decides whether this copy may go on launching or must give way to the one now installed. Each
// way out passes through finish, which logs one event. Only a relauncher that has started sets the
// decision to relaunch; unreadable identities, an unknown identifier or a failed relauncher let
// the launch go on. The order of the steps matters: the identifier is resolved before the wait and
// the identities are compared after it.
QXUpdate::LaunchCheck QXUpdate::launchCheck(const std::string& bundle, double limit, bool mayRelaunch,
                                            const std::string& home, const std::optional<std::string>& compiledID,
                                            const GateQueries& queries) {
    // 1. The relaunch marker counts whenever present; nothing started from
    //    here inherits it.
    const bool marked = orlen::Environment::value(LaunchGate::relaunchMark).has_value();
    // Removed before the first early return, so it is gone from the environment on every way out.
    orlen::Environment::unset(LaunchGate::relaunchMark);

    LaunchCheck result;
    // Returns a copy of result, so the note, decision and target have to be set before this is
    // called.
    auto finish = [&](const std::string& decision, const std::string& failed, const std::string& reason) {
        result.reason = reason;
        traceLaunchEvent(decision, failed, reason);
        return result;
    };

    // 2. Copies outside an installable location are never gated or relaunched.
    if (!installsInPlace(bundle, home)) {
        result.note = "not an installation in place";
        return finish("launch", "none", "not-in-place");
    }

    // 3. The installation's identifier.
    auto mappedPath = queries.mappedPath();
    std::optional<std::string> mainID = bundle == queries.mainBundlePath ? queries.mainID : std::nullopt;
    // Resolved before the wait, because the folder may be moved while this launch waits and the
    // "moved" case below cannot do without the identifier.
    auto bundleID = resolveBundleID(bundle, mappedPath, queries.mainBundlePath, mainID, compiledID);

    // 4. The swap gate.
    auto wait = waitForSwapGate(bundle, limit);
    result.waited = wait.waited;
    result.reachedLimit = wait.reachedLimit;

    // 5. The two identities.
    auto mapped = queries.mappedID();
    auto [atLaunch, launchErrno] = queries.launchPath();
    std::string mappedText = mapped ? mapped->text() : "unknown";
    std::string where = mappedPath.value_or("?");

    std::string stale, note;
    std::optional<RelaunchTarget> target;
    // For example, a copy running inode 120 finds inode 340 on the same device at its launch path
    // after a swap: the two differ and the copy is stale. Equal numbers mean nothing was replaced.
    if (mapped && atLaunch && *mapped == *atLaunch) {
        return finish("launch", "none", "same");
    } else if (mapped && atLaunch) {
        stale = "differs";
        note = "the executable this copy runs (" + mappedText + ", " + where +
               ") is no longer the one at its launch path (" + atLaunch->text() + ")";
        target = RelaunchTarget::path(bundle);
    } else if (mapped && !atLaunch && launchErrno == ENOENT) {
        // Only ENOENT counts as moved. Another error, such as a denied access, does not show that
        // the file is gone and ends in the last branch.
        if (!bundleID) {
            result.note = "the bundle this copy was launched from is gone from its launch path and its id is "
                          "unknown; launching normally";
            trace(result.note);
            return finish("unknown", "bundle-id", "id-unknown");
        }
        stale = "moved";
        // Looks beside the old place first: if "/opt/app" was renamed to "/opt/app2", the search
        // in "/opt" finds it and the target is that path. With no match or several, the target is
        // the identifier alone.
        std::string folder = dirName(canonicalBundlePath(bundle));
        if (auto copy = installedCopy(folder, *bundleID)) target = RelaunchTarget::path(*copy);
        else target = RelaunchTarget::bundleID(*bundleID);
        note = "the bundle this copy runs (" + mappedText + ", " + where +
               ") is no longer at its launch path (moved, bundle id " + *bundleID + ")";
    } else {
        // Reached when either identity is unknown for a reason other than a missing file. The word
        // names the side that failed, and a launch path without usable numbers counts as failed
        // even when its error is 0.
        std::string failed = !mapped && !atLaunch ? "both" : (!mapped ? "mapped" : "launch-path");
        result.note = "the launch check could not read the executable's identity (mapped " + mappedText +
                      ", at the launch path " + (atLaunch ? atLaunch->text() : std::string("unknown")) +
                      "); launching normally";
        trace(result.note);
        return finish("unknown", failed, "query-failed");
    }

    // 6. A stale copy.
    if (marked) {
        // A copy that was itself started by a relaunch and is still stale goes on launching;
        // relaunching it again could repeat without end. This is tested before mayRelaunch, so
        // "marked" is the reason logged when both apply.
        trace(note + ", after a relaunch; launching normally");
        result.note = "marked";
        return finish("launch", "none", "marked");
    }
    if (!mayRelaunch) {
        trace(note + "; a test instance launches normally");
        result.note = "test instance";
        return finish("launch", "none", "test-instance");
    }
    // The target is always set here: both stale branches above fill it, and the other branches
    // have returned.
    if (queries.startRelauncher(*target)) {
        trace(note);
        result.decision = LaunchDecision::relaunch;
        result.note = "relauncher waiting";
        result.target = target;
        return finish("relaunch", "none", stale);
    }
    trace(note + "; the relauncher could not start, so this copy launches normally");
    result.note = "relauncher failed";
    return finish("launch", "none", "relauncher-failed");
}

// ------------------------------------------------------------- the gate

QXUpdate::LaunchCheck LaunchGate::check(const std::string& bundle, double limit, bool mayRelaunch,
                                        const std::string& home, const std::optional<std::string>& compiledID) {
    // The live queries refer to this object's relauncher_ and are a temporary that lasts only for
    // this call.
    auto check = QXUpdate::launchCheck(bundle, limit, mayRelaunch, home, compiledID,
                                       QXUpdate::GateQueries::live(relauncher_));
    // The latest answer is kept whatever it is, while pending_ is written only for a relaunch. A
    // later check that ends in a normal launch leaves an earlier pending relaunch in place.
    answer_ = check;
    if (check.decision == QXUpdate::LaunchDecision::relaunch) pending_ = check;
    return check;
}

std::optional<QXUpdate::LaunchCheck> LaunchGate::takePendingRelaunch() {
    // Taking it empties pending_, so one relaunch is handed out once and a second call gets
    // nullopt until another check asks for a relaunch.
    return std::exchange(pending_, std::nullopt);
}

}  // namespace qx
