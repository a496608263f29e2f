/*
 * Decides whether this copy may update itself, schedules checks, runs them one at a time on a
 * serial queue, and keeps the staged update until something installs it. Hooks are set first and
 * frozen by start(), which goes through the reasons to stay off before it sets up the check signal
 * and the timers. The signal, the timers and direct requests meet in checkNow(), which repeats the
 * refusals and posts the flow's work to the queue. That work comes back here for fetches, versions
 * and the pending update, which a state lock guards. Hooks run on the main queue and are reached
 * through a weak pointer, so a late callback finds nothing instead of a destroyed object.
 */
#include "UpdaterService/QXUpdateService.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "I18n/Utf8.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/ProcessStart.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/ServiceBase.hpp"
#include "Platform/Timeline.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/Seal.hpp"
#include "UpdaterService/UpdaterServiceSettings.hpp"

namespace qx {

namespace {

// The switches "fully automatic" reads and sets together.
constexpr std::array<const orlen::Setting<bool>*, 3> automaticSwitches() {
    using Settings = orlen::UpdaterServiceSettings;
    return {&Settings::autoCheck, &Settings::autoDownload, &Settings::autoInstall};
}
const char* word(bool b) { return b ? "true" : "false"; }
// Update traffic waits at most this long for one answer.
constexpr double kFetchLimit = 180;
constexpr double kFeedLimit = 20;
}  // namespace

QXUpdateService::QXUpdateService(Parts parts)
    : config_(std::move(parts.config)),
      http_(parts.http),
      store_(parts.store),
      q_(parts.q),
      environment_(parts.environment),
      clock_(parts.clock),
      sessionBus_(parts.sessionBus),
      flow_(parts.flow),
      seal_(config_.publisherKeys),
      download_(*this, seal_, config_.stagingRoot) {
    // The running copy as it was launched: a swap may replace the files on
    // disk while this process goes on as the older version.
    if (auto members = BundleIdentity::members(config_.bundlePath)) {
        bundleReadable_ = true;
        // A bundle with no version keeps the field's initial value, yet still counts as readable,
        // so currentVersion() goes on to look at its build.
        if (members->version) runningVersion_ = *members->version;
        runningBuildText_ = members->build;
    } else {
        orlen::Log::line("[QXUpdate] target bundle unreadable at ?");
    }
}

// The sources of new checks are stopped first and the queue is drained last; in the other order a
// timer or signal could post a check after the drain, and that check would use a destroyed
// service.
QXUpdateService::~QXUpdateService() {
    firstCheck_.cancel();
    timer_.cancel();
    signal_.reset();
    // A check still queued reaches this object: let it end first.
    q_.sync([] {});
}

// An unset or empty suite variable means the standard store.
orlen::Defaults& QXUpdateService::qxStore(orlen::PreferenceStores& stores, const orlen::EnvMap& environment) {
    auto suite = orlen::lookup(environment, kDefaultsSuiteVariable);
    if (suite && !suite->empty()) return stores.suite(*suite);
    return stores.standardStore();
}

std::string QXUpdateService::feedBaseFrom(const orlen::Defaults& settings, const std::string& buildDefault) {
    // A stored setting wins over the build's default even when it is empty, so storing an empty
    // text leaves this copy without a feed.
    std::string text = orlen::UpdaterServiceSettings::feedBase.stored(settings).value_or(buildDefault);
    if (text.empty()) return {};
    std::string why;
    auto base = orlen::ServiceBase::parse(text, &why);
    if (!base) {
        orlen::Log::line("[QXUpdate] the update feed setting is refused (" + why + "); no update feed");
        return {};
    }
    // updateTraffic() marks each request as https only, so an origin with another scheme is turned
    // down here, with a log line, and not at each fetch.
    if (base->scheme != "https") {
        orlen::Log::line("[QXUpdate] the update feed must be an https origin; no update feed");
        return {};
    }
    return base->origin();
}

std::string QXUpdateService::buildTeamID() { return Seal::teamOfKeys(buildPublisherKeys()).value_or(""); }

// True until start() has been entered, even if start() then leaves the updater off. Each hook
// setter asks this first and does nothing afterwards, so hooks_ does not change once checks can
// run.
bool QXUpdateService::beforeStart(const char* what) const {
    if (!started_) return true;
    orlen::Log::line(std::string("[QXUpdate] ") + what + " after start is ignored: hooks are set before the updater starts");
    return false;
}

void QXUpdateService::connect(const std::string& appKey, std::function<bool()> mustNotInstallNow) {
    if (!beforeStart("connect")) return;
    appKey_ = appKey;
    if (mustNotInstallNow) {
        // Live work counts as declared only when a callable is given; an empty function leaves
        // both the hook and the flag as they were.
        hooks_->mustNotInstallNow = std::move(mustNotInstallNow);
        liveWorkDeclared_ = true;
    }
}

void QXUpdateService::installDialogs(QXUpdatePrompts& prompts) {
    if (!beforeStart("installDialogs")) return;
    hooks_->prompts = &prompts;
}

void QXUpdateService::adopt(std::function<bool()> shouldDeferInstall,
                            std::function<void(const std::string&)> onPendingUpdate,
                            std::function<void(const std::string&)> onJustUpdated) {
    if (!beforeStart("adopt")) return;
    // An empty function leaves the hook in place: settleLastSwap() calls onJustUpdated without
    // testing it, and calling an empty std::function throws.
    if (shouldDeferInstall) hooks_->shouldDeferInstall = std::move(shouldDeferInstall);
    if (onPendingUpdate) hooks_->onPendingUpdate = std::move(onPendingUpdate);
    if (onJustUpdated) hooks_->onJustUpdated = std::move(onJustUpdated);
}

void QXUpdateService::wrapOnStatus(const std::function<std::function<void(const std::string&)>(
                                       std::function<void(const std::string&)>)>& wrap) {
    if (!beforeStart("wrapOnStatus")) return;
    // The wrapper gets a copy of the present hook, so it can call it from its replacement; when it
    // returns an empty function, the present hook stays.
    if (auto next = wrap(hooks_->onStatus)) hooks_->onStatus = std::move(next);
}

bool QXUpdateService::fullyAutomatic(const orlen::Defaults& store) {
    // Only a stored false counts as off. A switch the user never touched has no stored value and
    // counts as on, so an untouched store reads as fully automatic.
    for (const auto* setting : automaticSwitches())
        if (setting->stored(store) == false) return false;
    return true;
}

void QXUpdateService::setFullyAutomatic(orlen::Defaults& store, bool on) {
    for (const auto* setting : automaticSwitches()) setting->write(store, on);
}

bool QXUpdateService::autoEnabled() const { return orlen::UpdaterServiceSettings::autoCheck.read(store_); }

// Gives the reason this copy may not be replaced, phrased to follow the bundle path in a log line,
// or nothing when it may. The title and message are for a dialog; either pointer may be null, and
// they are written only on a refusal.
std::optional<std::string> QXUpdateService::placeRefusal(std::string* title, std::string* message) const {
    const std::string& bundle = config_.bundlePath;
    if (!QXUpdate::installsInPlace(bundle, config_.home)) {
        if (title) *title = "Updates install into /opt or ~/.local/opt";
        if (message)
            *message = "This copy runs from " + bundle +
                       ". Updates install only into a copy in /opt or ~/.local/opt, so open that copy to update.";
        return "is not an installable location";
    }
    // The swap puts files beside the install folder and renames it in its
    // parent: a folder of another account (root's /opt) is its owner's to update.
    const std::string folder = std::filesystem::path(QXUpdate::canonicalBundlePath(bundle)).parent_path().string();
    // The parent is what must be writable, not the install folder itself: a copy in
    // ~/.local/opt/player needs write access to ~/.local/opt.
    if (!orlen::FileSystem::canWriteInto(folder)) {
        if (title) *title = "This copy is updated by its owner";
        if (message)
            *message = "This copy runs from " + bundle + ". Its folder " + folder +
                       " is not writable by this account, so its owner updates it.";
        return "is in " + folder + ", which is not writable by this account, so its owner updates it";
    }
    return std::nullopt;
}

void QXUpdateService::start() {
    if (started_) return;
    // Set before any of the early returns, so a second start() does nothing and the hooks are
    // frozen even when the updater stays off.
    started_ = true;
    // 1. Every running copy holds the installation lock, switched off or not.
    hold_.take(config_.bundlePath, config_.lockRoot);
    if (config_.feedBase.empty()) {
        orlen::Log::line(kNoFeedLine);
        return;
    }
    // 2-4. The off switches.
    if (appKey_.empty()) {
        orlen::Log::line(kNoAppKeyLine);
        return;
    }
    if (orlen::OrlenEnvPolicy::isEphemeralInstance(environment_)) {
        orlen::Log::line(kTestInstanceLine);
        return;
    }
    // Only the exact value 1 switches the updater off; 0, true or an empty value leaves it on.
    if (orlen::lookup(environment_, "QX_UPDATE_OFF") == std::optional<std::string>("1")) {
        orlen::Log::line(kSwitchedOffLine);
        return;
    }
    // 5. A swap cut off by a crash or a power loss is put right first.
    flow_.restoreCutOffSwapAtLaunch();
    // 6. Only a copy in an installable place it may write is ever replaced.
    if (!QXUpdate::installsInPlace(config_.bundlePath, config_.home)) {
        QXUpdate::trace("running from " + config_.bundlePath +
                        ", which is not an installable location (outside /opt and ~/.local/opt, or inside another "
                        "install folder): updater off, so the feed cannot replace this copy");
        return;
    }
    // The place itself has just passed, so what this adds is the test that the parent folder is
    // writable. No dialog text is asked for, because a launch only logs the refusal.
    if (auto refused = placeRefusal(nullptr, nullptr)) {
        QXUpdate::trace("running from " + config_.bundlePath + ", which " + *refused + ": updater off");
        return;
    }
    // 7. The check signal.
    signal_ = std::make_unique<UpdateCheckSignal>(sessionBus_, appKey_, [this] {
        QXUpdate::trace("background check requested by notification");
        // The request may come from outside the process, so it counts as a background check and
        // obeys the automatic switch.
        if (autoEnabled()) checkNow(false);
    });
    // 8-10.
    settleLastSwap();
    firstCheck_ = clock_.after(config_.firstCheckAfter, [this] { backgroundCheckIfEnabled(); });
    armPeriodicCheck();
}

void QXUpdateService::backgroundCheckIfEnabled() {
    if (autoEnabled()) checkNow(false);
}

void QXUpdateService::armPeriodicCheck() {
    timer_ = clock_.after(config_.checkEvery, [this] {
        // Each timer fires once, so it is armed again here, and before the check. This happens
        // with automatic checks switched off too, so switching them on takes effect at the next
        // tick without a restart.
        armPeriodicCheck();
        backgroundCheckIfEnabled();
    });
}

void QXUpdateService::settleLastSwap() {
    auto to = orlen::UpdaterServiceSettings::justUpdatedTo.stored(store_);
    if (!to) return;
    // The mark is removed before the outcome is judged, so one swap is counted once: a later
    // launch with no new swap finds no mark and returns above.
    orlen::UpdaterServiceSettings::justUpdatedTo.remove(store_);
    const std::string running = currentVersion().version;
    // The version this process was launched with is compared, so the swap counts as done only when
    // the new copy is really the one running.
    if (*to == running) {
        orlen::UpdaterServiceSettings::swapFailVersion.remove(store_);
        orlen::UpdaterServiceSettings::swapFailCount.remove(store_);
        QXUpdate::trace("running v" + *to + " after a swap; update took");
        onMainWithHooks([v = *to](const Hooks& hooks) { hooks.onJustUpdated(v); });
        return;
    }
    // Failures are counted per version. With 2.1 stored at count 1, another failed swap to 2.1
    // gives 2, while a failed swap to 2.2 starts again at 1. A negative stored count is treated as
    // 0.
    std::int64_t n = 0;
    if (orlen::UpdaterServiceSettings::swapFailVersion.stored(store_) == to)
        n = std::max<std::int64_t>(orlen::UpdaterServiceSettings::swapFailCount.read(store_), 0);
    ++n;
    orlen::UpdaterServiceSettings::swapFailVersion.write(store_, *to);
    orlen::UpdaterServiceSettings::swapFailCount.write(store_, n);
    QXUpdate::trace("swap to v" + *to + " did not take (attempt " + std::to_string(n) + " of " +
                    std::to_string(kSwapAttempts) + "); still running v" + running);
    if (n >= kSwapAttempts)
        status("v" + *to + " could not be installed after " + std::to_string(n) + " attempts. Automatic retries are paused");
}

// Every refusal comes before the in-flight flag is taken, so none of them has to give it back.
// Only some refusals show a dialog, and then only for an interactive check; a background check is
// refused with just a trace.
void QXUpdateService::checkNow(bool interactive) {
    // 1.
    if (appKey_.empty()) {
        QXUpdate::trace("check requested but appKey is empty; updater disabled");
        return;
    }
    if (config_.feedBase.empty()) {
        QXUpdate::trace("check requested but no update feed is set; updater disabled");
        if (interactive) alert("Updates are not set up", "This build has no update feed, so it cannot update itself.");
        return;
    }
    // A test instance never reaches a real feed: it could install and quit
    // in the middle of the test.
    if (orlen::OrlenEnvPolicy::isEphemeralInstance(environment_)) {
        auto base = orlen::ServiceBase::parse(config_.feedBase);
        // A feed base that cannot be parsed is refused as well, since nothing shows that it is
        // local.
        if (!base || !base->isLoopback()) {
            QXUpdate::trace("check refused in a test instance: the feed is not on this computer");
            return;
        }
    }
    // 2.
    std::string title, message;
    if (auto refused = placeRefusal(&title, &message)) {
        QXUpdate::trace("check refused: " + config_.bundlePath + " " + *refused);
        if (interactive) alert(title, message);
        return;
    }
    // 3-4. One check at a time: the flag is taken, never read then set.
    if (inFlight_.exchange(true)) {
        QXUpdate::trace(std::string("check requested (interactive=") + word(interactive) +
                        ") while a check is already in flight; not started");
        if (interactive)
            alert("Already checking for updates",
                  "A check started a moment ago is still running. If it finds a newer build, it will offer to install it.");
        return;
    }
    QXUpdate::trace(std::string("check started (interactive=") + word(interactive) + ", feed " + config_.feedBase + "/" +
                    appKey_ + ")");
    // The caller returns at once and the check runs on the queue. Capturing this is sound because
    // the destructor waits for the queue to empty.
    q_.post([this, interactive] {
        // The flag is given back however the check ends, a throw included,
        // or no check would ever run again.
        struct GiveBack {
            std::atomic<bool>& flag;
            ~GiveBack() { flag = false; }
        } giveBack{inFlight_};
        // The flag covers the check only until this call returns; work the flow leaves for later
        // is not held back by it.
        flow_.runCheck(interactive);
    });
}

void QXUpdateService::status(const std::string& text) {
    QXUpdate::trace(text);
    onMainWithHooks([text](const Hooks& hooks) { hooks.onStatus(text); });
}

// Runs the job on the main queue if the hooks still exist by then, otherwise runs ended, if given;
// never both. The lock keeps the hooks alive during the job but not the service, so a job should
// capture values and not this.
void QXUpdateService::onMainWithHooks(std::function<void(const Hooks&)> job, std::function<void()> ended) const {
    orlen::MainQueue::post([hooks = std::weak_ptr<const Hooks>(hooks_), job = std::move(job), ended = std::move(ended)] {
        if (auto live = hooks.lock()) job(*live);
        else if (ended) ended();
    });
}

void QXUpdateService::alert(const std::string& title, const std::string& message) {
    onMainWithHooks([title, message](const Hooks& hooks) {
        if (hooks.prompts) {
            // The notice answers a request of the user's: the application comes forward.
            orlen::AppActivation::activateIgnoringOthers();
            hooks.prompts->notice(title, message);
        }
        else
            // No dialogs installed (a run without windows): the notice is logged.
            orlen::Log::line("[QXUpdate] notice: " + title + ": " + message);
    });
}

void QXUpdateService::warnBuild(const std::string& text) const {
    QXUpdate::trace("warning: the build in bundle.json is '" + text + "' (not an integer); comparing as build 0");
}

// The version this process was launched as, which stays the same after a swap on disk. Build text
// 41 gives build 41; missing or non-integer text gives 0 with a warning. An unreadable bundle
// gives 0 without one, as the constructor has already logged it.
QXUpdateService::Version QXUpdateService::currentVersion() const {
    Version v{runningVersion_, 0};
    if (!bundleReadable_) return v;
    auto build = runningBuildText_ ? Appcast::strictInteger(*runningBuildText_) : std::nullopt;
    if (build)
        v.build = *build;
    else
        warnBuild(runningBuildText_.value_or(""));
    return v;
}

// Reads the bundle again at each call, so after a swap it can differ from currentVersion().
// Without a version there is no answer; an unusable build quietly becomes 0.
std::optional<QXUpdateService::Version> QXUpdateService::diskVersion() const {
    auto members = BundleIdentity::members(config_.bundlePath);
    if (!members || !members->version) return std::nullopt;
    std::int64_t build = 0;
    if (members->build) build = Appcast::strictInteger(*members->build).value_or(0);
    return Version{*members->version, build};
}

namespace {
// Update traffic: https only, redirects included, waiting at most kFetchLimit.
orlen::HttpClient::Request updateTraffic(orlen::HttpClient::Request request) {
    request.httpsOnly = true;
    // Lowers a longer limit but never raises a shorter one: the feed's 20 seconds stay 20, while
    // 600 would become 180.
    request.totalLimit = std::min(request.totalLimit, kFetchLimit);
    return request;
}
}  // namespace

std::optional<std::string> QXUpdateService::syncFetch(orlen::HttpClient::Request request) {
    auto response = http_.get(updateTraffic(std::move(request)));
    // Only 200 counts as success; any other status gives no body, so an error page is never taken
    // for content.
    if (response.status != 200) return std::nullopt;
    return std::move(response.body);
}

// Hands the body to take instead of returning it, for content that should not be held in memory as
// one string. The result rests on the status alone.
bool QXUpdateService::syncFetchTo(orlen::HttpClient::Request request,
                                  const std::function<bool(std::string_view)>& take) {
    return http_.get(updateTraffic(std::move(request)), take).status == 200;
}

std::expected<std::string, QXUpdate::Error> QXUpdateService::downloadAndVerify(const Appcast& feed) {
    return download_.downloadAndVerify(feed);
}

QXUpdateService::ToolResult QXUpdateService::run(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    auto done = orlen::ProcessStart::collect(argv);
    if (!done) return {};
    // Output that is not valid UTF-8 is dropped while the exit status is kept, so a result can
    // report success with empty text.
    return {done->status == 0, orlen::unicode::isValidUTF8(done->output) ? std::move(done->output) : std::string()};
}

// The folder and its details change under one lock, so they always belong together; a newer staged
// update replaces the one held before.
void QXUpdateService::hold(const std::string& staged, const Appcast& feed) {
    std::lock_guard guard(stateLock_);
    pendingStaged_ = staged;
    pending_ = PendingMeta{feed.version, feed.notes, feed.notesURL, feed.critical};
}

// Hands the staged folder to one caller only: when two installs race, the second gets nothing. The
// details in pending_ stay, so returnPending() needs just the folder to restore the update.
std::optional<QXUpdateService::Claimed> QXUpdateService::claimPending() {
    std::lock_guard guard(stateLock_);
    if (!pendingStaged_) return std::nullopt;
    Claimed out{std::move(*pendingStaged_), pending_.version};
    // Moving the string out leaves the optional engaged, so without this reset the update would
    // still look pending, with a moved-from path.
    pendingStaged_.reset();
    return out;
}

void QXUpdateService::returnPending(const std::string& staged) {
    std::lock_guard guard(stateLock_);
    // If a newer update was held between the claim and the return, it stays, because pending_
    // already describes that one.
    if (!pendingStaged_) pendingStaged_ = staged;
}

// The answer may be out of date as soon as the lock is released; code about to install has to rely
// on claimPending() instead.
bool QXUpdateService::hasPendingUpdate() {
    std::lock_guard guard(stateLock_);
    return pendingStaged_.has_value();
}

// A copy of the details last held. They outlive a claim, so this alone does not show that an
// update is waiting.
QXUpdateService::PendingMeta QXUpdateService::pendingMeta() {
    std::lock_guard guard(stateLock_);
    return pending_;
}

std::optional<Appcast> QXUpdateService::fetchAppcast() {
    const std::string url = config_.feedBase + "/" + appKey_ + "/appcast.json";
    // The key comes from connect() unchecked, so the joined address is tested before it is used. A
    // bad address and a failed fetch look the same to the caller: no feed.
    if (!orlen::HttpClient::isValidURL(url)) return std::nullopt;
    orlen::HttpClient::Request request;
    request.url = url;
    request.totalLimit = kFeedLimit;
    // Every check sees the feed as published now: no cache on the way.
    request.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    auto body = syncFetch(request);
    if (!body) return std::nullopt;
    return Appcast::parse(*body);
}

}  // namespace qx
