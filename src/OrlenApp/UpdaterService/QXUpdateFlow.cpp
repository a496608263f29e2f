/*
 * Takes an update from the feed check to the point where a separate helper process is started to
 * swap the install folder. A check compares versions, downloads, and then either hands the staged
 * copy over or leaves it held with the service. Held copies continue later through the user's
 * request, the quit path or a repeating retry, and each of these must claim the copy before using
 * it. The helper waits for this process to exit, so a hand-over that relaunches also asks the
 * application to quit. One flag under the service's state lock keeps a second helper from being
 * started while a swap is scheduled.
 */
#include "UpdaterService/QXUpdateFlow.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "Platform/AppActivation.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/Process.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "UpdaterService/HandOver.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "UpdaterService/UpdaterServiceSettings.hpp"

namespace qx {

namespace fs = std::filesystem;
using Service = QXUpdateService;

namespace {
const std::string kDot = " \u00B7 ";
const std::string kEllipsis = "\u2026";

// An unreadable identity gives an empty text, which the restore at launch takes as unknown.
std::string identifierOf(const std::string& bundle) {
    auto id = BundleIdentity::read(bundle);
    return id ? id->identifier : std::string();
}

// The name is not there at all (ENOENT), as opposed to unreadable.
bool missing(const std::string& path) {
    std::error_code ec;
    (void)fs::symlink_status(path, ec);
    return ec == std::errc::no_such_file_or_directory;
}
// Not the opposite of missing(): a path that cannot be examined is neither, so the restore, which
// needs one of each, leaves it alone. A dangling link counts as present, because links are not
// followed.
bool present(const std::string& path) {
    std::error_code ec;
    auto type = fs::symlink_status(path, ec).type();
    return !ec && type != fs::file_type::not_found && type != fs::file_type::none;
}
}  // namespace

QXUpdateFlow::QXUpdateFlow(Parts parts)
    : service_(parts.service),
      shell_(parts.shell),
      clock_(parts.clock),
      helper_(parts.environment),
      options_(std::move(parts.options)) {}

// The timer callbacks hold a bare pointer to this object, so they are cancelled here. Tasks posted
// to the main queue check a weak pointer instead, since they cannot be taken back.
QXUpdateFlow::~QXUpdateFlow() {
    retryTimer_.cancel();
    quitTimer_.cancel();
}

std::string QXUpdateFlow::helperPath() const {
    if (!options_.swapHelper.empty()) return options_.swapHelper;
    return service_.bundlePath() + "/" + HandOver::kHelperRelative;
}

bool QXUpdateFlow::installable() const { return QXUpdate::installsInPlace(service_.bundlePath(), service_.home()); }

std::optional<std::string> QXUpdateFlow::pidStart() const { return QXUpdate::processStartText(orlen::Process::id()); }

bool QXUpdateFlow::swapScheduled() {
    std::lock_guard guard(service_.stateLock());
    return swapScheduled_;
}

// ------------------------------------------------------------------ the check

void QXUpdateFlow::pending(const std::string& version) {
    // The text is copied into the closure, which therefore does not depend on the caller's string
    // when it runs.
    service_.onMainWithHooks([version](const QXUpdateService::Hooks& hooks) { hooks.onPendingUpdate(version); });
}

// The status line is written for every failure; a dialog is shown only when someone asked for the
// check.
void QXUpdateFlow::failed(const std::string& stamp, bool interactive, const std::string& F, const QXUpdate::Error& e) {
    service_.status("checked " + stamp + kDot + "v" + F + " failed: " + e.description);
    if (interactive) service_.alert("Update failed", e.description);
}

// The steps run from cheap to costly: everything that can rule the feed out without the archive is
// tested before the download, and the questions about timing come after it. Each early exit leaves
// a status line behind. An interactive check skips the retry pause and the automatic download and
// install settings, as the user has asked for the update.
void QXUpdateFlow::runCheck(bool interactive) {
    auto& store = service_.store();
    // 1.
    orlen::UpdaterServiceSettings::lastCheck.write(store, static_cast<double>(std::time(nullptr)));
    // Read once, so status lines written after a long download still carry the time at which the
    // check began.
    const std::string S = QXUpdate::timeStamp();
    // 2.
    auto feed = service_.fetchAppcast();
    if (!feed) {
        service_.status("checked " + S + kDot + "feed unreachable");
        if (interactive)
            service_.alert("Couldn't reach the update feed",
                           "No update was applied. " + service_.feedBase() +
                               " may be unreachable from this network; the app keeps working as-is.");
        return;
    }
    // 3.
    const auto running = service_.currentVersion();
    const std::string& C = running.version;
    const std::int64_t c = running.build;
    const std::string& F = feed->version;
    const std::int64_t f = feed->build;
    QXUpdate::trace("feed says v" + F + " (" + std::to_string(f) + "); running v" + C + " (" + std::to_string(c) +
                    ") at " + service_.bundlePath());
    // 4.
    if (!Appcast::isNewer(F, f, C, c)) return upToDate(S, interactive, F, f, C, c, feed->published);
    // 5.
    if (auto disk = service_.diskVersion(); disk && !Appcast::isNewer(F, f, disk->version, disk->build)) {
        // The running process can be older than its own folder. Running 1.2 with 1.3 on disk and
        // 1.3 in the feed passes the step before but stops here, because a relaunch is enough.
        QXUpdate::trace("feed v" + F + " (" + std::to_string(f) + ") is not newer than the build on disk v" +
                        disk->version + " (" + std::to_string(disk->build) + "); leaving it");
        service_.status("checked " + S + kDot + "a newer build is installed (v" + disk->version +
                        "); relaunch to use it");
        return;
    }
    // 6.
    if (!interactive && orlen::UpdaterServiceSettings::swapFailVersion.stored(store) == F &&
        orlen::UpdaterServiceSettings::swapFailCount.read(store) >= Service::kSwapAttempts) {
        // The pause belongs to one version: as soon as the feed names another, the stored text no
        // longer matches and automatic attempts resume.
        service_.status("checked " + S + kDot + "v" + F + " could not be installed. Automatic retries are paused");
        return;
    }
    // 7. The C library floor.
    if (feed->minGlibc && !Appcast::osAtLeast(*feed->minGlibc)) {
        // Decided before the download, so an archive this system cannot run is not fetched.
        service_.status("checked " + S + kDot + "v" + F + " needs glibc " + *feed->minGlibc);
        if (interactive)
            service_.alert("Update needs a newer system", "v" + F + " requires glibc " + *feed->minGlibc + ".");
        return;
    }
    // 8.
    if (!interactive && orlen::UpdaterServiceSettings::autoDownload.stored(store) == false) {
        // Only a stored false stops here; a setting in any other state lets the download go on.
        service_.status("checked " + S + kDot + "v" + F + " available");
        pending(F);
        return;
    }
    // 9.
    service_.status("downloading v" + F + kEllipsis);
    auto staged = service_.downloadAndVerify(*feed);
    if (!staged) return failed(S, interactive, F, staged.error());
    const std::string& G = *staged;
    // 10.
    if (!interactive) {
        // The copy is already downloaded and verified, so it is held for the user to install and
        // need not be fetched again.
        if (orlen::UpdaterServiceSettings::autoInstall.stored(store) == false) {
            service_.hold(G, *feed);
            service_.status("v" + F + " ready to install");
            pending(F);
            return;
        }
        // The member flag limits this log line to once per flow object, however many background
        // checks follow.
        if (!service_.liveWorkDeclared() && !undeclaredNoticeLogged_) {
            undeclaredNoticeLogged_ = true;
            orlen::Log::line("[QXUpdate] live-work hook UNDECLARED for " + service_.appKey() +
                             ": this install relaunches the app with no hold. Assign QXUpdate.mustNotInstallNow, or "
                             "set QXUpdate.holdsNoLiveWork = true if it holds none.");
        }
    }
    // 11.
    const bool silentOK =
        orlen::UpdaterServiceSettings::silentWhenActive.stored(store) == true && orlen::UpdaterServiceSettings::autoInstall.stored(store) != false;
    // An interactive check counts as unattended when silent installs are on. It then shows no
    // question, but must respect live work just like a background check.
    const bool unattended = !interactive || silentOK;
    if (unattended && service_.mustNotInstallNow()) {
        service_.hold(G, *feed);
        service_.status("v" + F + " ready. Holding while this computer is in use");
        orlen::Log::line("[QXUpdate] holding v" + F + ": installing now would end live work");
        // With silent installs on, nobody is told about the wait; the retry armed below picks the
        // copy up.
        if (!silentOK) pending(F);
        armLiveWorkRetry();
        return;
    }
    // This softer wait concerns background checks without the silent setting: nothing would be
    // lost, but the service asks for a later moment.
    if (!interactive && !orlen::UpdaterServiceSettings::silentWhenActive.read(store) && service_.shouldDeferInstall()) {
        service_.hold(G, *feed);
        service_.status("v" + F + " ready. Installs on its own when you're not using the app");
        pending(F);
        armLiveWorkRetry();
        return;
    }
    // Reached with a question only for an interactive check without silent installs. "Later" or no
    // answer keeps the copy held, and no retry is armed, so it is not installed on a timer after a
    // refusal.
    if (!unattended && !confirmInstall(F, f)) {
        service_.hold(G, *feed);
        service_.status("v" + F + " ready to install");
        pending(F);
        return;
    }
    // 12.
    service_.status("installing v" + F + kEllipsis);
    // The new copy comes to the front only when the user agreed in the dialog; every other install
    // relaunches in the background.
    if (auto done = handOver(G, F, true, interactive && !silentOK); !done) failed(S, interactive, F, done.error());
}

void QXUpdateFlow::upToDate(const std::string& S, bool interactive, const std::string& F, std::int64_t f,
                            const std::string& C, std::int64_t c, std::optional<double> published) {
    (void)F;
    const std::string P = HandOver::publishedPart(published, std::time(nullptr));
    const std::string cb = std::to_string(c), fb = std::to_string(f);
    // The wording is chosen by build number alone. Running 120 against a published 118 reports a
    // computer ahead of the feed; 120 against 120 reports it up to date.
    if (f < c) {
        service_.status("checked " + S + kDot + "build " + cb + " is newer than the published build " + fb);
        if (interactive)
            service_.alert("This computer is ahead of the update feed",
                           "This computer runs build " + cb + ". The newest published build is " + fb + P +
                               ", so other computers will not see build " + cb + " until it is published.");
        return;
    }
    service_.status("checked " + S + kDot + "up to date" + kDot + "build " + cb + " is the newest published" + P);
    if (interactive)
        service_.alert("You're up to date", "Build " + cb + " (v" + C + ") is the newest published build" + P + ".");
}

// ---------------------------------------------------------------- hand-over

std::expected<void, QXUpdate::Error> QXUpdateFlow::handOver(const std::string& staged,
                                                            const std::optional<std::string>& version, bool relaunch,
                                                            bool foreground) {
    auto& store = service_.store();
    // Written before the swap is arranged, because a successful hand-over may already have posted
    // the quit and a later write could be lost with the process.
    if (version) orlen::UpdaterServiceSettings::justUpdatedTo.write(store, *version);
    auto done = swapAndRelaunch(staged, relaunch, foreground);
    // Nothing was handed over: the next launch must not count a swap that
    // never began toward the pause.
    if (!done && version) orlen::UpdaterServiceSettings::justUpdatedTo.remove(store);
    return done;
}

// Success means that a helper has been started, now or by an earlier call, not that the new copy
// is in place. The location checks come before the flag is taken, so their refusals have nothing
// to undo; every failure after it must call unschedule().
std::expected<void, QXUpdate::Error> QXUpdateFlow::swapAndRelaunch(const std::string& staged, bool relaunch,
                                                                   bool foreground) {
    // 1.
    const std::string A = service_.bundlePath();
    // Both the folder's name and its contents must qualify; otherwise the swap could replace a
    // directory that merely contains the program.
    if (!HandOver::isInstallName(fs::path(A).filename().string()) || !BundleIdentity::isInstallFolder(A))
        return std::unexpected(QXUpdate::err("not running from an install folder"));
    // 2.
    if (!installable()) {
        QXUpdate::trace("refused to install: " + A +
                        " is not an installable location, so an update would swap over a copy that is not the "
                        "installed app");
        return std::unexpected(QXUpdate::err(
            "this copy is not in /opt or ~/.local/opt, so updates install only into a copy that is"));
    }
    // 3.
    {
        std::lock_guard guard(service_.stateLock());
        // Testing and setting happen in one step under the lock, so of two callers on different
        // threads only one goes on to start a helper. The other gets success, and its staged copy
        // is not used.
        if (std::exchange(swapScheduled_, true)) {
            QXUpdate::trace(
                "a swap is already staged for this process; re-asking to quit rather than spawning a second swapper");
            if (relaunch)
                orlen::MainQueue::post([this, alive = std::weak_ptr<int>(alive_)] {
                    if (!alive.expired()) terminateForUpdate();
                });
            return {};
        }
    }
    // Without this reset, a failed start would look like a scheduled swap, and every later attempt
    // would report success without doing anything.
    auto unschedule = [this] {
        std::lock_guard guard(service_.stateLock());
        swapScheduled_ = false;
    };
    // 4.
    const std::string dest = QXUpdate::canonicalBundlePath(A);
    const std::string finalPath = HandOver::finalPath(dest, staged);
    // The foreground wish counts only with a relaunch; an install on quit always passes "none".
    const std::string word = !relaunch ? "none" : foreground ? "front" : "background";
    // 5.
    auto helper = stageSwapHelper();
    // The launch below uses what staging returned and not helperPath() itself, so a failed staging
    // has to end the attempt here.
    if (!helper) {
        unschedule();
        return std::unexpected(QXUpdate::err("the swap helper (" + std::string(HandOver::kHelperRelative) +
                                             ") is missing or could not be staged; nothing was installed"));
    }
    // 6.
    HandOver::Install in;
    in.pid = orlen::Process::id();
    in.staged = staged;
    in.dest = dest;
    in.finalPath = finalPath;
    // Both identifiers are passed, the running copy's and the staged one's. Either is empty when
    // its bundle cannot be read.
    in.appID = identifierOf(A);
    in.stagedID = identifierOf(staged);
    in.team = service_.teamID();
    in.relaunch = word;
    in.log = QXUpdate::logPath();
    in.pidStart = pidStart();
    // 7.
    QXUpdate::trace("swap helper spawned: waits for pid " + std::to_string(in.pid) + ", then " + A + " <- " + staged +
                    (finalPath != dest ? " (renamed to " + finalPath + ")" : std::string()) +
                    (!relaunch ? ", no relaunch" : foreground ? ", relaunch in front" : ", relaunch in background"));
    // 8.
    if (!launchStagedHelper(*helper, HandOver::installArguments(in))) {
        unschedule();
        return std::unexpected(QXUpdate::err("the swap helper could not be started; nothing was installed"));
    }
    // 9.
    if (relaunch)
        orlen::MainQueue::post([this, alive = std::weak_ptr<int>(alive_)] {
            // Posted only after the helper has started, so a failed start never makes the
            // application quit. Without a relaunch no quit is requested.
            if (!alive.expired()) terminateForUpdate();
        });
    return {};
}

std::optional<SwapHelperCopy::Staged> QXUpdateFlow::stageSwapHelper() {
    return helper_.stage(helperPath(), service_.appKey());
}

std::optional<int> QXUpdateFlow::launchStagedHelper(const SwapHelperCopy::Staged& staged,
                                                    const std::vector<std::string>& args) {
    return helper_.launch(staged, args);
}

// The quit happens in a later main-queue task than the ending of the modal sessions, so this task
// returns first. Calling it again is possible when a second install request finds a swap
// scheduled.
void QXUpdateFlow::terminateForUpdate() {
    // 1.
    shell_.endModalSessions();
    // 2.
    QXUpdate::trace("quit requested so the staged update can install");
    // 3.
    orlen::MainQueue::post([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) return;
        // Armed before quit() is called, so the fallback is in place whatever quit() does. If the
        // process is still running after the grace period, it exits on its own, because the helper
        // is waiting for that.
        quitTimer_ = clock_.after(options_.quitGrace, [this] {
            // Written before the exit, which would lose a line still queued.
            QXUpdate::traceSync(
                "quit was refused (an unsaved document or a delegate said no); exiting so the staged update can "
                "install");
            shell_.willTerminate();
            shell_.exit(0);
        });
        shell_.quit();
    });
}

// ------------------------------------------------------------ pending installs

void QXUpdateFlow::installPendingNow() {
    // With nothing held, the request turns into an ordinary interactive check, which can download
    // and ask.
    if (!service_.hasPendingUpdate()) {
        service_.checkNow(true);
        return;
    }
    // Tested before the claim, so a refusal leaves the held copy where it was.
    if (!installable()) {
        QXUpdate::trace("pending install refused: " + service_.bundlePath() + " is not an installable location");
        return;
    }
    auto claimed = service_.claimPending();
    // The copy may have been claimed by another path since the test above; whoever claims it is
    // the one to install it.
    if (!claimed) return;
    service_.q().post([this, claimed = *claimed] {
        if (auto done = handOver(claimed.staged, claimed.version, true, true); !done) {
            orlen::Log::line("[QXUpdate] pending install failed: " + done.error().description);
            // Given back after a failure, so the next request or the quit path can still find it.
            service_.returnPending(claimed.staged);
        }
    });
}

// Runs the hand-over directly instead of posting it, since the process is ending and queued work
// might not run any more. No relaunch is asked for, and a failure is only logged.
void QXUpdateFlow::installPendingOnQuitIfAny() {
    if (!service_.hasPendingUpdate()) return;
    if (!installable()) {
        QXUpdate::trace("pending install refused: " + service_.bundlePath() + " is not an installable location");
        return;
    }
    auto claimed = service_.claimPending();
    if (!claimed) return;
    if (auto done = handOver(claimed->staged, claimed->version, false, false); !done)
        orlen::Log::line("[QXUpdate] on-quit install failed: " + done.error().description);
}

// Blocks the calling thread until an answer arrives or the limit passes, so it must not be called
// on the thread that has to show the dialog. The result is true only for an explicit yes; a
// timeout, missing dialogs or an ended service count as no.
bool QXUpdateFlow::confirmInstall(const std::string& version, std::int64_t build) {
    struct Answer {
        std::mutex lock;
        std::condition_variable came;
        std::optional<bool> value;
    };
    // Shared between the waiting caller and the closures, because the dialog can outlast the wait.
    // A late answer then lands in an object that is still alive, though nobody reads it.
    auto answer = std::make_shared<Answer>();
    const std::string message =
        "v" + version + " (" + std::to_string(build) + ") is ready. Install it now? The app will relaunch.";
    auto give = [answer](bool yes) {
        std::lock_guard guard(answer->lock);
        answer->value = yes;
        answer->came.notify_all();
    };
    service_.onMainWithHooks(
        [give, message](const QXUpdateService::Hooks& hooks) {
            bool yes = false;
            if (hooks.prompts) {
                orlen::AppActivation::activateIgnoringOthers();
                yes = hooks.prompts->confirm("A new version is available", message, "Install and Relaunch", "Later");
            } else {
                // No dialogs in this run (no windows): nobody can say yes.
                orlen::Log::line("[QXUpdate] no dialogs to ask \"A new version is available\"; counted as Later");
            }
            give(yes);
        },
        // The service ended before it could ask: nobody said yes.
        [give] { give(false); });
    std::unique_lock guard(answer->lock);
    const auto limit = std::chrono::duration<double>(options_.confirmLimit);
    // The predicate covers an answer that came before the wait began, whose notification would
    // otherwise be missed, as well as spurious wake-ups.
    if (!answer->came.wait_for(guard, limit, [&] { return answer->value.has_value(); })) return false;
    return *answer->value;
}

void QXUpdateFlow::armLiveWorkRetry() {
    // At most one retry is outstanding; further requests are absorbed until retryHeldInstall()
    // clears the flag.
    if (liveWorkRetryArmed_) return;
    liveWorkRetryArmed_ = true;
    orlen::MainQueue::post([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) return;
        // The timer is set from the main queue, but the retry itself is posted to the service's
        // queue. Each retry decides whether to arm the next one.
        retryTimer_ = clock_.after(options_.retryEvery, [this] { service_.q().post([this] { retryHeldInstall(); }); });
    });
}

// Looks again at a held copy and either installs it, waits for another round or lets the chain of
// retries end. The chain ends when no copy is held or automatic installs were switched off
// meanwhile.
void QXUpdateFlow::retryHeldInstall() {
    auto& store = service_.store();
    // 1.
    liveWorkRetryArmed_ = false;
    // A stored false switches the automatic install off even for a copy held before the setting
    // changed.
    const bool eligible = service_.hasPendingUpdate() && orlen::UpdaterServiceSettings::autoInstall.stored(store) != false;
    const bool silent = orlen::UpdaterServiceSettings::silentWhenActive.read(store);
    // 2.
    if (service_.mustNotInstallNow()) {
        if (eligible) armLiveWorkRetry();
        return;
    }
    // 3.
    if (!silent) {
        const bool defer = service_.shouldDeferInstall();
        if (!eligible) return;
        if (defer) {
            armLiveWorkRetry();
            return;
        }
    } else if (!eligible) {
        return;
    }
    // 4.
    if (!installable()) {
        // No new retry is armed here, since waiting does not change where this copy is installed.
        QXUpdate::trace("held install refused: " + service_.bundlePath() + " is not an installable location");
        return;
    }
    // 5.
    auto claimed = service_.claimPending();
    if (!claimed) return;
    // 6.
    if (service_.mustNotInstallNow() || (!silent && service_.shouldDeferInstall())) {
        // The conditions are asked a second time because live work may have begun between the
        // first test and the claim. The copy goes back before the next retry is armed, or that
        // retry would find nothing held.
        service_.returnPending(claimed->staged);
        armLiveWorkRetry();
        return;
    }
    // 7.
    const std::string version = claimed->version.value_or("");
    service_.status("installing v" + version + kEllipsis + " (no longer in use)");
    auto done = handOver(claimed->staged, claimed->version, true, false);
    // 8.
    if (done) {
        // Only failures in a row count, so one success starts the count afresh.
        heldInstallFailures_ = 0;
        return;
    }
    orlen::Log::line("[QXUpdate] held install failed: " + done.error().description);
    service_.returnPending(claimed->staged);
    // The first and second failures arm another retry; the third stops the chain. The count is
    // kept, so if a later check arms a retry and that one fails too, it stops at once.
    if (++heldInstallFailures_ >= 3)
        service_.status("v" + version + " could not start installing; it installs at the next check or on quit");
    else
        armLiveWorkRetry();
}

// --------------------------------------------------------- restore at launch

void QXUpdateFlow::restoreCutOffSwapAtLaunch() {
    // 1.
    const std::string own = QXUpdate::canonicalBundlePath(service_.bundlePath());
    // Started from "/opt/app.old", the base is "/opt/app", the place the folder had before the
    // swap; four is the length of the suffix.
    const std::string base = own.ends_with(".old") ? own.substr(0, own.size() - 4) : own;
    const std::string name = fs::path(base).filename().string();
    if (!HandOver::isInstallName(name)) return;
    // 2.
    std::vector<std::string> candidates;
    // The base is often one of the two standard places itself. Dropping duplicates keeps one
    // leftover from being given to two helpers.
    for (const std::string& p : {base, QXUpdate::canonicalBundlePath("/opt/" + name),
                                 QXUpdate::canonicalBundlePath(service_.home() + "/.local/opt/" + name)})
        if (std::find(candidates.begin(), candidates.end(), p) == candidates.end()) candidates.push_back(p);
    // 3.
    std::string id = identifierOf(base);
    // When this process runs from the ".old" folder, the base is normally gone and has no identity
    // to read, so the running copy supplies it.
    if (id.empty()) id = identifierOf(service_.bundlePath());
    // 4.
    for (const auto& P : candidates) {
        if (!QXUpdate::installsInPlace(P, service_.home())) continue;
        const std::string O = P + ".old";
        // Both must hold: the install path is certainly absent and the set-aside copy is there. An
        // existing install is therefore never replaced by its older copy.
        if (!missing(P) || !present(O)) continue;
        if (id.empty()) {
            QXUpdate::trace("found " + O + " with no app at " + P + ", but this app's bundle id is unknown; left alone");
            continue;
        }
        auto helper = stageSwapHelper();
        if (!helper) {
            QXUpdate::trace("found " + O + " with no app at " + P + "; no swap helper to put it back");
            continue;
        }
        // Tells apart two cases: the leftover is the folder this process runs from, or it is
        // another one. Only the first passes this pid and its start text, because the folder is in
        // use until the process exits.
        const bool self = O == own;
        HandOver::Restore in;
        in.old = O;
        in.dest = P;
        in.id = id;
        in.team = service_.teamID();
        in.pid = self ? orlen::Process::id() : 0;
        in.log = QXUpdate::logPath();
        if (self) in.pidStart = pidStart();
        auto started = launchStagedHelper(*helper, HandOver::restoreArguments(in));
        // A helper that did not start is passed over, and the remaining candidates are still
        // tried.
        if (!started) continue;
        if (self)
            QXUpdate::trace("running from " + O + ", which a cut-off swap left there; restore helper (pid " +
                            std::to_string(*started) + ") puts it back at " + P + " once pid " +
                            std::to_string(orlen::Process::id()) + " exits");
        else
            QXUpdate::trace("found " + O + " with no app at " + P + "; restore helper (pid " +
                            std::to_string(*started) + ") started");
    }
}

// ---------------------------------------------------------------- switches

bool QXUpdateFlow::fullyAutomatic() const { return Service::fullyAutomatic(service_.store()); }

// Goes straight to the service's store, so the flow keeps no copy of the switch that could fall
// out of step.
void QXUpdateFlow::setFullyAutomatic(bool on) { Service::setFullyAutomatic(service_.store(), on); }

}  // namespace qx
