// bench_quickopen FILE RUNS: in one running process, RUNS times, a Quick
// Player controller made for FILE to its first frame drawn on screen (the
// median), each player closed and its engine gone before the next; then one
// player's tick (99th percentile) and the process's CPU over 60 s of playing
// with the controls hidden.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/BenchStats.hpp"

int main(int argc, char** argv) {
    using namespace orlen;
    if (argc < 3) return 2;
    std::filesystem::path film = std::filesystem::absolute(argv[1]);
    int runs = std::atoi(argv[2]);
    if (!gtk_init_check()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    Gtk::init_gtkmm_internals();
    auto work = std::filesystem::temp_directory_path() / ("quickopen-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    {
        Defaults defaults("bench", work / "prefs", Defaults::Mode::Memory);
        ShortcutStore shortcuts(defaults);
        QuickResumeStore resume(work / "quick-resume.json");
        QuickTiming::Options timingOptions;
        timingOptions.log = work / "quickplayer.log";
        auto timing = std::make_shared<QuickTiming>(timingOptions);
        // What every player of the run is made with, over `registry`.
        auto servicesFor = [&](QuickPlayerRegistry& registry) {
            QuickPlayerController::Services services;
            services.shortcuts = &shortcuts;
            services.registry = &registry;
            services.resume = &resume;
            services.timing = timing;
            services.environment = {{"ORLEN_QUICK_TIMING", ""}};
            return services;
        };
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            QuickPlayerRegistry registry(std::make_shared<ManualTimeline>(), timing);
            auto services = servicesFor(registry);
            auto start = std::chrono::steady_clock::now();
            auto player = QuickPlayerController::make({film}, std::nullopt, services);
            registry.opened(player);
            player->start();
            if (!MainQueue::runUntil([&] { return registry.firstPixelsSeen(); }, 60)) {
                std::fprintf(stderr, "no first frame\n");
                return 1;
            }
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            player->shutDown();
            player.reset();
            MainQueue::runUntil([&] { return registry.teardowns().empty(); }, 60);
        }
        std::printf("quick_open_first_frame_ms %.1f ms\n", bench::median(times));

        // One player playing: the tick's own time (p99 of 200), then the
        // process's CPU over 60 s with the controls hidden.
        QuickPlayerRegistry registry(std::make_shared<ManualTimeline>(), timing);
        auto services = servicesFor(registry);
        auto player = QuickPlayerController::make({film}, std::nullopt, services);
        registry.opened(player);
        player->start();
        MainQueue::runUntil([&] { return registry.firstPixelsSeen(); }, 60);
        std::vector<double> ticks;
        for (int i = 0; i < 200; ++i) {
            MainQueue::runFor(0.02);
            auto t0 = std::chrono::steady_clock::now();
            player->onTick();
            ticks.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::printf("tick_p99_ms %.3f ms\n", bench::percentile(ticks, 0.99));
        MainQueue::runUntil([&] { return !player->model().controlsVisible.get(); }, 10);
        auto cpu = [] {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        };
        double before = cpu();
        MainQueue::runFor(60);
        std::printf("quick_cpu_60s_1080p %.2f s\n", cpu() - before);
        player->shutDown();
        player.reset();
        MainQueue::runUntil([&] { return registry.teardowns().empty(); }, 60);
    }
    std::filesystem::remove_all(work);
    return 0;
}
