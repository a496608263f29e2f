#include "Shell/AppDelegate.hpp"

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Shell/OrlenLiveWork.hpp"

namespace orlen {

AppDelegate::AppDelegate(AppControl& control, AppHooks& hooks, EnvMap environment, std::vector<std::string> arguments,
                         Defaults& defaults, Options options)
    : control_(control),
      hooks_(hooks),
      environment_(std::move(environment)),
      arguments_(std::move(arguments)),
      defaults_(defaults),
      options_(std::move(options)) {}

std::optional<std::string> AppDelegate::env(const char* name) const {
    auto it = environment_.find(name);
    if (it == environment_.end()) return std::nullopt;
    return it->second;
}

bool AppDelegate::headless() const { return env("ORLEN_VERIFY_HEADLESS") == std::optional<std::string>("1"); }

bool AppDelegate::commandLineLaunch() const {
    for (size_t i = 1; i < arguments_.size(); ++i)
        if (arguments_[i].rfind("--", 0) == 0) return true;
    return false;
}

std::optional<double> AppDelegate::benchQuitAfter(const EnvMap& environment) {
    auto it = environment.find("ORLEN_BENCH_QUIT_AFTER");
    double seconds = 0;
    if (it == environment.end() || !OrlenEnvPolicy::readNumber(it->second, seconds)) return std::nullopt;
    if (seconds != seconds || seconds > 1e9) return std::nullopt;  // NaN, or later than any run lasts
    return seconds < 0 ? 0.0 : seconds;
}

void AppDelegate::mark(const std::string& text) {
    if (hooks_.timingMark) hooks_.timingMark(text);
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() {
    if (!hooks_.quickPlayerControllersShown) return true;
    for (bool shown : hooks_.quickPlayerControllersShown())
        if (!shown) return false;
    return true;
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate(std::function<void(bool)> reply) {
    if (env("ORLEN_VERIFY_QUITHANG") == std::optional<std::string>("1")) {
        // A test instance whose quit never completes: only the SIGTERM ceiling ends it.
        Log::line("ORLEN_QUIT: the quit is held by ORLEN_VERIFY_QUITHANG");
        return TerminateReply::later;
    }
    if (!defaults_.boolOr(clamshellEnabledKey, false)) return TerminateReply::now;
    MainQueue::post([this, reply = std::move(reply)] {
        // The lid setting goes back first; the restore never refuses the quit.
        auto done = [reply] { reply(true); };
        if (hooks_.clamshellRestore)
            hooks_.clamshellRestore(done);
        else
            done();
    });
    return TerminateReply::later;
}

void AppDelegate::applicationWillFinishLaunching() {
    if (headless())
        control_.setActivationPolicy(SwitcherGate::Policy::prohibited);
    else
        control_.startSwitcherGate();
    if (hooks_.registerLinkHandler) hooks_.registerLinkHandler();
    mark("will finish launching");
    if (hooks_.registerOpenHandler) hooks_.registerOpenHandler();
}

void AppDelegate::applicationDidFinishLaunching() {
    const bool cli = commandLineLaunch();
    // 1-3: the SIGTERM path first, then touch support and diagnostics.
    control_.installTerminationSignal();
    if (!cli && hooks_.touchReadyInstall) hooks_.touchReadyInstall(productName, true, true);
    control_.startDiagnostics();
    // 4: the feedback reporter.
    if (!cli && hooks_.feedbackActivate) hooks_.feedbackActivate(productKey, options_.feedbackIngestKey);
    // 5: was this launch made to open files (the hub stays asleep)?
    hubAsleep_ = hooks_.quickLaunchFinished ? hooks_.quickLaunchFinished() : false;
    mark(std::string("did finish launching (") + (hubAsleep_ ? "quick: opened by a file, hub asleep" : "hub") + ")");
    // 6: a benchmark run quits by itself.
    if (auto after = benchQuitAfter(environment_)) {
        benchQuit_ = MainQueue::after(*after, [this] {
            mark("bench quit");
            control_.terminate();
        });
    }
    // 7-9: the updater.
    if (hooks_.updaterConnect)
        hooks_.updaterConnect(productKey, [] { return OrlenLiveWork::holdReason().has_value(); });
    if (hooks_.updateExperienceAdopt) hooks_.updateExperienceAdopt(productName);
    if (!cli && !OrlenEnvPolicy::isEphemeralInstance(environment_) && hooks_.cloudSyncStartAutoPush)
        hooks_.cloudSyncStartAutoPush();
    if (hooks_.installUpdaterDialogs) hooks_.installUpdaterDialogs();
    if (hooks_.updaterStart) hooks_.updaterStart();
    // 10: the logo mark and the play colour, now or after the first Quick Player picture.
    if (!env("ORLEN_VERIFY_NOAPPLY")) {
        AppHooks* hooks = &hooks_;
        auto apply = [hooks] {
            if (hooks->markMigrateToShippedOnce) hooks->markMigrateToShippedOnce();
            if (hooks->markApply) hooks->markApply();
            if (hooks->playColorPull) hooks->playColorPull();
        };
        if (!hubAsleep_)
            apply();
        else if (hooks_.quickPlayerAfterFirstPixels)
            hooks_.quickPlayerAfterFirstPixels(apply);
    }
    // 11-15.
    if (hooks_.appearanceApply) hooks_.appearanceApply();
    if (hooks_.permissionsConfigure) hooks_.permissionsConfigure(true);
    if (!OrlenEnvPolicy::usesVerifyJar(environment_) && hooks_.pellimarRecordInstalledBinary)
        hooks_.pellimarRecordInstalledBinary();
    if (auto cards = env("ORLEN_PROBE_BATTERY_CARDS"); cards && hooks_.batteryRenderCards)
        hooks_.batteryRenderCards(*cards);
    if (hooks_.comingSoonRenderStartIfAsked) hooks_.comingSoonRenderStartIfAsked();
    if (hooks_.homeRenderStartIfAsked) hooks_.homeRenderStartIfAsked();
    if (hooks_.settingsRenderStartIfAsked) hooks_.settingsRenderStartIfAsked();
    // 16: only a hub with a screen goes on.
    if (headless() || hubAsleep_) return;
    if (hooks_.bigScreenOfferStart) hooks_.bigScreenOfferStart();
    if (hooks_.batteryGuardStart) hooks_.batteryGuardStart();
    ensureWindowAtLaunch();
}

void AppDelegate::ensureWindowAtLaunch() {
    windowCheck_ = MainQueue::after(options_.windowCheckDelay, [this] {
        if (control_.hasCountingWindow()) return;
        Log::line("ORLEN_LAUNCH: no window 2 s after launch; asking for a reopen in the background");
        if (auto error = control_.reopenInBackground()) Log::line("ORLEN_LAUNCH: reopen failed: " + *error);
    });
}

}  // namespace orlen
