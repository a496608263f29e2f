// bench_wizard_window WORK: the permission wizard's window over the
// application's permission layer, with its home and stores in WORK, on a
// display with a window manager. Prints one refresh pass of the checklist
// beside one open and close of a device node and one listing of
// /sys/class/hidraw, the first frame after presenting, and the late frames of
// one row flight.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <gtk/gtk.h>
#include <gdkmm/monitor.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "App/PermissionsBinding.hpp"
#include "support/BenchStats.hpp"
#include "support/FramePaints.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

double microseconds(Steady::time_point from, Steady::time_point to) { return bench::elapsedMs(from, to) * 1000; }

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "bench-wizard-window";
    bench::ProgramDrawing drawing;
    if (!gtk_init_check()) return 1;
    Gtk::init_gtkmm_internals();

    const fs::path home = work / "home";
    fs::create_directories(home);
    PermissionsBinding::Setup setup;
    setup.environment = {{"HOME", home.string()}, {"QX_PERMISSION_WIZARD_STYLE", "checklist"}};
    setup.arguments = {"/opt/orlen-player/bin/orlen-player"};
    setup.login = {"unix:path=/nonexistent/bus", "/nonexistent/utmp", 50};
    setup.log = [](const std::string&) {};
    setup.identity.bundlePath = setup.arguments[0];
    setup.identity.arguments = setup.arguments;
    setup.identity.home = home.string();
    Defaults store("qx", work / "store", Defaults::Mode::Memory);
    PermissionsBinding binding(std::move(setup), store);
    binding.configure(false);
    auto& window = binding.window();

    // The application's own window is up before anyone presents the wizard:
    // a plain window stands for it, and its first frame is the peer.
    Gtk::Window plain;
    plain.set_default_size(640, 400);
    bench::Painted plainPainted;
    const auto p0 = Steady::now();
    plain.present();
    if (bench::spin([&] { return plain.get_realized(); })) {
        bench::watchPaints(GTK_WIDGET(plain.gobj()), plainPainted);
        if (bench::spin([&] { return plainPainted.count > 0; }))
            std::printf("plain_window_first_frame_ms %.2f ms (the first window of the process)\n",
                        bench::elapsedMs(p0, plainPainted.at));
    }

    // The first frame: from present to the end of the window's first paint.
    bench::Painted painted;
    const auto t0 = Steady::now();
    binding.present(true);
    if (!window.window() || !bench::spin([&] { return window.window()->get_realized(); })) {
        std::printf("first_frame_ms NOT MEASURED (the window was not made)\n");
        return 0;
    }
    bench::watchPaints(GTK_WIDGET(window.window()->gobj()), painted);
    if (!bench::spin([&] { return painted.count > 0; })) {
        std::printf("first_frame_ms NOT MEASURED (nothing was painted)\n");
        return 0;
    }
    std::printf("first_frame_ms %.2f ms\n", bench::elapsedMs(t0, painted.at));
    auto* view = window.view();
    bench::spin([&] { return view->get_width() > 1; });

    // One refresh pass beside a device node's open and close and a hidraw scan.
    std::vector<double> refreshes, probes, opens, scans;
    for (int i = 0; i < 300; ++i) {
        auto a = Steady::now();
        view->refresh();
        auto b = Steady::now();
        refreshes.push_back(microseconds(a, b));
        a = Steady::now();
        for (const auto& p : binding.wizard().permissions())
            if (p.probe()) (void)p.probe()();
        b = Steady::now();
        probes.push_back(microseconds(a, b));
        a = Steady::now();
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        b = Steady::now();
        opens.push_back(microseconds(a, b));
        a = Steady::now();
        std::error_code ec;
        int nodes = 0;
        for (fs::directory_iterator it("/sys/class/hidraw", ec), end; !ec && it != end; it.increment(ec)) ++nodes;
        b = Steady::now();
        scans.push_back(microseconds(a, b));
        (void)nodes;
    }
    std::printf("refresh_us %.1f us (median of 300)\n", bench::median(refreshes));
    std::printf("probes_us %.1f us (both readings alone)\n", bench::median(probes));
    std::printf("node_open_us %.1f us\n", bench::median(opens));
    std::printf("hidraw_scan_us %.1f us\n", bench::median(scans));

    // One 0.36 s row flight: frames later than two refresh intervals.
    Glib::RefPtr<Gdk::Paintable> picture;
    bench::spin([&] { return bool(picture = window.snapshot(Gdk::Rectangle(0, 0, 300, 60))); });
    if (!picture) {
        std::printf("flight_dropped_frames NOT MEASURED (no picture of the row)\n");
        return 0;
    }
    double refreshHz = 60;
    if (auto surface = window.window()->get_surface())
        if (auto monitor = window.window()->get_display()->get_monitor_at_surface(surface))
            if (monitor->get_refresh_rate() > 0) refreshHz = monitor->get_refresh_rate() / 1000.0;
    const double late = 2000.0 / refreshHz;
    bool landed = false;
    painted.all.clear();
    painted.recording = true;
    const auto start = Steady::now();
    binding.flight().fly({40, 120, 500, 84}, {60, 400, 460, 132}, picture, picture, qx::QXChecklistFlight::outSeconds,
                         false, [&] { landed = true; });
    bench::spin([&] { return landed; });
    painted.recording = false;
    int dropped = 0;
    auto last = start;
    for (auto at : painted.all) {
        if (bench::elapsedMs(last, at) > late) ++dropped;
        last = at;
    }
    std::printf("flight_dropped_frames %d frames (of %zu painted, late beyond %.1f ms)\n", dropped, painted.all.size(),
                late);
    window.close();

    // Opened again: the toolkit's first window costs are paid by now.
    bench::spin([&] { return !window.window(); });
    bench::Painted again;
    const auto t1 = Steady::now();
    binding.present(true);
    if (window.window() && bench::spin([&] { return window.window()->get_realized(); })) {
        bench::watchPaints(GTK_WIDGET(window.window()->gobj()), again);
        if (bench::spin([&] { return again.count > 0; }))
            std::printf("reopen_first_frame_ms %.2f ms\n", bench::elapsedMs(t1, again.at));
    }
    window.close();
    return 0;
}
