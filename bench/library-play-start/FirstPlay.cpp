// bench_library_first_play MODE FILM: the library player's host view in a
// shown window, drawn as the program draws its own, in a process of its own:
// the time from the play of FILM to its first frame on screen. MODE "demand":
// the play is the view's first use, so it makes the engine and the picture's
// OpenGL context itself (the program's first play); "warm": the view was
// made ahead through the registry, as the library showing makes it, and its
// warm-up drawn (engines made ahead of the play). Prints "<MODE> <ms>
// <gap-ms> <warm-up-gap-ms>": the play to the first frame, the longest the
// main loop went without turning (a 10 ms heartbeat) from the play to the
// first frame, and, for "warm", from the making to the warm-up drawn (0 for
// "demand").
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include "OrlenApp/QuickPlayer/QuickGLArea.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "support/BenchStats.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

// The main loop's longest pause while it runs: a 10 ms timer's beats.
class Heartbeat {
public:
    Heartbeat() {
        timer_ = MainQueue::every(0.01, [this] {
            const auto now = Steady::now();
            worst_ = std::max(worst_, bench::elapsedMs(last_, now));
            last_ = now;
            return true;
        });
    }
    // The worst gap so far, counting the one still open, and a new start.
    double take() {
        const double worst = std::max(worst_, bench::elapsedMs(last_, Steady::now()));
        worst_ = 0;
        last_ = Steady::now();
        return worst;
    }

private:
    Steady::time_point last_ = Steady::now();
    double worst_ = 0;
    ScopedTimer timer_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "demand" && std::string(argv[1]) != "warm")) {
        std::fprintf(stderr, "usage: bench_library_first_play demand|warm FILM\n");
        return 2;
    }
    const bool warm = std::string(argv[1]) == "warm";
    const std::filesystem::path film = argv[2];
    bench::ProgramDrawing drawing;
    if (!gtk_init_check()) return 3;
    Gtk::init_gtkmm_internals();
    const auto folder = std::filesystem::temp_directory_path() / ("orlen-bench-first-play-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    int status = 0;
    {
        Defaults defaults("orlen.bench.firstplay", folder, Defaults::Mode::Memory);
        NotificationCenter center;
        MPVHostRegistry registry;
        EngineReaper reaper;
        MPVHostView::Services services{registry, defaults, center, reaper, false, {}, {}, {}, Clock::system()};
        services.makeEngine = [](const MPVEngine::Options& options) {
            auto o = options;
            o.emplace_back("ao", "null");
            return MPVEngine::create(MPVEngine::VideoOutput::render, std::nullopt, MPVHostView::hardwareDecoder, o);
        };
        services.log = [](const std::string&) {};
        auto* window = new Gtk::Window();
        window->set_default_size(1280, 720);
        auto* host = Gtk::make_managed<MPVHostView>(services);
        window->set_child(*host);
        window->present();
        MainQueue::runUntil([&] { return window->get_mapped(); }, 30);
        MainQueue::runFor(1);
        Heartbeat heart;
        double warmUpGap = 0;
        if (warm) {
            heart.take();
            registry.attachEvery();
            if (!MainQueue::runUntil([&] { return host->warmUpSettled(); }, 30)) status = 4;
            warmUpGap = heart.take();
            MainQueue::runFor(0.5);
        }
        UnifiedItem item;
        item.entry.id = film.filename().string();
        item.entry.title = film.stem().string();
        item.entry.kind = "video";
        item.streamURL = film.string();
        heart.take();
        const auto start = Steady::now();
        host->update(PlayerSurface{item, true, 0, {}});
        if (status == 0 && MainQueue::runUntil([&] { return host->firstFrameOnScreen(); }, 30)) {
            const double ms = bench::elapsedMs(start, Steady::now());
            std::printf("%s %.1f %.1f %.1f\n", argv[1], ms, heart.take(), warmUpGap);
        }
        else
            status = status ? status : 5;
        window->destroy();
        delete window;
        MainQueue::runUntil([&] { return reaper.pending() == 0; }, 30);
    }
    QuickGLArea::settle();
    std::filesystem::remove_all(folder);
    return status;
}
