// bench_videosurface CLIP: on the display it is started on, the Quick
// Player's surface in a shown window: load to the first frame on screen
// (median of 10 fresh engines), the process's CPU seconds per second while the
// window is unmapped and playing, the time from showing it again to the frame
// on screen (beside a plain window's show to drawn), detach's stall of the main loop; on
// surfaceless EGL the backstop's delay from announcement to hidden draw; and
// the key map's lookup.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

#include <epoxy/egl.h>
#include <gtk/gtk.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "ChannelKeys/QuickKeyMap.hpp"
#include "MediaEngine/SurfacelessGL.hpp"
#include "OrlenApp/QuickPlayer/QuickGLArea.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"
#include "support/BenchStats.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::shared_ptr<MPVEngine> playerEngine() {
    auto options = QuickPlayerEngine::baseOptions(100);
    options.insert(options.end(), {{"ao", "null"}});
    return QuickPlayerEngine::make(options);
}

class EGLContextOf final : public QuickGLContext {
public:
    explicit EGLContextOf(test::SurfacelessGL& gl) : gl_(gl) {}
    void makeCurrent() override { gl_.makeCurrent(); }
    void clearCurrent() override { eglMakeCurrent(gl_.display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
    std::function<void()> saveCurrent() override { return [] {}; }

private:
    test::SurfacelessGL& gl_;
};

class TimedSource final : public QuickFrameSource {
public:
    bool due = false;
    Steady::time_point announced, drawn;
    std::function<void()> update;
    bool needsFrame() override { return std::exchange(due, false); }
    std::int32_t render(int, int, int, bool) override {
        drawn = Steady::now();
        return 0;
    }
    void reportSwap() override {}
    void setUpdateHandler(std::function<void()> h) override { update = std::move(h); }
    void free() override {}
};

// A plain window with a drawing area the size of the player's: shown, hidden,
// then shown again, the time from the second showing to its first draw.
double plainWindowShownToDrawn() {
    auto* window = new Gtk::Window();
    window->set_default_size(1280, 720);
    auto* area = Gtk::make_managed<Gtk::DrawingArea>();
    int draws = 0;
    area->set_draw_func([&](const Cairo::RefPtr<Cairo::Context>& cr, int, int) {
        cr->paint();
        ++draws;
    });
    window->set_child(*area);
    window->present();
    MainQueue::runUntil([&] { return draws > 0; }, 30);
    window->set_visible(false);
    MainQueue::runFor(1);
    const int before = draws;
    auto shown = Steady::now();
    window->set_visible(true);
    MainQueue::runUntil([&] { return draws > before; }, 30);
    double ms = bench::elapsedMs(shown, Steady::now());
    window->destroy();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string clip = argv[1];
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) return 3;
    Gtk::init_gtkmm_internals();

    // Load to the first frame on screen, each with a fresh window and engine.
    std::vector<double> firstFrames;
    for (int run = 0; run < 11; ++run) {
        bool drawn = false;
        std::atomic<int> viewDraws{0};
        QuickGLSession::Options options;
        options.clock = Clock::system();
        options.firstFrameDrawn = [&] { drawn = true; };
        options.viewDrawn = [&](int, int) { ++viewDraws; };
        auto session = QuickGLArea::makeSession(gdk_display_get_default(), options);
        if (!session) return 4;
        auto* window = new Gtk::Window();
        window->set_default_size(1280, 720);
        auto* area = Gtk::make_managed<QuickGLArea>(session);
        window->set_child(*area);
        window->present();
        MainQueue::runUntil([&] { return area->get_mapped(); }, 30);
        auto engine = playerEngine();
        session->attach([&] { return frameSourceOf(engine->makeOpenGLRenderContext(quickGLProcAddress)); });
        QuickPlayerEngine::prepare(*engine, false);
        auto start = Steady::now();
        QuickPlayerEngine::load(*engine, {{MediaURL::file(clip), std::nullopt}});
        if (!MainQueue::runUntil([&] { return drawn; }, 60)) return 5;
        if (run > 0) firstFrames.push_back(bench::elapsedMs(start, Steady::now()));

        if (run == 10) {
            // Twenty seconds on screen: frames dropped by the decoder plus
            // frames the output showed late.
            auto count = [&] {
                return engine->int64Property("frame-drop-count").value_or(0) +
                       engine->int64Property("vo-delayed-frame-count").value_or(0);
            };
            std::int64_t before = count();
            double from = engine->timePosition().value_or(0);
            MainQueue::runUntil([&] { return engine->timePosition().value_or(0) >= from + 20; }, 60);
            std::printf("surface_dropped_plus_delayed_frames_20s %lld frames\n", static_cast<long long>(count() - before));
            // Unmapped and playing: the process's CPU per second of playback.
            window->set_visible(false);
            MainQueue::runFor(1);
            double cpu0 = cpuSeconds();
            auto wall0 = Steady::now();
            MainQueue::runFor(10);
            double cpu = (cpuSeconds() - cpu0) / (bench::elapsedMs(wall0, Steady::now()) / 1000);
            std::printf("surface_cpu_per_second_unmapped %.3f s\n", cpu);
            // Shown again: the frame current then on screen (the view's
            // next draw), beside a plain window's first draw once shown in
            // the same run (what the display itself takes to map and draw).
            const int drawsHidden = viewDraws.load();
            auto shown = Steady::now();
            window->set_visible(true);
            if (!MainQueue::runUntil([&] { return viewDraws.load() > drawsHidden; }, 30)) return 6;
            std::printf("surface_shown_to_frame_on_screen %.1f ms\nlimit_surface_shown_to_frame_on_screen 100 ms\n",
                        bench::elapsedMs(shown, Steady::now()));
            std::printf("peer_plain_window_shown_to_drawn %.1f ms\n", plainWindowShownToDrawn());
            MainQueue::runFor(1);
        }
        // Detach while playing: how long the main loop stalls.
        engine->pause(true);
        auto detachStart = Steady::now();
        session->detach();
        double stall = bench::elapsedMs(detachStart, Steady::now());
        if (run == 10) std::printf("surface_detach_stall %.1f ms\nlimit_surface_detach_stall 150 ms\n", stall);
        engine.reset();
        window->destroy();
        MainQueue::runFor(0.05);
    }
    std::printf("surface_load_to_first_frame_on_screen_720p30 %.1f ms\n", bench::median(firstFrames));

    // The backstop: a visible view that never draws.
    {
        test::SurfacelessGL gl(64, 36);
        QuickGLSession::Options options;
        options.clock = Clock::system();
        options.timingMark = [](const std::string&) {};
        auto session = QuickGLSession::make(std::make_unique<EGLContextOf>(gl), false, options);
        session->bindView([] {});
        TimedSource* source = nullptr;
        session->attach([&] {
            auto s = std::make_unique<TimedSource>();
            source = s.get();
            return s;
        });
        session->setVisible(true);
        std::vector<double> delays;
        for (int i = 0; i < 40; ++i) {
            int before = session->counters().hiddenDraws;
            source->due = true;
            source->announced = Steady::now();
            source->update();
            MainQueue::runUntil([&] { return session->counters().hiddenDraws > before; }, 10);
            delays.push_back(bench::elapsedMs(source->announced, source->drawn));
        }
        std::printf("surface_backstop_delay %.1f ms\ntarget_surface_backstop_delay 50 ms\ntolerance_surface_backstop_delay 10 ms\n", bench::median(delays));
        session->detach();
    }

    // The key map's lookup on the default bindings.
    {
        const auto& bindings = QuickKeyMap::Bindings::defaults();
        const std::vector<QuickKeyMap::Chord> chords{"Left", QuickKeyMap::Chord::alt("x"), "m", "k",
                                                     QuickKeyMap::Chord("Right", true, false, false, true)};
        const int rounds = 200000;
        int found = 0;
        auto start = Steady::now();
        for (int i = 0; i < rounds; ++i) found += QuickKeyMap::action(chords[i % chords.size()], bindings) ? 1 : 0;
        double ns = bench::elapsedMs(start, Steady::now()) * 1e6 / rounds;
        std::printf("quick_key_map_action %.1f ns\nlimit_quick_key_map_action 1000 ns\n", ns);
        if (found == 0) return 6;
    }
    return 0;
}
