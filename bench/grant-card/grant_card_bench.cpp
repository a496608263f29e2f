// bench_grant_card WINDOWS: on a display with a window manager, makes WINDOWS
// client windows and times the window list beside xprop, one turn of the
// grant card's loop, and one drawing of the card.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "OrlenApp/Permissions/QXDragHelperCard.hpp"
#include "OrlenApp/Permissions/PermissionsSettings.hpp"
#include "OrlenApp/Permissions/QXPermissionDragHelper.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/X11WindowList.hpp"
#include "support/BenchStats.hpp"
#include "support/ProgramDrawing.hpp"

// After the toolkit's headers: Xlib's macros clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace orlen;
using Clock = std::chrono::steady_clock;

namespace {

// Works through two separate setups on one display. Plain Xlib windows are made first, so that
// reading the window list can be timed against spawning a command that asks for the same list.
// Then a GTK window with an overlay is shown, this host hands that overlay to the drag helper, and
// the helper's card is timed for its tick and its drawing. Each setup is waited for before its
// clock starts, because windows are mapped and listed asynchronously.
struct Host final : qx::QXGrantCardHost {
    Gtk::Overlay* slot = nullptr;
    Gtk::Overlay* cardSlot() override { return slot; }
};

// Waits for the window manager to list at least `n` clients.
bool listed(X11WindowList& list, std::size_t n) {
    // False after 20 s. The list may also hold windows of other programs, so the test is for at
    // least n.
    return MainQueue::runUntil([&] { return list.windows().size() >= n; }, 20);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 30;
    bench::ProgramDrawing drawing;
    if (!gtk_init_check()) return 1;
    Gtk::init_gtkmm_internals();

    Display* x = XOpenDisplay(nullptr);
    if (!x) return 1;
    // Xlib reads 32-bit property data as an array of long, even where long has 64 bits, so the
    // type must stay long.
    const long pid = ::getpid();
    const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
    for (int i = 0; i < count; ++i) {
        ::Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 10 * i, 10 * i, 300, 200, 0, 0, 0);
        XClassHint hint{const_cast<char*>("bench-window"), const_cast<char*>("Bench")};
        XSetClassHint(x, w, &hint);
        XChangeProperty(x, w, pidAtom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(x, w);
    }
    // Xlib buffers requests. Without the flush the window manager might not hear of the new
    // windows while the wait below goes on.
    XFlush(x);
    X11WindowList list(DisplayString(x));
    if (!listed(list, std::size_t(count))) {
        std::printf("window_list_ms NOT MEASURED (the window manager listed fewer than %d windows)\n", count);
    } else {
        std::vector<double> reads, xprops;
        for (int i = 0; i < 50; ++i) {
            const auto t0 = Clock::now();
            const auto windows = list.windows();
            reads.push_back(bench::elapsedMs(t0, Clock::now()));
            // A shorter list would be less work than the printed window count claims.
            if (windows.size() < std::size_t(count)) return 1;
        }
        for (int i = 0; i < 10; ++i) {
            const auto t0 = Clock::now();
            gchar* out = nullptr;
            gint status = 0;
            const char* args[] = {"xprop", "-root", "_NET_CLIENT_LIST_STACKING", nullptr};
            g_spawn_sync(nullptr, const_cast<gchar**>(args), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                         nullptr, nullptr, &out, nullptr, &status, nullptr);
            g_free(out);
            xprops.push_back(bench::elapsedMs(t0, Clock::now()));
        }
        std::printf("window_list_ms %.3f ms (%d windows)\n", bench::median(reads), count);
        std::printf("xprop_stacking_ms %.3f ms\n", bench::median(xprops));
    }

    Gtk::Window window;
    window.set_default_size(720, 420);
    auto* slot = Gtk::make_managed<Gtk::Overlay>();
    window.set_child(*slot);
    window.present();
    MainQueue::runUntil([&] { return window.get_mapped(); }, 10);
    Host host;
    host.slot = slot;
    Defaults defaults("org.orlenplayer.Player", g_get_tmp_dir(), Defaults::Mode::Memory);
    qx::PermissionsSettings::dragPanelStyle.write(defaults, "card");
    qx::QXPermissionDragHelper::Setup setup{host, defaults};
    setup.appName = "Orlen Player";
    qx::QXPermissionDragHelper helper(std::move(setup));
    qx::QXPermissionDragHelper::Presentation p;
    // The permission is never reported as granted, so the timed ticks stay in the waiting case.
    p.probe = [] { return false; };
    helper.present(p);
    // A mapped panel can still be without a size until its first layout, so the width is checked
    // as well.
    MainQueue::runUntil([&] { return helper.panel() && helper.panel()->get_mapped() && helper.panel()->get_width() > 0; }, 10);
    std::vector<double> ticks;
    for (int i = 0; i < 2000; ++i) {
        const auto t0 = Clock::now();
        helper.tick();
        // Milliseconds to microseconds: 0.004 ms is stored as 4.
        ticks.push_back(bench::elapsedMs(t0, Clock::now()) * 1000);
    }
    std::printf("tick_us %.2f us (median of 2000)\n", bench::median(ticks));
    std::vector<double> frames;
    for (int i = 0; i < 60; ++i) {
        const auto t0 = Clock::now();
        auto texture = qx::QXPermissionDragHelper::picture(*helper.panel());
        frames.push_back(bench::elapsedMs(t0, Clock::now()));
        if (!texture) {
            std::printf("card_frame_ms NOT MEASURED (no renderer for the card)\n");
            // Emptied so that frames timed before the failure do not print a median after the NOT
            // MEASURED line.
            frames.clear();
            break;
        }
    }
    if (!frames.empty()) std::printf("card_frame_ms %.3f ms (median of 60)\n", bench::median(frames));
    helper.hide();
    // Closing the connection also makes the X server destroy the windows created through it.
    XCloseDisplay(x);
    return 0;
}
