/*
 * Takes a restore through a fixed order: check that both paths share a parent, wait for the given
 * process to end, lock both names, settle the record of an earlier move, then pass the move itself
 * to restoreOp. Each early return first puts a line in the report. Both lock holders are kept
 * until restoreOp has answered, so its move runs under them.
 */
#include "QXUSwapHelper/RestoreCommand.hpp"

#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/BesideLocks.hpp"
#include "QXUSwapHelper/Folder.hpp"
#include "QXUSwapHelper/Leftovers.hpp"
#include "QXUSwapHelper/RunningCopies.hpp"
#include "QXUSwapHelper/SharedLock.hpp"
#include "QXUSwapHelper/SwapMoves.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

Outcome restoreCommand(SwapRun& run, const RestoreRequest& request, Report& report) {
    const std::string old = canonicalBundlePath(request.old);
    const std::string dest = canonicalBundlePath(request.dest);
    const std::string parent = SwapPaths::parentOf(dest);
    // The later steps address both copies by name inside one opened folder, so /a/S3.old beside
    // /a/S3 passes here while /b/S3.old is refused.
    if (SwapPaths::parentOf(old) != parent) {
        report.say(old + " is not beside " + dest + "; nothing restored");
        return Outcome::refused;
    }
    if (!waitGone(run, request.pid, request.pidStart, request.wait)) {
        report.say("pid " + std::to_string(request.pid) + " is still running; " + old + " left for its next launch");
        return Outcome::timedOut;
    }
    auto folder = Folder::open(parent, SwapPaths::parentOf(request.dest));
    if (!folder) {
        report.say("cannot open " + parent + "; nothing restored");
        return Outcome::refused;
    }
    const std::string oldName = SwapPaths::lastPart(old);
    const std::string destName = SwapPaths::lastPart(dest);

    HeldLocks installLocks(run);
    const auto taken = BesideLocks::takeBesideLocks(run, *folder, {destName, oldName}, BesideLock::lock,
                                                    request.briefLock, request.longLock, installLocks);
    if (auto refusal = BesideLocks::sideLockRefusal(taken, dest)) {
        report.say(*refusal + "; " + old + " left alone");
        // Another swap holding the lock is reported as a wait that ran out; other refusals mean
        // the restore stood down.
        return taken.kind == LockWait::Kind::anotherSwap ? Outcome::timedOut : Outcome::refused;
    }
    HeldLocks shared(run);
    SharedLock::takeExclusive(run, {dest, old}, shared);
    for (const auto& hint : shared.hints) report.say(hint);

    // Asked only once the locks are taken, so that a run honouring them cannot alter the record
    // between this answer and the move.
    const auto settled = resolveMarker(run, *folder, destName);
    if (settled.kind == MarkerState::Kind::doubt) {
        report.say(settled.text + "; nothing restored until it is settled");
        return Outcome::refused;
    }
    if (settled.kind == MarkerState::Kind::resolved) report.say(settled.text);
    // Under the install lock no other run of this name is clearing: what
    // earlier runs set aside and could not remove goes once it is old.
    sweepStuckCopies(*folder, destName, kStuckSweepAfter, report);

    MoveContext ctx;
    ctx.gate = {destName, oldName};
    ctx.hinted = !shared.hints.empty();
    ctx.sharedHolder = shared.sharedHolder();
    ctx.brief = request.briefLock;
    ctx.longCap = request.longLock;
    const Outcome outcome = restoreOp(run, *folder, oldName, destName, request.id, request.team, ctx, report);
    // The shared locks go first, the reverse of the order they were taken in.
    shared.release();
    installLocks.release();
    return outcome;
}

}  // namespace qx
