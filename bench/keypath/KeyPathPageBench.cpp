// A trusted Space through XTEST until the channel page's keydown: once with
// the sidebar button focused, where the key monitor hands the key to the page
// script, and once typed into the focused page itself, in the same run. The
// page notes its wall-clock time; the press is stamped on the same clock.
#include "support/BenchStats.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "Commands/TileKeys.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/MainQueue.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/KeySteps.hpp"
#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;

namespace {

double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Press-to-keydown times of `rounds` Spaces with `focus` holding the focus.
std::vector<double> measure(webharness::WebHarness& page, GtkWidget* focus, int rounds) {
    page.eval("window.times = [], true");
    page.pressKey(XK_Shift_L, {}, focus);  // raises and focuses the window; the page ignores Shift
    Display* x = gdk_x11_display_get_xdisplay(gtk_widget_get_display(page.window()));
    KeyCode space = XKeysymToKeycode(x, XK_space);
    std::vector<double> out;
    for (int i = 0; i < rounds; ++i) {
        double pressed = wallMs();
        XTestFakeKeyEvent(x, space, True, CurrentTime);
        XTestFakeKeyEvent(x, space, False, CurrentTime);
        XSync(x, False);
        if (!page.waitFor("window.times.length > " + std::to_string(i), 10)) break;
        double heard = page.eval("window.times[" + std::to_string(i) + "]").get<double>();
        out.push_back(heard - pressed);
        page.pump(0.02);
    }
    return out;
}

}  // namespace

int main() {
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) return 1;
    webharness::FixtureServer server({ORLEN_KEYPATH_BENCH_PAGES});
    webharness::HarnessOptions options;
    options.sidebar = true;
    webharness::WebHarness page(options);
    if (!page.load(server.urlA("/keytime.html"))) return 1;

    NotificationCenter notices;
    PreferenceStores preferences(PreferenceStores::userFolder(), Defaults::Mode::File, notices);
    ShortcutStore store(preferences.standardStore());
    test::KeySteps steps;
    steps.onTileKeys = [&](const KeyCombo& chord) { return TileKeys::deliver(store, chord, page.view()); };
    KeyRouter router(store, steps);
    router.installMonitor();

    const int rounds = 60;
    auto sidebar = measure(page, page.sidebar(), rounds);
    auto focused = measure(page, GTK_WIDGET(page.view()), rounds);
    if (sidebar.size() != rounds || focused.size() != rounds) {
        std::fprintf(stderr, "keypath: the page did not hear every press\n");
        return 1;
    }
    std::printf("press-to-page-sidebar-p95 %.2f ms (limit 16.7 ms)\n", bench::percentile(sidebar, 0.95));
    std::printf("press-to-page-sidebar-median %.2f ms\n", bench::median(sidebar));
    std::printf("press-to-page-focused-p95 %.2f ms (same run)\n", bench::percentile(focused, 0.95));
    std::printf("press-to-page-focused-median %.2f ms (same run)\n", bench::median(focused));
    return 0;
}
