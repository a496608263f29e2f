// bench_flow_canvas [SECONDS]: one diagram frame's Cairo time at 600 x 132,
// the frames a second of a diagram shown and hidden, and the CPU over
// SECONDS of a visible diagram beside the same window without one and
// beside the same window showing a plain area of the same size redrawn at
// the same rate (what the toolkit and the display cost for any such frame).
// The windows are drawn by the renderer the application picks: without a GPU
// device and without GSK_RENDERER set, the cairo one.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <cairomm/surface.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

#include "OrlenApp/Permissions/QXCapabilityArt.hpp"
#include "Platform/GraphicsDevice.hpp"

using namespace qx;
using Steady = std::chrono::steady_clock;

namespace {

// This process's CPU seconds so far (user + system).
double cpuSeconds() {
    std::ifstream in("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return double(utime + stime) / sysconf(_SC_CLK_TCK);
}

// Runs the main loop for `seconds`; a timer at the end wakes an idle loop,
// and nothing else is added to it.
void runFor(double seconds) {
    bool done = false;
    Glib::signal_timeout().connect_once([&] { done = true; }, static_cast<unsigned>(seconds * 1000));
    while (!done) g_main_context_iteration(nullptr, TRUE);
}

double wall() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

const QXDiagramColors colors{{0.1, 0.45, 0.95, 1}, {0.2, 0.2, 0.25, 1}, {0.45, 0.45, 0.5, 1}, false};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::stod(argv[1]) : 60;
    // As the application does before its first window.
    const char* chosen = g_getenv("GSK_RENDERER");
    if (!(chosen && *chosen) && !orlen::GraphicsDevice::present()) g_setenv("GSK_RENDERER", "cairo", TRUE);
    chosen = g_getenv("GSK_RENDERER");
    if (!gtk_init_check()) {
        std::printf("frame_ms NOT MEASURED (no display)\n");
        return 0;
    }
    Gtk::init_gtkmm_internals();

    auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, 600, FlowCanvas::height);
    std::vector<double> ms;
    for (int i = 0; i < 2000; ++i) {
        auto cr = Cairo::Context::create(surface);
        cr->set_operator(Cairo::Context::Operator::CLEAR);
        cr->paint();
        cr->set_operator(Cairo::Context::Operator::OVER);
        const auto from = Steady::now();
        QXCapabilityArt::drawCrossing(cr, 600, FlowCanvas::height, i / 30.0, colors, true);
        surface->flush();
        ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - from).count());
    }
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    std::printf("frame_ms %.3f ms\n", ms[ms.size() / 2]);

    // The idle peer first: the same window with nothing animating.
    Gtk::Window window;
    window.set_default_size(600, FlowCanvas::height);
    window.present();
    runFor(1);
    double cpu = cpuSeconds();
    runFor(seconds);
    const double idle = (cpuSeconds() - cpu) / seconds * 100;

    // The peer: a plain area of the diagram's size, filled anew 30 times a second.
    Gtk::DrawingArea plain;
    plain.set_content_height(FlowCanvas::height);
    plain.set_hexpand(true);
    long plainFrames = 0;
    plain.set_draw_func([&](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
        ++plainFrames;
        cr->set_source_rgba(0.1, 0.45, 0.95, 0.1 + 0.05 * (plainFrames % 2));
        cr->rectangle(0, 0, w, h);
        cr->fill();
    });
    window.set_child(plain);
    auto redraw = Glib::signal_timeout().connect([&] {
        plain.queue_draw();
        return true;
    }, 1000 / 30);
    runFor(1);
    cpu = cpuSeconds();
    const long plainFrom = plainFrames;
    runFor(seconds);
    const double peer = (cpuSeconds() - cpu) / seconds * 100;
    const double peerFps = (plainFrames - plainFrom) / seconds;
    redraw.disconnect();
    window.unset_child();

    auto canvas = QXCapabilityArt::crossing(colors, true, {{}, [] { return false; }, wall});
    window.set_child(*canvas);
    runFor(1);
    long frames = canvas->framesDrawn();
    runFor(3);
    std::printf("shown_fps %.1f fps\n", (canvas->framesDrawn() - frames) / 3.0);
    cpu = cpuSeconds();
    runFor(seconds);
    const double busy = (cpuSeconds() - cpu) / seconds * 100;
    window.set_visible(false);
    runFor(0.5);
    frames = canvas->framesDrawn();
    runFor(3);
    std::printf("hidden_fps %.1f fps\n", (canvas->framesDrawn() - frames) / 3.0);
    std::printf("cpu_percent %.2f %%\n", busy);
    std::printf("idle_cpu_percent %.2f %%\n", idle);
    std::printf("peer_cpu_percent %.2f %%\n", peer);
    std::printf("peer_fps %.1f fps\n", peerFps);
    std::printf("renderer_%s 1 window\n", chosen && *chosen ? chosen : "default");
    return 0;
}
