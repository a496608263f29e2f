// bench_libraryplay serve <clip>: serves the clip through the library server
//   on loopback, prints its address and serves until standard input closes.
// bench_libraryplay play <clip> <runs>: the library player in a shown window
//   (a display is needed): click (the surface given the item) to the first
//   frame on screen, the main loop's largest gap while it starts and while it
//   is torn down during a stalled stream (a 1 ms probe), and one pump tick.
//   As in the application, the click comes once the host view has warmed up
//   while idle; that warm-up's time and its largest main-loop gap are
//   figures of their own.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "MediaLibrary/LibraryStore.hpp"
#include "MediaServe/MeshNode.hpp"
#include "MediaServe/MeshWire.hpp"
#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "support/BenchStats.hpp"
#include "support/StallingServer.hpp"
#include "support/ProgramDrawing.hpp"

namespace fs = std::filesystem;
using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

struct Served {
    explicit Served(const fs::path& clip) {
        folder = fs::temp_directory_path() / ("orlen-bench-libraryplay-" + std::to_string(::getpid()));
        fs::create_directories(folder / "art");
        auto opened = LibraryStore::open(folder / "library.sqlite");
        if (!opened) throw std::runtime_error("library store");
        store = std::move(*opened);
        auto path = fs::absolute(clip);
        if (!store->upsert(MediaItem{path.string(), MediaKind::video, static_cast<std::int64_t>(fs::file_size(path)), 0}))
            throw std::runtime_error("library entry");
        node = std::make_unique<MeshNode>(*store, "Bench", folder / "art", std::make_shared<MeshRoutes>(),
                                          std::make_shared<MeshStreamClock>(Clock::system()));
        node->servedRoots = {path.parent_path().string()};
        if (!node->start(0, true, false) || node->port() == 0) throw std::runtime_error("library server");
        item.peer = "Bench";
        item.entry.id = MeshWire::itemId(path.string());
        item.entry.title = path.stem().string();
        item.entry.kind = "video";
        item.streamURL = "http://127.0.0.1:" + std::to_string(node->port()) + "/stream/" + item.entry.id;
    }
    ~Served() {
        node.reset();
        store.reset();
        fs::remove_all(folder);
    }
    fs::path folder;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<MeshNode> node;
    UnifiedItem item;
};

// The largest interval between the ticks of a 1 ms timer while it runs.
struct GapProbe {
    void start() {
        largest = 0;
        last = Steady::now();
        timer = MainQueue::every(0.001, [this] {
            auto now = Steady::now();
            largest = std::max(largest, bench::elapsedMs(last, now));
            last = now;
            return true;
        });
    }
    double stop() {
        auto now = Steady::now();
        largest = std::max(largest, bench::elapsedMs(last, now));
        timer.cancel();
        return largest;
    }
    MainQueue::Timer timer;
    Steady::time_point last;
    double largest = 0;
};

int play(const fs::path& clip, int runs) {
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::cerr << "no display\n";
        return 2;
    }
    Gtk::init_gtkmm_internals();
    Served served(clip);
    Defaults defaults("orlen.bench.libraryplay", served.folder, Defaults::Mode::Memory);
    MPVHostRegistry hosts;
    NotificationCenter center;
    EngineReaper reaper;
    auto services = [&] {
        MPVHostView::Services s{hosts, defaults, center, reaper, true, {}, {}, {}, Clock::system()};
        s.log = [](const std::string&) {};
        return s;
    };
    std::vector<double> firstFrames, startGaps, teardownGaps, ticks, warmUps, idleGaps;
    for (int run = 0; run < runs; ++run) {
        auto* window = new Gtk::Window();
        window->set_default_size(960, 540);
        auto* host = Gtk::make_managed<MPVHostView>(services());
        window->set_child(*host);
        window->present();
        MainQueue::runUntil([&] { return host->get_mapped(); }, 20);
        GapProbe probe;
        probe.start();
        host->attach();
        if (!MainQueue::runUntil([&] { return host->warmUpSettled(); }, 60)) {
            std::cerr << "no warm-up\n";
            return 1;
        }
        idleGaps.push_back(probe.stop());
        if (!host->warmUpSeconds()) {
            std::cerr << "the warm-up drew no frame\n";
            return 1;
        }
        warmUps.push_back(*host->warmUpSeconds() * 1000.0);
        probe.start();
        auto clicked = Steady::now();
        host->update(PlayerSurface{served.item, true, 0, {}});
        if (!MainQueue::runUntil([&] { return host->firstFrameOnScreen(); }, 60)) {
            std::cerr << "no first frame\n";
            return 1;
        }
        firstFrames.push_back(bench::elapsedMs(clicked, Steady::now()));
        startGaps.push_back(probe.stop());

        // One pump tick while playing.
        MainQueue::runUntil([&] { return host->engine()->timePosition().value_or(0) > 0.5; }, 30);
        auto from = Steady::now();
        const int n = 2000;
        for (int i = 0; i < n; ++i) host->pumpOnce();
        ticks.push_back(bench::elapsedMs(from, Steady::now()) * 1000.0 / n);

        // Teardown while a stream stalls after its headers.
        orlen::test::StallingServer stall;
        UnifiedItem stalled = served.item;
        stalled.entry.id = "stalled";
        stalled.streamURL = stall.url("stalled");
        host->update(PlayerSurface{stalled, true, 0, {}});
        MainQueue::runUntil([&] { return stall.served.load(); }, 30);
        probe.start();
        host->endEngine();
        window->destroy();
        delete window;
        MainQueue::runFor(0.3);
        teardownGaps.push_back(probe.stop());
        stall.release();
        MainQueue::runUntil([&] { return reaper.pending() == 0; }, 90);
    }
    std::printf("libraryplay_click_to_first_frame_1080p %.1f ms\n", bench::median(firstFrames));
    std::printf("libraryplay_idle_warmup %.1f ms (largest %.1f ms)\n", bench::median(warmUps),
                *std::max_element(warmUps.begin(), warmUps.end()));
    std::printf("libraryplay_largest_main_loop_gap_idle_warmup %.1f ms\n",
                *std::max_element(idleGaps.begin(), idleGaps.end()));
    std::printf("libraryplay_largest_main_loop_gap_start %.1f ms (limit 50 ms)\n",
                *std::max_element(startGaps.begin(), startGaps.end()));
    std::printf("libraryplay_largest_main_loop_gap_teardown %.1f ms (limit 50 ms)\n",
                *std::max_element(teardownGaps.begin(), teardownGaps.end()));
    std::printf("libraryplay_pump_tick %.2f us (limit 100 us)\n", bench::median(ticks));
    return 0;
}

int serve(const fs::path& clip) {
    Served served(clip);
    std::cout << served.item.streamURL << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "serve") return serve(argv[2]);
    if (argc >= 4 && std::string(argv[1]) == "play") return play(argv[2], std::stoi(argv[3]));
    std::cerr << "usage: bench_libraryplay serve <clip> | play <clip> <runs>\n";
    return 2;
}
