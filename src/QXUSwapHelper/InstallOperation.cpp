#include "QXUSwapHelper/InstallOperation.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include <filesystem>

#include "Platform/DirectoryHandle.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/TreeCopy.hpp"
#include "Platform/Process.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwap/UpdaterLog.hpp"
#include "QXUSwapHelper/BesideLocks.hpp"
#include "QXUSwapHelper/DesktopEntries.hpp"
#include "QXUSwapHelper/Folder.hpp"
#include "QXUSwapHelper/Leftovers.hpp"
#include "QXUSwapHelper/Relaunch.hpp"
#include "QXUSwapHelper/RunningCopies.hpp"
#include "QXUSwapHelper/SharedLock.hpp"
#include "QXUSwapHelper/StagingCheck.hpp"
#include "QXUSwapHelper/SwapMoves.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"
#include "QXUSwapHelper/VersionOrder.hpp"

namespace qx {

namespace {

constexpr const char* kUntouched = "; nothing changed, the installed bundle was never touched";

std::string whole(double seconds) { return std::to_string(static_cast<long long>(seconds)); }

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string orQuestion(const std::optional<std::string>& text) { return text ? *text : "?"; }

std::optional<std::string> idOfBundle(const std::string& path) {
    auto i = info(path);
    return i ? i->id : std::nullopt;
}

std::string lastLine(const Report& report) { return report.lines().empty() ? "" : report.lines().back(); }

bool preExisting(const RunMatch& match) { return match.kind == RunMatch::Kind::named && match.beforeRun; }

// What stays, by the case of the first copy still running when the wait ran out.
const char* caseText(RunMatch::Kind kind) {
    switch (kind) {
        case RunMatch::Kind::list: return "whether a copy of the app runs is unknown; the staging stays for the next attempt";
        case RunMatch::Kind::path:
        case RunMatch::Kind::named: return "a copy of the app installs this build at its next check";
        case RunMatch::Kind::unreadable:
        case RunMatch::Kind::unnamed:
        case RunMatch::Kind::unlistable:
            return "whether that process is a copy of the app is unknown; the staging stays for the next attempt";
    }
    return "";
}

// The install, one run: the marks and holders its steps share.
class Install {
public:
    Install(SwapRun& run, const InstallRequest& request, Report& report)
        : run_(run), rq_(request), report_(report), installLocks_(run), sharedLocks_(run), gate_(run) {}

    Outcome go();

private:
    enum class Next { removal, postponedRename };

    bool settleOldCopies();
    void renameToFinal();
    void releaseGate();
    void reregister(const std::string& before);
    bool kindIsFolder(const std::string& name) const { return folder_->kindOf(name) == Kind::realFolder; }
    std::string copyFailure();
    Next swapStep();
    bool twoRenames(Report& quiet);
    void postponedRename();
    std::optional<std::string> relaunch();
    Outcome end(Outcome outcome, const std::optional<std::string>& relaunchText);

    SwapRun& run_;
    const InstallRequest& rq_;
    Report& report_;

    std::string dest_, final_, destName_, finalName_, staged_, staging_, incoming_;
    std::vector<std::string> both_;
    std::string installedName_, installedPath_;
    std::optional<std::string> installedVersion_, installedBuild_, stagedVersion_, stagedBuild_;
    std::unique_ptr<Folder> folder_;
    // The staging folder as its check found it: its parent held open, and its identity.
    std::optional<orlen::DirectoryHandle> stagingParent_;
    std::optional<orlen::FileStatus> stagingClaim_;

    HeldLocks installLocks_, sharedLocks_, gate_;
    MoveContext ctx_;
    bool stop_ = false, kept_ = false, stoodDown_ = false, removeStaging_ = false, renamed_ = false;
    bool doubt_ = false, postponedDone_ = false;
    Outcome outcome_ = Outcome::refused;
    std::optional<std::set<std::string>> notedNames_ = std::set<std::string>{};
    std::optional<std::string> relaunchSuffix_;
};

Outcome Install::go() {
    // The names, and the first refusals.
    dest_ = canonicalBundlePath(rq_.dest);
    final_ = canonicalBundlePath(rq_.final.empty() ? rq_.dest : rq_.final);
    destName_ = SwapPaths::lastPart(dest_);
    finalName_ = SwapPaths::lastPart(final_);
    staged_ = realpathOrSelf(rq_.staged);
    staging_ = SwapPaths::parentOf(staged_);
    incoming_ = "." + destName_ + ".incoming";
    both_ = {destName_, finalName_};
    std::ranges::sort(both_);
    both_.erase(std::unique(both_.begin(), both_.end()), both_.end());
    const std::string parent = SwapPaths::parentOf(dest_);
    if (SwapPaths::parentOf(final_) != parent) {
        report_.say(final_ + " is not beside " + dest_ + "; nothing changed");
        return Outcome::refused;
    }
    // Where the staging sits.
    if (auto why = stagingRefusal(staging_, {parent, dest_, final_}, {dest_, final_})) {
        report_.say(*why + "; nothing changed");
        return Outcome::refused;
    }
    stagingParent_ = orlen::DirectoryHandle::open(SwapPaths::parentOf(staging_));
    if (stagingParent_) stagingClaim_ = stagingParent_->statusOf(SwapPaths::lastPart(staging_));
    // The application's own process.
    if (!waitGone(run_, rq_.pid, rq_.pidStart, rq_.wait)) {
        report_.say("pid " + std::to_string(rq_.pid) + " still alive after " + whole(rq_.wait) +
                    "s; swap abandoned, staging left for the next attempt");
        return Outcome::timedOut;
    }
    folder_ = Folder::open(parent, SwapPaths::parentOf(rq_.dest));
    if (!folder_) {
        report_.say("cannot open " + parent + "; standing down, staging left for the next attempt");
        return Outcome::refused;
    }
    // The install locks, for the whole run.
    const auto taken = BesideLocks::takeBesideLocks(run_, *folder_, {destName_, finalName_}, BesideLock::lock,
                                                    rq_.briefLock, rq_.longLock, installLocks_);
    if (auto refusal = BesideLocks::sideLockRefusal(taken, dest_)) {
        report_.say(*refusal);
        return taken.kind == LockWait::Kind::anotherSwap ? Outcome::timedOut : Outcome::refused;
    }
    // The move's context, and the shared installation lock (a hint only).
    ctx_.gate = both_;
    ctx_.gateHeld = &gate_;
    ctx_.brief = rq_.briefLock;
    ctx_.longCap = rq_.longLock;
    SharedLock::takeExclusive(run_, {dest_, final_}, sharedLocks_);
    for (const auto& hint : sharedLocks_.hints) report_.say(hint);
    ctx_.hinted = !sharedLocks_.hints.empty();
    ctx_.sharedHolder = sharedLocks_.sharedHolder();

    // What earlier runs left: temporary records, an old helper's empty ".swaplock".
    sweepRecordTemps(*folder_, {destName_, finalName_}, 3600);
    {
        const std::string swaplock = dest_ + ".swaplock";
        auto st = orlen::FileStatus::ofEntry(swaplock);
        std::error_code ignored;
        if (st && st->isFolder() && nowSeconds() - static_cast<double>(st->modifiedSeconds) > kSwapLockStaleAfter)
            std::filesystem::remove(swaplock, ignored);
    }
    // Swap records, then the incoming name.
    bool inDoubt = false;
    for (const auto& name : both_) {
        const auto settled = resolveMarker(run_, *folder_, name);
        if (settled.kind == MarkerState::Kind::resolved) report_.say(settled.text);
        if (settled.kind == MarkerState::Kind::doubt) {
            report_.say(settled.text + "; the incoming copy is kept and nothing is swapped until it is settled");
            inDoubt = true;
        }
    }
    if (inDoubt) {
        stop_ = kept_ = true;
    } else if (!clearOrStop(run_, *folder_, incoming_, report_)) {
        stop_ = true;
    } else {
        sweepStuckCopies(*folder_, destName_, kStuckSweepAfter, report_);
    }
    // Previous copies at ".old".
    if (!stop_ && !settleOldCopies()) stop_ = true;

    // The installed bundle (already at the final name after an earlier run), and the versions.
    installedName_ = destName_;
    if (folder_->kindOf(destName_) == Kind::missing && kindIsFolder(finalName_) && !rq_.appID.empty() &&
        idOfBundle(final_) == rq_.appID)
        installedName_ = finalName_;
    installedPath_ = folder_->at(installedName_);
    if (auto i = info(installedPath_)) installedVersion_ = i->version, installedBuild_ = i->build;
    if (auto s = info(staged_)) stagedVersion_ = s->version, stagedBuild_ = s->build;

    // The stand-downs, and the version guard.
    auto standDown = [&](const std::string& line) {
        report_.say(line);
        stoodDown_ = true;
    };
    if (stop_)
        standDown("a leftover from an earlier swap could not be cleared. Standing down.");
    else if (kind(staged_) != Kind::realFolder)
        standDown("staging is gone: another shim already installed this build. Standing down.");
    else if (!kindIsFolder(installedName_))
        standDown("no installed bundle at " + dest_ + " or " + final_ + "; standing down, staging left");
    else if (!orlen::FileStatus::ofEntry(staged_ + "/" + BundleIdentity::kRelativePath))
        standDown("staging has no bundle.json, so it is incomplete; standing down (the app's next check downloads it "
                  "again)");
    else if (auto byVersion = vcmp(installedVersion_, stagedVersion_); byVersion == 1)
        standDown("installed v" + orQuestion(installedVersion_) + " is ahead of staged v" + orQuestion(stagedVersion_) +
                  ". Standing down.");
    else if (byVersion != -1)
        if (auto byBuild = vcmp(installedBuild_, stagedBuild_); byBuild && *byBuild >= 0)
            standDown("installed build " + orQuestion(installedBuild_) + " is already at or ahead of staged " +
                      orQuestion(stagedBuild_) + ". Standing down.");

    // Copies still running from the installed bundle.
    if (!stoodDown_ && rq_.relaunch != Relaunch::none) {
        const auto found = waitWhileRunningScan(run_, installedPath_, rq_.copyWait);
        if (!found.empty() && std::ranges::all_of(found, preExisting)) {
            std::string whys, pids;
            for (const auto& m : found) {
                whys += (whys.empty() ? "" : "; ") + m.why();
                pids += (pids.empty() ? "" : ", ") + ("pid " + std::to_string(m.pid));
            }
            standDown("a process named like this app's executable still runs after this swap waited " +
                      whole(rq_.copyWait) + " s (" + whys +
                      "); it was running before this run began, so it is not a copy waiting on this swap: the swap is "
                      "left for the app's next check and the installed app is reopened");
            relaunchSuffix_ = "; the update waits on " + pids + ", running since before this run";
        } else if (!found.empty()) {
            report_.say("a process still runs from " + installedPath_ + " after this swap waited " +
                        whole(rq_.copyWait) + " s (" + found.front().why() + "); leaving it and the staging alone (" +
                        caseText(found.front().kind) + ")");
            return end(Outcome::refused, std::string("not reopened, since a process runs from it"));
        }
    }

    Next next = Next::postponedRename;
    if (!stoodDown_) {
        // The copy.
        report_.say("pid " + std::to_string(rq_.pid) + " exited; swapping");
        pausePoint(run_, "copy", report_);
        const std::string failure = copyFailure();
        if (!failure.empty()) {
            report_.say(failure);
            outcome_ = Outcome::refused;
        } else {
            next = swapStep();
        }
    }
    // A leftover that could not be cleared leaves every name as it is.
    if (stop_)
        releaseGate();
    else if (next == Next::postponedRename)
        postponedRename();
    pausePoint(run_, "removal", report_);
    // The previous build at the incoming name, and the staging.
    if (!stoodDown_ && !doubt_) {
        if (kept_) {
            report_.say("the incoming path " + folder_->at(incoming_) + " is kept until its record is settled");
        } else {
            Report quiet(std::nullopt, UpdaterLog::kHelper);
            clearOrStop(run_, *folder_, incoming_, quiet);
        }
    }
    if (removeStaging_ && stagingParent_ && stagingClaim_)
        stagingParent_->removeFolder(SwapPaths::lastPart(staging_), *stagingClaim_);
    // The relaunch and the closing line.
    auto text = relaunch();
    Outcome outcome = doubt_ ? Outcome::doubt : postponedDone_ ? Outcome::done : stoodDown_ ? Outcome::refused : outcome_;
    return end(outcome, text);
}

Outcome Install::end(Outcome outcome, const std::optional<std::string>& relaunchText) {
    report_.say(finalLine(outcome, relaunchText));
    gate_.release();
    sharedLocks_.release();
    installLocks_.release();
    return outcome;
}

bool Install::settleOldCopies() {
    for (const auto& name : both_) {
        const std::string oldName = name + ".old";
        const std::string path = folder_->at(name), oldPath = path + ".old";
        if (folder_->kindOf(oldName) != Kind::realFolder) continue;
        HeldLocks lock(run_), shared(run_);
        const auto taken = BesideLocks::takeBesideLocks(run_, *folder_, {oldName}, BesideLock::lock,
                                                        std::min(rq_.briefLock, 2.0), std::min(rq_.longLock, 60.0), lock);
        const auto refusal = BesideLocks::sideLockRefusal(taken, oldPath);
        if (!refusal) {
            SharedLock::takeExclusive(run_, {oldPath}, shared);
            for (const auto& hint : shared.hints) report_.say(hint);
        }
        MoveContext ctx;
        ctx.gate = {name, oldName};
        std::ranges::sort(ctx.gate);
        ctx.hinted = ctx_.hinted || !shared.hints.empty();
        ctx.sharedHolder = ctx_.sharedHolder || shared.sharedHolder();
        ctx.brief = std::min(rq_.briefLock, 2.0);
        ctx.longCap = std::min(rq_.longLock, 60.0);
        const Kind here = folder_->kindOf(name);
        if (here == Kind::missing) {
            Report silent(std::nullopt, UpdaterLog::kHelper);
            const Outcome restored = refusal ? Outcome::refused
                                             : restoreOp(run_, *folder_, oldName, name, rq_.stagedID, rq_.team, ctx,
                                                         silent);
            if (restored == Outcome::done) {
                report_.say("restored the previous bundle a cut-off swap left at " + oldPath + " (" + lastLine(silent) +
                            ")");
                continue;
            }
            report_.say("cannot restore " + oldPath + " to " + path + " (" + (refusal ? *refusal : lastLine(silent)) +
                        "); the swap stops");
            return false;
        }
        if (here != Kind::realFolder) {
            report_.say(path + " is a link; " + oldPath + " is left alone");
            continue;
        }
        const auto i = info(path);
        const auto id = i ? i->id : std::nullopt;
        const auto oldID = idOfBundle(oldPath);
        if (!id || id->empty() || (*id != rq_.appID && *id != rq_.stagedID)) {
            report_.say(path + " holds " + describe(i) + ", not this app; " + oldPath + " and " + path +
                        " are both left alone");
        } else if (oldID != rq_.stagedID) {
            report_.say(oldPath + " is not this app's bundle; left alone");
        } else if (refusal) {
            report_.say(*refusal + "; " + oldPath + " is left alone");
        } else if (auto found = runningScan(run_, oldPath, std::set<std::string>{}); !found.empty()) {
            report_.say(found.front().line("runs from", oldPath) + "; left alone until it quits");
        } else if (!clearOrStop(run_, *folder_, oldName, report_)) {
            return false;
        } else {
            report_.say("removed a previous bundle a finished swap left at " + oldPath);
        }
    }
    return true;
}

std::string Install::copyFailure() {
    const std::string copyPath = folder_->at(incoming_);
    if (const int error = orlen::TreeCopy::copyInto(staged_, folder_->handle(), incoming_))
        return "copy FAILED (exit " + std::to_string(error) + ", " + errnoText(error) + ")" + kUntouched;
    if (!folder_->stillHere())
        return "the folder at " + folder_->path() + " is no longer the folder checked" + kUntouched;
    // The program the copy runs: bin/ + bundle.json's "executable".
    std::string program = BundleIdentity::kDefaultExecutable;
    if (auto members = BundleIdentity::members(copyPath); members && members->executable) program = *members->executable;
    bool runnable = false;
    if (!program.empty() && program != "." && program != ".." && program.find('/') == std::string::npos)
        if (auto copy = folder_->handle().openFolder(incoming_))
            if (auto bin = copy->openFolder("bin")) runnable = orlen::TreeCopy::isProgram(*bin, program);
    if (!runnable) return std::string("the copied bundle has no main executable") + kUntouched;
    if (auto why = copySignatureRefusal(run_.seal, copyPath, rq_.team, report_))
        return *why + "; the copy is removed, nothing changed, the installed bundle was never touched";
    if (rq_.relaunch != Relaunch::none)
        if (auto found = runningScan(run_, installedPath_, std::set<std::string>{}); !found.empty())
            return "a process started from " + installedPath_ + " during the copy; leaving it and the staging alone (" +
                   found.front().why() + ")";
    return "";
}

Install::Next Install::swapStep() {
    // The swap's own lines go to a report of their own; the old build's program names are noted.
    const bool rehearsing = run_.rehearsal.cut || !run_.rehearsal.pauseAt.empty();
    Report quiet(rehearsing ? report_.logPath() : std::nullopt, report_.role());
    if (rq_.relaunch != Relaunch::none) notedNames_ = kernelNames(installedPath_);
    SwapResult result;
    if (run_.rehearsal.twoRenames) {
        if (!twoRenames(quiet)) return Next::removal;
        result = {Outcome::done, false};
    } else {
        result = swapOpDetailed(run_, *folder_, incoming_, installedName_,
                                BundleInfo{rq_.stagedID, stagedVersion_, stagedBuild_}, ctx_, quiet);
    }
    if (result.keepIncoming) kept_ = true;
    if (result.outcome == Outcome::doubt) {
        report_.say("the atomic swap is in doubt: " + lastLine(quiet) + "; the incoming copy is kept");
        doubt_ = true;
        outcome_ = Outcome::doubt;
        releaseGate();
        return Next::removal;
    }
    if (result.outcome != Outcome::done) {
        report_.say("the atomic swap changed nothing (exit " + std::to_string(exitStatus(result.outcome)) + "): " +
                    lastLine(quiet) + "; staging left for the next attempt");
        outcome_ = result.outcome;
        return Next::postponedRename;
    }
    outcome_ = Outcome::done;
    if (rq_.kick && !rq_.kick->empty()) spawn("/usr/bin/systemctl", {"--user", "restart", *rq_.kick});
    if (!run_.rehearsal.twoRenames)
        report_.say("installed " + installedPath_ + " in one atomic swap (build " + orQuestion(stagedBuild_) +
                    "): " + lastLine(quiet));
    pausePoint(run_, "rename", report_);
    removeStaging_ = true;
    if (finalName_ == installedName_) {
        releaseGate();
        return Next::removal;
    }
    const std::string before = installedPath_;
    renameToFinal();
    releaseGate();
    if (renamed_) reregister(before);
    return Next::removal;
}

// The rehearsal's negative control in place of the exchange: two plain
// renames, no record, no gate, no final scan. True when both renames landed.
bool Install::twoRenames(Report& quiet) {
    const auto failed = twoRenamesMove(run_, *folder_, incoming_, installedName_, quiet);
    if (!failed.empty()) {
        for (const auto& line : failed) report_.say(line);
        outcome_ = Outcome::refused;
        return false;
    }
    report_.say("installed " + installedPath_ + " by two renames (rehearsal negative control)");
    return true;
}

void Install::renameToFinal() {
    if (folder_->kindOf(finalName_) != Kind::missing) {
        report_.say("a bundle already sits at " + final_ + "; the update stays at " + installedPath_ +
                    " under its old name");
        return;
    }
    if (kept_) {
        report_.say("the rename to " + final_ + " waits for the next run, which settles the record " + folder_->path() +
                    "/." + installedName_ + ".qxu-record" + " first; the update stays at " + installedPath_);
        return;
    }
    if (auto found = runningScan(run_, installedPath_, std::set<std::string>{}); !found.empty()) {
        report_.say(found.front().line("runs from", installedPath_) + "; the update stays there under its old name");
        return;
    }
    pausePoint(run_, "rename-move", report_);
    auto [rc, error] = folder_->move(installedName_, finalName_, Folder::Move::noReplace);
    (void)error;
    if (rc != 0) {
        report_.say("rename to " + final_ + " FAILED; the update stays at " + installedPath_);
        return;
    }
    const std::string before = installedPath_;
    installedName_ = finalName_;
    installedPath_ = folder_->at(installedName_);
    renamed_ = true;
    report_.say("renamed " + before + " to " + final_);
    pausePoint(run_, "renamed", report_);
}

void Install::releaseGate() {
    if (gate_.fds().empty()) return;
    gate_.release();
    char line[64];
    std::snprintf(line, sizeof line, " at %.6f", nowSeconds());
    report_.say("released the swap gate beside " + installedPath_ + line);
}

void Install::reregister(const std::string& before) {
    if (!rq_.registerCopy || !rq_.desktopEntries) return;
    DesktopEntries::reregister(*rq_.desktopEntries, before, final_);
}

void Install::postponedRename() {
    // An earlier run swapped this build in but did not rename it.
    const auto i = info(installedPath_);
    const auto byBuild = vcmp(i ? i->build : std::nullopt, stagedBuild_);
    if (finalName_ != installedName_ && folder_->kindOf(finalName_) == Kind::missing && kindIsFolder(installedName_) &&
        i && i->id == rq_.stagedID && byBuild && *byBuild >= 0) {
        const auto taken = BesideLocks::takeBesideLocks(run_, *folder_, both_, BesideLock::gate,
                                                        std::min(rq_.briefLock, 2.0), std::min(rq_.longLock, 10.0),
                                                        gate_);
        if (auto refusal = BesideLocks::gateRefusal(taken, installedPath_)) {
            report_.say("the rename to " + final_ + " waits: " + *refusal);
            releaseGate();
            return;
        }
        const std::string before = installedPath_;
        renameToFinal();
        releaseGate();
        if (renamed_) {
            postponedDone_ = true;
            reregister(before);
        }
        return;
    }
    releaseGate();
}

std::optional<std::string> Install::relaunch() {
    pausePoint(run_, "relaunch", report_);
    if (rq_.relaunch == Relaunch::none) return std::nullopt;
    std::string target = dest_;
    if (folder_ && kindIsFolder(installedName_))
        target = installedPath_;
    else if (kind(final_) == Kind::realFolder)
        target = final_;
    std::string text;
    auto found = runningScan(run_, target, notedNames_);
    std::erase_if(found, preExisting);
    if (!found.empty()) {
        report_.say("a copy is already running (" + found.front().why() + "); not opening a second one");
        text = "not reopened, since a copy of it runs";
    } else if (runOpen(openArguments(rq_.relaunch, target), report_, run_)) {
        text = "asked to reopen " + target;
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kReopenWaitSeconds);
        while (!runningFrom(run_, target) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::duration<double>(kReopenPollSeconds));
        text = runningFromWhy(run_, target) ? "reopened " + target
                                            : "asked to reopen " + target + ", and no copy appeared within 10 s";
    }
    if (relaunchSuffix_) text += *relaunchSuffix_;
    return text;
}

}  // namespace

Outcome installOp(SwapRun& run, const InstallRequest& request, Report& report) {
    return Install(run, request, report).go();
}

}  // namespace qx
