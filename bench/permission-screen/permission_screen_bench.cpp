// bench_permission_screen BUILD: the permission screen in a window; times one
// waiting tick, then the time from the stub access helper's exit to the
// screen reading "Granted" under a host that refreshes its readings once a
// second, beside that refresh's own period.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "OrlenApp/Permissions/PermissionScreen.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "support/BenchStats.hpp"
#include "support/ProgramDrawing.hpp"

using namespace qx;
using orlen::MainQueue;
using Clock = std::chrono::steady_clock;
namespace bench = orlen::bench;
namespace fs = std::filesystem;

namespace {

// The slot stays null until main sets it, which it does before the host goes into the helper's
// setup.
struct Host final : QXGrantCardHost {
    Gtk::Overlay* slot = nullptr;
    Gtk::Overlay* cardSlot() override { return slot; }
};

// Ticks only when the bench says so.
struct ManualTicker final : QXWaitTicker {
    // An empty `fn` is the stopped state. A start while one is held keeps the first callback, and
    // stop drops it. The bench calls `fn` directly, so the ticker must be running at that moment:
    // calling an empty std::function throws.
    std::function<void()> fn;
    void start(std::function<void()> tick) override {
        if (!fn) fn = std::move(tick);
    }
    void stop() override { fn = nullptr; }
    bool running() const override { return static_cast<bool>(fn); }
};

QXWizardBrand brand() {
    // Each colour is a function that ignores its bool argument, so the screen gets the same colour
    // whichever value it passes.
    auto c = [](double r, double g, double b) { return [=](bool) { return QXWizardColor{r, g, b, 1}; }; };
    return QXWizardBrand(c(0.04, 0.44, 0.96), c(0.1, 0.1, 0.12), c(0.4, 0.4, 0.45), c(0.97, 0.97, 0.98), c(1, 1, 1),
                         c(0.02, 0.38, 0.86), {});
}

// Wall time and not the steady clock, because the result is compared with the epoch seconds that
// `date` writes from the stub's shell.
double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The access helper where the grant route trusts it: every folder up to "/" root's alone.
std::optional<fs::path> trustedHelper(const fs::path& build) {
    // The build folder is tried first, then the fixed one under /var/lib. The process id in the
    // path keeps runs side by side apart.
    for (const fs::path& root : {build, fs::path("/var/lib/orlen-bench")}) {
        const fs::path base = root / "permission-screen-bench" / std::to_string(::getpid());
        const fs::path helper = base / "libexec/orlen-player/orlen-access-helper";
        std::error_code ec;
        fs::create_directories(helper.parent_path(), ec);
        if (ec) continue;
        // Climbs from the helper's folder up to and including `root`, stopping at root's parent.
        // With a root of /b/x the last folder set is /b/x and /b is left alone. Errors are not
        // looked at here, since safeInstall below gives the verdict on the result.
        for (fs::path at = helper.parent_path(); at != root.parent_path(); at = at.parent_path())
            fs::permissions(at, fs::perms(0755), ec);
        std::ofstream(helper) << "#!/bin/sh\nexit 0\n";
        fs::permissions(helper, fs::perms(0755), ec);
        // The route's own check picks the folder. A refused tree is removed, from the process id's
        // folder down, before the next root is tried.
        if (GrantRoute::safeInstall(helper)) return helper;
        fs::remove_all(base, ec);
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path build = argc > 1 ? argv[1] : fs::current_path();
    bench::ProgramDrawing drawing;
    if (!gtk_init_check()) return 1;
    Gtk::init_gtkmm_internals();

    const fs::path work = fs::path(g_get_tmp_dir()) / ("permission-screen-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const fs::path grantedFlag = work / "granted", exitStamp = work / "exit";
    const fs::path pkexec = work / "pkexec";
    // The prompt: the rule "takes effect", the exit time is noted, then the helper ends.
    std::ofstream(pkexec) << "#!/bin/sh\n: > '" << grantedFlag.string() << "'\ndate +%s.%N > '" << exitStamp.string()
                          << "'\nexit 0\n";
    // A file made through ofstream has no execute bit, and without one the stub could not be run.
    fs::permissions(pkexec, fs::perms(0755));

    Gtk::Window window;
    window.set_default_size(620, 700);
    auto* slot = Gtk::make_managed<Gtk::Overlay>();
    window.set_child(*slot);
    window.present();
    MainQueue::runUntil([&] { return window.get_mapped(); }, 10);
    Host host;
    host.slot = slot;
    orlen::Defaults defaults("org.orlenplayer.Player", work, orlen::Defaults::Mode::Memory);
    QXPermissionDragHelper::Setup setup{host, defaults};
    setup.appName = "Orlen Player";
    QXPermissionDragHelper helper(std::move(setup));
    QXDragCompanion companion(helper, {});
    ManualTicker ticker;

    // With no accepted helper `route` stays null: the waiting tick is still measured, but the
    // latency part is not.
    const auto helperPath = trustedHelper(build);
    std::unique_ptr<GrantRoute> route;
    if (helperPath)
        route = std::make_unique<GrantRoute>(GrantRoute::Family::pointer(), GrantRoute::Paths{pkexec, *helperPath},
                                             [&] { return fs::exists(grantedFlag); }, GrantRoute::Options{});
    // The flag file is the one source of truth for the grant: the stub creates it, and this
    // permission, the route's check and the refresh below all test for it.
    auto permission = [&] {
        return QXPermission("accessibility", "Pointer control", "So the phone's trackpad can move the pointer.",
                            {"Drag to move the pointer", "Tap to click", "Two fingers to scroll"},
                            "Orlen moves the pointer only when your paired phone asks.",
                            std::string(QXPermissionProbes::Pane::accessibility), [&] { return fs::exists(grantedFlag); },
                            {}, [&] { if (route) route->start(GrantRoute::Verb::install); }, true,
                            "The phone's buttons still work; the trackpad does not.", {"Orlen Player"}, std::nullopt,
                            true, std::nullopt, {}, false, true);
    };
    // Takes the granted reading as an argument, so the caller decides which reading the screen is
    // shown.
    auto inputs = [&](bool granted) {
        return PermissionScreen::Inputs{brand(), false, QXWizardProduct{"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}}, permission(), 0, 2, granted};
    };
    PermissionScreen::Services services{defaults, companion, ticker};
    // Looks `route` up at each call, so moving the pointer away for the waiting part makes the
    // screen find no route.
    services.route = [&](const std::string&) { return route.get(); };
    services.openPane = [](const std::string&, std::function<void()> then) { then(); };
    // Answers at once, before returning, and reports the permission as not held each time, so a
    // fresh check never brings the grant.
    services.freshProcessGrants = [](PermissionScreen::FreshAnswer done) {
        done(QXFreshCopy::Readings{{"accessibility", false}});
    };
    services.restartOrPresent = [](const std::vector<std::string>&, const std::optional<QXFreshCopy::Readings>&) {
        return false;
    };
    services.relaunchApp = [](bool) {};

    {
        // The waiting tick, with no helper behind the request.
        auto saved = std::move(route);
        PermissionScreen screen(services, inputs(false));
        slot->set_child(screen);
        MainQueue::runUntil([&] { return screen.get_mapped(); }, 10);
        // Puts the screen into its waiting state, which must start the ticker before the loop
        // calls `ticker.fn`. The request itself does nothing here, as `route` is null.
        screen.primaryAction();
        std::vector<double> ticks;
        for (int i = 0; i < 1200; ++i) {
            const auto t0 = Clock::now();
            // Called by hand, so the 1200 ticks need not take 1200 real seconds. Nothing has run
            // the stub yet, so the flag is absent and the ticks time waiting, not a grant.
            ticker.fn();
            ticks.push_back(bench::elapsedMs(t0, Clock::now()));
        }
        std::printf("waiting_tick_ms %.4f ms (median of 1200 counted seconds, %d fresh checks)\n",
                    bench::median(ticks), screen.freshChecks());
        std::printf("waiting_tick_p99_ms %.4f ms\n", bench::percentile(ticks, 0.99));
        // `screen` is a local of this block, so the slot lets go of it before it is destroyed.
        slot->unset_child();
        route = std::move(saved);
    }

    // This is an ordinary outcome on a machine without a suitable folder, so the exit status stays
    // 0 and the line says why the figure is absent.
    if (!route) {
        std::printf("exit_to_granted_ms NOT MEASURED (no folder here is root's alone, so the grant route trusts no helper)\n");
        return 0;
    }
    std::vector<double> latencies, periods;
    for (int run = 0; run < 5; ++run) {
        // A flag left by the previous run would read as granted before the press, and an old stamp
        // would pass for this run's exit time.
        fs::remove(grantedFlag);
        fs::remove(exitStamp);
        PermissionScreen screen(services, inputs(false));
        slot->set_child(screen);
        MainQueue::runUntil([&] { return screen.get_mapped(); }, 10);
        // The host reads the permission once a second, as the wizard's root view does.
        double last = wallSeconds();
        // The first period is counted from just before the timer is made, the later ones from tick
        // to tick.
        orlen::ScopedTimer refresh = MainQueue::every(1.0, [&] {
            const double now = wallSeconds();
            periods.push_back((now - last) * 1000);
            last = now;
            const bool held = fs::exists(grantedFlag);
            // The screen is updated only when the reading changes, so a tick that finds nothing
            // new leaves it alone.
            if (held != screen.inputs().isGranted) screen.update(inputs(held));
            return true;
        });
        screen.primaryAction();
        // The screen's text is the end point, so it must match word for word; a change of the
        // permission's name or of the wording makes each run time out. A missing label counts as
        // not there yet.
        const bool granted = MainQueue::runUntil(
            [&] { return screen.statusLabel() && screen.statusLabel()->get_text() == "Pointer control is on."; }, 10);
        // Taken before the stamp is opened, so reading the file adds nothing to the latency.
        const double at = wallSeconds();
        std::ifstream stamp(exitStamp);
        double exited = 0;
        // A missing or unreadable stamp ends the bench like a timeout does, since a latency from
        // an `exited` of 0 would be meaningless.
        if (!granted || !(stamp >> exited)) {
            std::printf("exit_to_granted_ms NOT MEASURED (the screen did not read Granted)\n");
            return 0;
        }
        // An exit stamped at 1000.20 s and the text seen at 1000.95 s give 750 ms.
        latencies.push_back((at - exited) * 1000);
        // The callback refers to `screen` and `last`, so it is stopped before either goes away.
        refresh.cancel();
        slot->unset_child();
    }
    std::printf("exit_to_granted_ms %.1f ms (slowest of %zu; median %.1f)\n", bench::percentile(latencies, 1.0),
                latencies.size(), bench::median(latencies));
    // Printed beside the latency because a grant that the refresh has to notice can wait up to one
    // period for the next tick.
    std::printf("refresh_floor_ms %.1f ms (the host's refresh period, median of %zu)\n", bench::median(periods),
                periods.size());
    std::error_code ec;
    fs::remove_all(work, ec);
    // Three parents up from the helper, past orlen-player and libexec, is the folder named by the
    // process id. The folders above it stay.
    if (helperPath) fs::remove_all(helperPath->parent_path().parent_path().parent_path(), ec);
    return 0;
}
