// The Remote pane, measured in one run:
// - tick_ms: the main loop's time in each of the pane's one-second ticks
//   (the paired phones read from the store, the relay links reconciled and
//   the redraw their change brings) with ten paired phones, over 60 ticks,
//   median and worst;
// - qr_render_ms: the pairing link's QR code encoded and painted into a
//   120-point snapshot, a fresh link each time (median of 50).
// Prints "<figure> <value> <unit>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "ControlNetwork/JSONPairingStore.hpp"
#include "OrlenMarkKit/OrlenQRCode.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/BluetoothControl.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "RemoteHost/PointerControl.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "SettingsWindow/RemoteSettingsCompact.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "support/ProgramDrawing.hpp"
#include "support/QuietRemoteInput.hpp"
#include "support/RemoteHooks.hpp"

using namespace orlen;
using SteadyClock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Converts to floating-point milliseconds, so fractions survive: 250 microseconds gives 0.25. The
// earlier time goes first; swapped arguments give a negative figure.
double ms(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}
// Sorts its own copy, so the caller's order stays. An even count takes the upper of the two middle
// values: 60 ticks give index 30, the 31st smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
// Dispatches whatever is ready without blocking and stops at the first pass that finds nothing.
void drain() {
    while (g_main_context_iteration(nullptr, false)) {
    }
}

}  // namespace

int main() {
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_settings_remote: no display\n");
        return 2;
    }
    // No Gtk::Application is made here, so gtkmm's type wrappers have to be set up by hand before
    // the first widget.
    Gtk::init_gtkmm_internals();
    const fs::path root = fs::temp_directory_path() / ("orlen-bench-settings-remote-" + std::to_string(getpid()));
    fs::create_directories(root / "support");
    {
        // The block ends this store's life before RemoteControl is made over the same support
        // folder.
        JSONPairingStore store(root / "support" / JSONPairingStore::fileName, true);
        for (int i = 0; i < 10; ++i) {
            // Each phone gets its own key, 32 bytes of the value i + 1, so no two phones share a
            // key hash.
            Bytes key(32, static_cast<std::uint8_t>(i + 1));
            char id[32];
            std::snprintf(id, sizeof id, "%08X-phone-%d", 0x10000000 + i, i);
            store.save({id, "Phone " + std::to_string(i + 1), Pairing::keyHashOf(key), 1'766'102'400.0 + i}, key);
        }
    }
    Defaults preferences("bench-remote", root / "preferences", Defaults::Mode::Memory);
    NotificationCenter notifications;
    OrlenLiveWork liveWork;
    RemoteControl::Environment e;
    e.support = root / "support";
    // Held as a raw pointer, so the preferences are declared before the remote and outlive it.
    e.defaults = &preferences;
    e.clock = Clock::system();
    e.testInstance = true;
    e.loopbackOnly = true;
    e.logFolder = root / "logs";
    test::withoutPages(e.commands);
    RemoteControl remote(std::move(e), notifications, liveWork);
    remote.start(nullptr);
    // Without a running server the run prints a reason in place of the figures and still exits
    // with 0.
    if (!remote.running()) {
        std::printf("tick_ms NOT MEASURED (the control server did not start: %s)\n",
                    remote.failure.get().value_or("").c_str());
        return 0;
    }
    PointerControl pointer(preferences, PointerControl::system(Gdk::Display::get_default()));
    bench::QuietRemoteInput quiet(root / "hid", "bench-remote-siri");
    BluetoothControl bluetooth("unix:path=" + (root / "no-bus").string());
    BluetoothPaneAutomation automation(bluetooth, BluetoothPaneAutomation::Options{});
    SiriRemotePairing pairing(SiriRemotePairing::Dependencies{quiet.input, automation, quiet.access, quiet.timeline,
                                                              [](const std::string&) {}, [] { return std::string("op"); }});
    RemoteSettingsCompact::Television television{[](const std::string&) {}, [] {}, [] {
                                                     return std::vector<BigScreenOffer::Saved>{};
                                                 },
                                                 [](const std::string&) {}, [](std::function<void(bool)> done) {
                                                     done(false);
                                                 },
                                                 [] {}};
    FakeAppearance appearance;
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), Clock::system()};
    // The pane reads its time from this variable by reference, so the loop below can move it on a
    // second per tick without waiting one.
    double now = 1'800'000'000;
    Gtk::Window window;
    window.set_default_size(900, 1400);
    auto* pane = Gtk::make_managed<RemoteSettingsCompact>(
        SettingsContext{appearance, preferences, popups},
        RemoteSettingsCompact::Services{remote, pointer, pairing, quiet.input, automation, television, notifications,
                                        [&] { return now; }, "en_US", nullptr});
    window.set_child(*pane);
    window.present();
    MainQueue::runUntil([&] { return pane->get_mapped(); }, 10);
    MainQueue::runFor(0.3);
    // Checked before timing, since ticks over another number of phones would not be the figure
    // announced.
    if (remote.paired.get().size() != 10) {
        std::printf("tick_ms NOT MEASURED (the store lists %zu phones, not 10)\n", remote.paired.get().size());
        return 0;
    }
    std::vector<double> ticks;
    for (int i = 0; i < 60; ++i) {
        now += 1;
        const auto start = SteadyClock::now();
        pane->tick();
        // Work the tick has queued on the main loop and is already ready counts towards its time;
        // the pause after the measurement does not.
        drain();
        ticks.push_back(ms(start, SteadyClock::now()));
        MainQueue::runFor(0.02);
    }
    std::printf("tick_ms %.3f ms\n", median(ticks));
    // The median sorted only a copy; the two figures below need the ticks themselves in order.
    std::sort(ticks.begin(), ticks.end());
    // Multiplies before dividing to stay in whole numbers: 60 * 9 / 10 is index 54, leaving five
    // ticks above it.
    std::printf("tick_ms_p90 %.3f ms\n", ticks[ticks.size() * 9 / 10]);
    std::printf("tick_ms_worst %.3f ms\n", ticks.back());

    std::vector<double> draws;
    for (int i = 0; i < 50; ++i) {
        char text[256];
        // The padded numbers keep every link at 128 characters while its content changes, from
        // port 50000 and code 100000 to 50049 and 100343, so each round encodes new text of equal
        // length.
        std::snprintf(text, sizeof text,
                      "orlen://pair?u=https://192.168.1.20:%d&c=%06d&n=Computer&f=%064d", 50000 + i, 100000 + i * 7,
                      i);
        auto snapshot = Gtk::Snapshot::create();
        const auto start = SteadyClock::now();
        OrlenQRCode::draw(*snapshot, text, 0.24, 120, 120, 2);
        // Collects what was drawn as a render node, null if nothing was, which the caller must
        // release. The node is not passed to a renderer, so that cost is not in the figure.
        GskRenderNode* node = gtk_snapshot_to_node(snapshot->gobj());
        if (node) gsk_render_node_unref(node);
        draws.push_back(ms(start, SteadyClock::now()));
    }
    std::printf("qr_render_ms %.3f ms\n", median(draws));
    // Takes the pane out while the objects it was given still exist, then runs what that left
    // queued before the folder is deleted.
    window.unset_child();
    drain();
    fs::remove_all(root);
    return 0;
}
