/*
 * Puts a checked bundle at an install name, or moves a previous one back, and answers done,
 * refused or doubt. Both moves take the identities at their names early, write them into a record,
 * and compare against those same values once before the rename, with the gate held, and once after
 * it. From the record on, an ending that moved nothing goes through a local `standDown`, which
 * takes the record back; an ending that cannot be told apart keeps it for the next run. The
 * SwapRun passed throughout carries the hooks, the rehearsal switches and the held locks the
 * helpers consult. The order record, gate, final scan, stall check, rename must stay, since each
 * step covers the time since the one before.
 */
#include "QXUSwapHelper/SwapMoves.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Process.hpp"
#include "QXUSwapHelper/BesideLocks.hpp"
#include "QXUSwapHelper/Leftovers.hpp"
#include "QXUSwapHelper/RunningCopies.hpp"
#include "QXUSwapHelper/StagingCheck.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

namespace {

// Ceilings in seconds on the caller's own caps: with MoveContext's defaults of 20 and 1800, the
// gate is waited for 2 s and 10 s.
constexpr double kGateBrief = 2;
constexpr double kGateLong = 10;
constexpr auto kRunningPoll = std::chrono::microseconds(300000);
constexpr const char* kNoExchange =
    "this volume has no atomic exchange (ENOTSUP); nothing changed, the installed app stays, and this build installs "
    "by hand";

// An empty identity means the name holds nothing that could be identified, so doubt messages print
// it as "missing".
std::string identityText(const std::optional<FileID>& id) { return id ? id->description() : "missing"; }

std::vector<RunMatch> scanOf(SwapRun& run, const std::string& path) {
    return runningScan(run, path, std::set<std::string>{});
}

// The scan with the swap gate held, and the one more pass a holder of the
// shared installation lock asks for: nothing, or the sentence of the first match.
std::optional<std::string> finalScan(SwapRun& run, const std::string& path, const MoveContext& ctx) {
    auto found = scanOf(run, path);
    // The last argument tells the sentence which pass found the copy: false for the first, true
    // for the extra one.
    if (!found.empty()) return startedLine(found.front(), path, false);
    if (!ctx.sharedHolder) return std::nullopt;
    // This hook runs only between the two passes, so it is not called when no other process shares
    // the installation lock.
    if (run.hooks.afterFinalScan) run.hooks.afterFinalScan();
    found = scanOf(run, path);
    if (!found.empty()) return startedLine(found.front(), path, true);
    return std::nullopt;
}

// A held install lock or swap gate whose file is no longer the one at its path.
std::optional<std::string> lockFileProblem(const SwapRun& run) {
    // Unlike the hint below, this answer stops the move: a lock on a file that has lost its path
    // no longer keeps out a process that opens the path anew.
    if (auto path = SharedLock::replacedLockPath(run.liveLocks))
        return "the lock file " + *path + " no longer names the lock held";
    return std::nullopt;
}

// The shared installation lock replaced since it was taken is a hint only.
void sharedLockHint(const SwapRun& run, Report& report) {
    // Returns nothing, so a replaced shared lock adds a report line but cannot turn a move into a
    // refusal.
    if (auto path = SharedLock::replacedLockPath(run.liveSharedLocks))
        report.say("the shared installation lock at " + *path + " was replaced since it was taken" +
                   SharedLock::kHintEnd);
}

std::string folderGone(const Folder& folder) {
    return "the folder at " + folder.path() + " is no longer the folder checked";
}

// The one rename of a move; under the hook `noExchange` no call is made and
// it reads as failed with ENOTSUP.
struct MoveCall {
    bool ok = false;
    int error = 0;
    std::string returned() const { return ok ? "success" : "errno " + std::to_string(error); }
};

MoveCall moveOnce(const SwapRun& run, const Folder& folder, const std::string& from, const std::string& to,
                  Folder::Move how) {
    // Simulated and real ENOTSUP look the same to the callers, which therefore take the same
    // branch and still read the identities at both names afterwards.
    if (run.hooks.noExchange) return {false, ENOTSUP};
    auto [rc, error] = folder.move(from, to, how);
    return {rc == 0, error};
}

// The record of `dest` removed: 0, or the errno of the failed removal.
int clearRecord(SwapRun& run, const Folder& folder, const std::string& dest) {
    // errno is read straight after the failed call; any call put in between could overwrite it and
    // change the reported cause.
    return clearMarker(run, folder, dest) ? 0 : errno;
}

}  // namespace

double moveClockSeconds() { return static_cast<double>(orlen::Clock::rawMonotonicNanoseconds()) / 1e9; }

namespace {
// The start of the final scan and the stall check both read the time here, so a clock set by the
// hook replaces both ends of the interval and never just one.
double moveNow(const SwapRun& run) { return run.hooks.moveClock ? run.hooks.moveClock() : moveClockSeconds(); }
}  // namespace

// The answer comes from a scan made after the loop, not from the one that ended it, so a copy
// started in between is still reported. With `seconds` at 0 or below the loop is skipped and a
// single scan decides. The wait can run past the deadline by the last sleep and scans.
std::vector<RunMatch> waitWhileRunningScan(SwapRun& run, const std::string& path, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (scanOf(run, path).empty()) break;
        std::this_thread::sleep_for(kRunningPoll);
    }
    return scanOf(run, path);
}

void pausePoint(SwapRun& run, const std::string& name, Report& report) {
    // The hook comes before the rehearsal test, so it is called at every named step whether or not
    // a stop was asked for there.
    if (run.hooks.pause) run.hooks.pause(name);
    const auto& rehearsal = run.rehearsal;
    if (!rehearsal.pauseAt.contains(name) || !rehearsal.pauseDir) return;
    report.say("rehearsal: paused at " + name);
    const std::string base = *rehearsal.pauseDir + "/" + name;
    // The ".paused" file is written before the first look for ".go", so whoever waits for it knows
    // the step has been reached. A ".go" file already present ends the wait at once.
    orlen::AtomicFile::write(base + ".paused", std::to_string(orlen::Process::id()) + "\n");
    const std::string go = base + ".go";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPauseLimitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        // With an error code passed in, a failed lookup does not throw; it reads as not there yet
        // and the loop tries again.
        if (std::filesystem::exists(go, ec)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPausePollMilliseconds));
    }
    // Also reached when the limit runs out: a pause without a go file delays the operation but
    // does not fail it.
    report.say("rehearsal: going on from " + name);
}

std::vector<std::string> twoRenamesMove(SwapRun& run, const Folder& folder, const std::string& incoming,
                                        const std::string& dest, Report& quiet) {
    const std::string old = dest + ".old";
    // The last line of `quiet` serves as the reason. An empty string stands in when there is none,
    // because an empty vector would tell the caller that both renames landed.
    if (!clearOrStop(run, folder, old, quiet)) return {quiet.lines().empty() ? std::string() : quiet.lines().back()};
    const auto& dir = folder.handle();
    using orlen::DirectoryHandle;
    if (const int error = dir.rename(dest, old, DirectoryHandle::Rename::plain))
        return {"the rename of " + folder.at(dest) + " to " + folder.at(old) + " FAILED (" + errnoText(error) + ")"};
    // A cut here leaves `dest` missing, the previous bundle at `dest` + ".old" and the incoming
    // copy still under its own name.
    if (run.rehearsal.cut) {
        quiet.say("rehearsal: cut after the first step of the swap");
        orlen::Process::killNow();
    }
    if (const int error = dir.rename(incoming, dest, DirectoryHandle::Rename::plain)) {
        std::vector<std::string> lines{"the rename of " + folder.at(incoming) + " to " + folder.at(dest) + " FAILED (" +
                                       errnoText(error) + ")"};
        // The old bundle goes back to `dest` when the second rename fails. One line in the answer
        // means this worked; a second line tells where the bundle was left.
        if (dir.rename(old, dest, DirectoryHandle::Rename::plain) != 0)
            lines.push_back("the ROLLBACK FAILED too: the previous bundle is at " + folder.at(old));
        return lines;
    }
    dir.removeTree(old);
    return {};
}

std::optional<std::string> takeMoveGate(SwapRun& run, const Folder& folder, const MoveContext& ctx,
                                        const std::vector<std::string>& defaultNames, HeldLocks& into) {
    // A caller that already holds the gate gets success with `into` untouched, so releasing the
    // gate stays that caller's business.
    if (ctx.gateTaken) return std::nullopt;
    const auto& names = ctx.gate.empty() ? defaultNames : ctx.gate;
    // The smaller cap wins: a caller's `brief` of 1 gives 1 s, while 20 gives 2 s.
    auto wait = BesideLocks::takeBesideLocks(run, folder, names, BesideLock::gate, std::min(ctx.brief, kGateBrief),
                                             std::min(ctx.longCap, kGateLong), into);
    if (wait.kind == LockWait::Kind::taken) return std::nullopt;
    return BesideLocks::gateRefusal(wait, folder.at(names.empty() ? std::string() : names.front()));
}

std::optional<std::string> stalledScan(SwapRun& run, const std::string& path, double since) {
    // `since` was read before the final scan began, so the time of that scan and of any pause
    // after it counts towards the stall.
    const double elapsed = moveNow(run) - since;
    const double bound = run.hooks.stallAfter.value_or(run.stallRescanAfter);
    // A bound met exactly is not a stall. With a bound of 5, an elapsed 5.0 passes without a scan
    // and 5.1 scans again; a long stall alone does not refuse the move, only a match found by that
    // scan does.
    if (!(elapsed > bound)) return std::nullopt;
    auto found = scanOf(run, path);
    if (found.empty()) return std::nullopt;
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.1f", elapsed);
    const RunMatch& match = found.front();
    // A match of kind `list` brings its own full sentence through `line`; the other kinds give
    // only a cause through `why`, so the sentence is built around it.
    if (match.kind == RunMatch::Kind::list)
        return std::string("this run stalled ") + secs + " s from the start of its final scan, and on the scan again " +
               match.line("started from", path);
    return "a process started from " + path + " while this run stalled " + secs + " s from the start of its final scan (" +
           match.why() + ")";
}

// Refusals before the record leave nothing to undo and return a default SwapResult, refused with
// `keepIncoming` false. After the record, each return must either clear it or set `keepIncoming`,
// because the record names the incoming copy and the next run needs that copy to settle it.
SwapResult swapOpDetailed(SwapRun& run, const Folder& folder, const std::string& incoming, const std::string& dest,
                          const BundleInfo& want, const MoveContext& ctx, Report& report) {
    const std::string inPath = folder.at(incoming);
    const std::string destPath = folder.at(dest);
    const std::string recordPath = folder.at(recordFileName(dest));

    const auto inInfo = info(inPath);
    const auto i0 = folder.idOf(incoming);
    // The incoming bundle must equal `want` in full, and its identity must be readable, since `i0`
    // is what later proves that this very folder landed.
    if (folder.kindOf(incoming) != Kind::realFolder || !inInfo || *inInfo != want || !i0) {
        report.say("the incoming copy holds " + describe(inInfo) + ", not " + describe(want) + "; nothing changed");
        return {};
    }

    const Kind destKind = folder.kindOf(dest);
    // Stays empty when `dest` is missing. The later comparison with `d0` then also catches
    // something that has appeared at the name meanwhile.
    const auto d0 = folder.idOf(dest);
    if (destKind == Kind::other) {
        report.say(destPath + " is a link or a file; nothing changed");
        return {};
    }
    const bool exchange = destKind == Kind::realFolder;
    if (exchange) {
        const auto destInfo = info(destPath);
        // Only the identifier is compared, not the whole BundleInfo, because the installed bundle
        // may differ from `want` in everything else. A bundle that cannot be read counts as having
        // no identifier.
        if ((destInfo ? destInfo->id : std::nullopt) != want.id) {
            report.say(destPath + " holds " + describe(destInfo) + ", another app; nothing changed");
            return {};
        }
        // An early scan, so that an app plainly in use is refused before any record is written. It
        // does not replace the final scan, as a copy can start while the gate is awaited.
        if (auto found = scanOf(run, destPath); !found.empty()) {
            report.say(found.front().line("runs from", destPath) + "; nothing changed");
            return {};
        }
    }

    // Holds both identities as they were before the move. If the run is cut off, comparing them
    // with what is at the two names tells whether the exchange took place.
    const Marker marker{exchange ? "swap" : "move", folder.path(), dest, incoming,
                        exchange ? d0 : std::nullopt, i0};
    const auto written = writeMarker(run, folder, dest, marker, &report);
    if (written.kind == RecordWrite::Kind::notWritten) {
        report.say("the exchange could not be recorded first at " + recordPath + "; nothing changed");
        return {};
    }
    // Here a record may remain although nothing moved, so the answer is doubt with `keepIncoming`
    // set, not a plain refusal.
    if (written.kind == RecordWrite::Kind::stuck) {
        report.say(written.text + "; nothing moved, and the incoming copy " + inPath +
                   " is kept so the next run settles the record by identity");
        return {Outcome::doubt, true};
    }

    pausePoint(run, "record", report);

    // From here every ending that moved nothing takes the record back; the
    // gate of the swap's own holder goes when the holder does, on return.
    HeldLocks own(run);
    // The outcome is refused either way; `keepIncoming` becomes true exactly when the record could
    // not be removed.
    auto standDown = [&](const std::string& text) -> SwapResult {
        const int error = clearRecord(run, folder, dest);
        if (error)
            report.say("the record " + recordPath + " could not be removed (errno " + std::to_string(error) +
                       "); the incoming copy " + inPath + " is kept so the next run settles it");
        report.say(text);
        return {Outcome::refused, error != 0};
    };

    if (auto refusal = takeMoveGate(run, folder, ctx, {dest}, ctx.gateHeld ? *ctx.gateHeld : own))
        return standDown(*refusal + "; nothing changed");

    // Runs with the gate held and before the checks below, so those checks see whatever the hook
    // changed.
    if (run.hooks.beforeMove) run.hooks.beforeMove();
    const double scanStart = moveNow(run);

    // The first problem found is the one reported, and the scan runs only when the folder and both
    // identities still hold. A missing `dest` needs no scan, as nothing can run from it.
    std::optional<std::string> problem;
    if (!folder.stillHere())
        problem = folderGone(folder);
    else if (folder.idOf(incoming) != i0)
        problem = "the incoming copy was replaced";
    else if (folder.idOf(dest) != d0)
        problem = "the app at " + destPath + " was replaced";
    else if (exchange)
        problem = finalScan(run, destPath, ctx);
    if (!problem) problem = lockFileProblem(run);
    sharedLockHint(run, report);
    if (problem) return standDown(*problem + " after the checks; nothing changed");

    // This pause lies between the final scan and the stall check, so a long stop here leads to
    // another scan before the rename.
    pausePoint(run, "exchange", report);

    if (exchange)
        if (auto stall = stalledScan(run, destPath, scanStart)) return standDown(*stall + "; nothing changed");

    // An exchange needs both names to exist; `noReplace` fails if `dest` has come into being since
    // the check, so neither form overwrites a bundle.
    const auto call = moveOnce(run, folder, incoming, dest, exchange ? Folder::Move::exchange : Folder::Move::noReplace);
    // Killed after the rename but before the record is cleared, which leaves the next run a landed
    // move with its record still in place.
    if (call.ok && run.rehearsal.cut) {
        report.say("rehearsal: cut after the first step of the swap");
        orlen::Process::killNow();
    }
    if (run.hooks.afterMove) run.hooks.afterMove();

    const auto d1 = folder.idOf(dest);
    const auto i1 = folder.idOf(incoming);
    const auto now = info(destPath);
    // One test covers both forms. For an exchange with `i0` = A and `d0` = B it wants A at `dest`
    // and B at `incoming`; for a move onto a missing name `d0` is empty, so `incoming` must now be
    // empty too. The return code alone is not enough: the bundle must also read as `want`.
    if (call.ok && d1 == i0 && i1 == d0 && now && *now == want) {
        const std::string landed =
            std::string(exchange ? "exchanged in one step" : "moved in one step") + ": " + destPath + " now holds " +
            describe(now);
        if (const int error = clearRecord(run, folder, dest)) {
            report.say(landed + "; its record " + recordPath + " could not be removed (errno " + std::to_string(error) +
                       "), so the previous bundle stays at " + inPath + " until the next run settles the record");
            // The move landed, so the outcome is done, but after an exchange the incoming name
            // holds the previous bundle, which the remaining record still refers to.
            return {Outcome::done, true};
        }
        report.say(landed);
        return {Outcome::done, false};
    }
    // A failed call counts as a refusal only when both names still hold their first identities;
    // then the record describes nothing and can go.
    if (!call.ok && d1 == d0 && i1 == i0)
        return standDown(call.error == ENOTSUP ? std::string(kNoExchange)
                                               : "renameat2 refused (" + errnoText(call.error) + "); nothing changed");
    report.say("the exchange is in doubt (renameat2 returned " + call.returned() + ", then " + dest + " was " +
               identityText(d1) + " holding " + describe(now) + " and " + incoming + " was " + identityText(i1) +
               "); nothing more is changed, and its record " + recordPath +
               ", written before the move, is kept as it was for the next run to settle");
    // Reached by every other mix, such as a reported success with an unexpected identity at
    // `dest`. The record is left alone because it holds the only written account of what was
    // where.
    return {Outcome::doubt, true};
}

Outcome restoreOp(SwapRun& run, const Folder& folder, const std::string& old, const std::string& dest,
                  const std::string& id, const std::optional<std::string>& team, const MoveContext& ctx,
                  Report& report) {
    const std::string oldPath = folder.at(old);
    const std::string destPath = folder.at(dest);
    const std::string recordPath = folder.at(recordFileName(dest));

    // Anything at the name refuses, a link or a plain file included, since a restore fills an
    // empty name and trades nothing.
    if (folder.kindOf(dest) != Kind::missing) {
        report.say(destPath + " is there already; " + oldPath + " left alone");
        return Outcome::refused;
    }
    const auto o0 = folder.idOf(old);
    if (folder.kindOf(old) != Kind::realFolder || !o0) {
        report.say(oldPath + " is gone or is a link; nothing restored");
        return Outcome::refused;
    }
    const auto oldInfo = info(oldPath);
    // A bundle that cannot be read, or one without an identifier, is refused like one carrying a
    // different identifier.
    if (!oldInfo || oldInfo->id != id) {
        report.say(oldPath + " holds " + describe(oldInfo) + ", not " + id + "; nothing restored");
        return Outcome::refused;
    }
    if (auto found = scanOf(run, oldPath); !found.empty()) {
        report.say(found.front().line("runs from", oldPath) + "; nothing restored");
        return Outcome::refused;
    }
    // The last check before the record, so a seal that is refused leaves no trace in the folder.
    if (auto refusal = signatureRefusal(run.seal, oldPath, team)) {
        report.say(*refusal + "; nothing restored");
        return Outcome::refused;
    }

    // The identity slot for `dest` is empty because the name was just found missing; `old` takes
    // the place the incoming copy has in a swap's record.
    const Marker marker{"restore", folder.path(), dest, old, std::nullopt, o0};
    const auto written = writeMarker(run, folder, dest, marker, &report);
    if (written.kind == RecordWrite::Kind::notWritten) {
        report.say("the move could not be recorded first at " + recordPath + "; nothing restored");
        return Outcome::refused;
    }
    if (written.kind == RecordWrite::Kind::stuck) {
        report.say(written.text + "; nothing restored, and " + oldPath + " stays where it is");
        return Outcome::doubt;
    }

    pausePoint(run, "restore-record", report);

    HeldLocks own(run);
    // An ending that moved nothing: the record taken back, or kept in doubt.
    auto standDown = [&](const std::string& text) {
        // Differs from the swap's `standDown`: Outcome has no room for a keep flag, so a record
        // that stays behind is told to the caller as doubt instead of refused.
        if (const int error = clearRecord(run, folder, dest)) {
            report.say(text + "; its record " + recordPath + " could not be removed (errno " + std::to_string(error) +
                       "), so the next run settles it before anything moves");
            return Outcome::doubt;
        }
        report.say(text);
        return Outcome::refused;
    };

    // By default both names are gated, as the move empties one and fills the other.
    if (auto refusal = takeMoveGate(run, folder, ctx, {dest, old}, own)) return standDown(*refusal + "; nothing restored");

    if (run.hooks.beforeMove) run.hooks.beforeMove();
    const double scanStart = moveNow(run);

    // `dest` is tested for being missing, not against an identity, and the scan looks at `old`,
    // the path a running copy would have been started from.
    std::optional<std::string> problem;
    if (!folder.stillHere())
        problem = folderGone(folder);
    else if (folder.idOf(old) != o0)
        problem = oldPath + " was replaced";
    else if (folder.kindOf(dest) != Kind::missing)
        problem = "something appeared at " + destPath;
    else
        problem = finalScan(run, oldPath, ctx);
    if (!problem) problem = lockFileProblem(run);
    sharedLockHint(run, report);
    if (problem) return standDown(*problem + " after the checks; nothing restored");

    pausePoint(run, "restore-move", report);

    // Not conditional as in the swap: a restore has an existing bundle at `old` to scan each time.
    if (auto stall = stalledScan(run, oldPath, scanStart)) return standDown(*stall + "; nothing restored");

    const auto call = moveOnce(run, folder, old, dest, Folder::Move::noReplace);
    if (run.hooks.afterMove) run.hooks.afterMove();

    const auto d1 = folder.idOf(dest);
    const auto o1 = folder.idOf(old);
    // With `o0` = A, success means A at `dest` and nothing at `old`. The bundle details are read
    // only for the message and do not affect the outcome.
    if (call.ok && d1 == o0 && !o1) {
        const std::string restored = "restored " + destPath + " from " + oldPath + ", which a cut-off swap left there (" +
                                     describe(info(destPath)) + ")";
        if (const int error = clearRecord(run, folder, dest))
            report.say(restored + "; its record " + recordPath + " could not be removed (errno " + std::to_string(error) +
                       "), and the next run settles it as landed");
        else
            report.say(restored);
        return Outcome::done;
    }
    // The failed call is confirmed by the names: `dest` still empty and `old` unchanged. Were
    // something now at `dest`, the result would be doubt and the record would stay.
    if (!call.ok && !d1 && o1 == o0)
        return standDown(call.error == ENOTSUP ? "this volume has no exclusive move (ENOTSUP); nothing restored, " +
                                                     oldPath + " stays where it is and goes back by hand"
                                               : "the move refused (" + errnoText(call.error) + "); nothing restored");
    report.say("the restore is in doubt (renameat2 returned " + call.returned() + ", then " + dest + " was " +
               identityText(d1) + " and " + old + " was " + identityText(o1) + "); nothing more is changed, and its record " +
               recordPath + ", written before the move, is kept as it was for the next run to settle");
    return Outcome::doubt;
}

}  // namespace qx
