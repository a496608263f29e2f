/*
 * Runs the application's launch and quit steps in a fixed order, handing each to a service it was
 * given. Launch has two halves: link and file handlers are registered first, then the services
 * start. Three conditions thin out the second half: a command line launch, a headless run and a
 * launch made to open files, which leaves the hub asleep. Quitting is either allowed at once or
 * answered later through a callback, after the lid setting is restored.
 */
#include "Shell/AppDelegate.hpp"

#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Shell/LifeCycle.hpp"
#include "Support/OrlenLiveWork.hpp"

namespace orlen {

AppDelegate::AppDelegate(AppControl& control, const LaunchServices& services, LifeCycle& life, ShellRun verify,
                         std::vector<std::string> arguments, Defaults& defaults, OrlenLiveWork& liveWork,
                         Timeline& checks, Options options)
    : control_(control),
      services_(services),
      life_(life),
      verify_(std::move(verify)),
      arguments_(std::move(arguments)),
      defaults_(defaults),
      liveWork_(liveWork),
      checks_(checks),
      options_(std::move(options)) {
    // A quit within the check's delay must not lead to a reopen, so the pending window check is
    // cancelled. The handler captures `this`, hence the disconnect in the destructor.
    quitting_ = life_.willTerminate.connect([this] { windowCheck_.cancel(); });
}

AppDelegate::~AppDelegate() { quitting_.disconnect(); }

bool AppDelegate::commandLineLaunch() const {
    // Starts at 1 to skip the program's own name. A file path such as "film.mkv" does not count,
    // while any argument that begins with "--" does.
    for (size_t i = 1; i < arguments_.size(); ++i)
        if (arguments_[i].rfind("--", 0) == 0) return true;
    return false;
}

void AppDelegate::mark(const std::string& text) { services_.timing.mark(text); }

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() {
    // One controller that is not shown is enough to keep the application running. With an empty
    // list the loop finds none and the answer is true.
    for (bool shown : services_.quickPlayer.controllersShown())
        if (!shown) return false;
    return true;
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate(std::function<void(bool)> reply) {
    if (verify_.quitHang) {
        // A test instance whose quit never completes: only the SIGTERM ceiling ends it.
        Log::line("ORLEN_QUIT: the quit is held by ORLEN_VERIFY_QUITHANG");
        return TerminateReply::later;
    }
    // Only when the setting records that Orlen changed the lid behaviour is there something to
    // restore; otherwise the quit need not wait.
    if (!ChannelKeysSettings::clamshellEnabledByOrlen.read(defaults_)) return TerminateReply::now;
    // Posted rather than called here, so the caller has received `later` before reply(true) can
    // arrive, even if the restore finishes at once.
    MainQueue::post([this, reply = std::move(reply)] {
        // The lid setting goes back first; the restore never refuses the quit.
        services_.clamshell.restore([reply] { reply(true); });
    });
    return TerminateReply::later;
}

void AppDelegate::applicationWillFinishLaunching() {
    if (headless())
        control_.setActivationPolicy(SwitcherGate::Policy::prohibited);
    else
        control_.startSwitcherGate();
    services_.links.registerHandler();
    mark("will finish launching");
    services_.files.registerHandler();
    life_.willFinishLaunching.emit();
}

void AppDelegate::applicationDidFinishLaunching() {
    const bool cli = commandLineLaunch();
    // 1-3: the SIGTERM path first, then touch support and diagnostics.
    control_.installTerminationSignal();
    if (!cli) services_.touch.install(productName, true, true);
    control_.startDiagnostics();
    // 4: the feedback reporter.
    if (!cli) services_.feedback.activate(productKey, options_.feedbackIngestKey);
    // 5: was this launch made to open files (the hub stays asleep)?
    hubAsleep_ = services_.quickPlayer.launchFinished();
    mark(std::string("did finish launching (") + (hubAsleep_ ? "quick: opened by a file, hub asleep" : "hub") + ")");
    // 6: a benchmark run quits by itself.
    if (auto after = verify_.benchQuitAfter) {
        benchQuit_ = MainQueue::afterCommon(*after, [this] {
            mark("bench quit");
            control_.terminate();
        });
    }
    // 7-9: the updater.
    services_.updater.connect(productKey, [this] { return liveWork_.holdReason().has_value(); });
    services_.updater.adoptExperience(productName, OrlenBrand::emberGold());
    if (!cli && !verify_.testInstance) services_.cloudSync.startAutoPush();
    services_.updater.installDialogs();
    services_.updater.start();
    // 10: the logo mark and the play colour, now or after the first Quick Player picture.
    if (!verify_.noApply) {
        // apply may run long after this function has returned, so it copies a pointer to the brand
        // service and refers to no local variable.
        BrandLaunch* brand = &services_.brand;
        auto apply = [brand] {
            brand->migrateMarkToShippedOnce();
            brand->applyMark();
            brand->pullPlayColor();
        };
        if (!hubAsleep_)
            apply();
        else
            services_.quickPlayer.afterFirstPixels(apply);
    }
    // 11-15.
    services_.appearance.apply();
    services_.permissions.configure(true);
    if (!verify_.verifyJar) services_.installRecord.recordInstalledBinary();
    if (verify_.batteryCards) services_.renders.batteryCards(*verify_.batteryCards);
    services_.renders.comingSoonIfAsked();
    services_.renders.homeIfAsked();
    services_.renders.settingsIfAsked();
    // 16: only a hub with a screen goes on.
    if (!headless() && !hubAsleep_) {
        // A launch that opened files skips the window check too; otherwise the check could ask for
        // a reopen while the hub is meant to stay asleep.
        services_.guards.startBigScreenOffer();
        services_.guards.startBatteryGuard();
        ensureWindowAtLaunch();
    }
    life_.didFinishLaunching.emit();
}

void AppDelegate::ensureWindowAtLaunch() {
    // Keeping the handle in windowCheck_ is what lets the quit handler cancel the check. When it
    // fires, a window that counts ends it quietly; otherwise one reopen is requested, and a
    // failure is logged without another try.
    windowCheck_ = checks_.after(options_.windowCheckDelay, [this] {
        if (control_.hasCountingWindow()) return;
        Log::line("ORLEN_LAUNCH: no window 2 s after launch; asking for a reopen in the background");
        if (auto error = control_.reopenInBackground()) Log::line("ORLEN_LAUNCH: reopen failed: " + *error);
    });
}

}  // namespace orlen
