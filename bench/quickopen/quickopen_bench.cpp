// bench_quickopen FILE RUNS: in one running process, RUNS times, a Quick
// Player controller made for FILE to its first frame drawn on screen (the
// median), each player closed and its engine gone before the next; then one
// player's tick (99th percentile) and the process's CPU over 60 s of playing
// with the controls hidden.
// bench_quickopen FILE RUNS keys: a playing player that is the active window
// (a window manager runs on the display), RUNS times the Right key pressed
// through XTEST to the engine's position having jumped (median); then mpv's
// own window playing FILE given the same key, to the jump of its time-pos
// read over its IPC socket (also with exact seeks, as the player makes them).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/KeySink.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/BenchStats.hpp"
#include "support/ProgramDrawing.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "Support/OrlenLiveWork.hpp"

namespace {

using SteadyClock = std::chrono::steady_clock;
double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// mpv's time-pos over its IPC socket, one request at a time.
class MpvIpc {
public:
    bool connect(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~MpvIpc() {
        if (fd_ >= 0) ::close(fd_);
    }
    std::optional<double> timePosition() {
        int id = ++request_;
        std::string line = R"({"command":["get_property","time-pos"],"request_id":)" + std::to_string(id) + "}\n";
        if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return std::nullopt;
        for (;;) {
            auto end = buffer_.find('\n');
            while (end == std::string::npos) {
                char chunk[4096];
                ssize_t n = ::read(fd_, chunk, sizeof chunk);
                if (n <= 0) return std::nullopt;
                buffer_.append(chunk, static_cast<size_t>(n));
                end = buffer_.find('\n');
            }
            auto reply = nlohmann::json::parse(buffer_.substr(0, end), nullptr, false);
            buffer_.erase(0, end + 1);
            if (!reply.is_object() || reply.value("request_id", -1) != id) continue;
            if (reply.contains("data") && reply["data"].is_number()) return reply["data"].get<double>();
            return std::nullopt;
        }
    }

private:
    int fd_ = -1, request_ = 0;
    std::string buffer_;
};

// RUNS presses of Right through `keys` to `position()` having jumped by at
// least 4 s (mpv steps 5 s, the player 10 s); nothing when a press is not
// followed by a jump within 5 s.
std::optional<double> keyToJump(orlen::KeySink& keys, int runs, const std::function<std::optional<double>()>& position,
                                const std::function<void(double)>& idle) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        std::optional<double> before;
        auto settle = SteadyClock::now();
        while (!(before = position()) && msSince(settle) < 5000) idle(0.01);
        if (!before) return std::nullopt;
        auto start = SteadyClock::now();
        if (!keys.press("Right", {})) return std::nullopt;
        bool jumped = false;
        while (msSince(start) < 5000) {
            auto now = position();
            if (now && *now >= *before + 4) {
                jumped = true;
                break;
            }
            idle(0);
        }
        if (!jumped) return std::nullopt;
        times.push_back(msSince(start));
        idle(0.5);
    }
    return orlen::bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orlen;
    if (argc < 3) return 2;
    std::filesystem::path film = std::filesystem::absolute(argv[1]);
    int runs = std::atoi(argv[2]);
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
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
        QuickResumeStore resume(work / "quick-resume.json", Clock::system());
        QuickTiming::Options timingOptions;
        timingOptions.log = work / "quickplayer.log";
        auto timing = std::make_shared<QuickTiming>(Clock::system(), timingOptions);
        qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), Clock::system()};
        OrlenLiveWork liveWork;
        // What every player of the run is made with, over `registry`.
        auto servicesFor = [&](QuickPlayerRegistry& registry) {
            QuickPlayerController::Services services;
            services.shortcuts = &shortcuts;
            services.popups = &popups;
            services.liveWork = &liveWork;
            services.registry = &registry;
            services.resume = &resume;
            services.timing = timing;
            services.clock = Clock::system();
            services.verify.timingBench = true;
            return services;
        };
        if (argc > 3 && std::string(argv[3]) == "keys") {
            std::string why;
            auto keys = KeySink::xtest("", &why);
            if (!keys) {
                std::fprintf(stderr, "no XTEST: %s\n", why.c_str());
                return 1;
            }
            {
                QuickPlayerRegistry registry(std::make_shared<ManualTimeline>(), timing);
                auto player = QuickPlayerController::make({film}, std::nullopt, servicesFor(registry));
                registry.opened(player);
                player->start();
                if (!MainQueue::runUntil([&] { return registry.firstPixelsSeen() && player->window().is_active(); },
                                         60)) {
                    std::fprintf(stderr, "the player did not become the active window\n");
                    return 1;
                }
                // Every reading asks the engine through the lane; the main
                // loop wakes with its answer (or the key's event).
                auto ours = keyToJump(
                    *keys, runs,
                    [&]() -> std::optional<double> {
                        player->onTick();
                        g_main_context_iteration(nullptr, TRUE);
                        return player->lastPosition();
                    },
                    [&](double seconds) {
                        if (seconds > 0) MainQueue::runFor(seconds);
                        else g_main_context_iteration(nullptr, TRUE);
                    });
                if (ours) std::printf("key_to_seek_ms %.1f ms\n", *ours);
                else std::fprintf(stderr, "a key press moved no position\n");
                player->shutDown();
                player.reset();
                MainQueue::runUntil([&] { return registry.teardowns().empty(); }, 60);
            }
            // mpv's own window, alone on the display, so it has the focus: as
            // it comes (its Right seeks to a key frame), then with exact seeks
            // as the player makes them.
            auto mpvKeys = [&](const char* figure, std::vector<std::string> extra) {
                auto socketPath = (work / "mpv.sock").string();
                std::filesystem::remove(socketPath);
                std::vector<std::string> args = {"mpv", "--no-config", "--really-quiet", "--ao=null", "--vo=gpu",
                                                 "--gpu-sw", "--hwdec=auto-safe", "--keep-open=yes",
                                                 "--input-ipc-server=" + socketPath};
                args.insert(args.end(), extra.begin(), extra.end());
                args.push_back(film.string());
                std::vector<char*> argvs;
                for (auto& a : args) argvs.push_back(a.data());
                argvs.push_back(nullptr);
                pid_t mpv = 0;
                if (posix_spawnp(&mpv, "mpv", nullptr, nullptr, argvs.data(), environ) != 0) {
                    std::fprintf(stderr, "mpv did not start\n");
                    return;
                }
                {
                    MpvIpc ipc;
                    auto since = SteadyClock::now();
                    bool connected = false;
                    while (!(connected = ipc.connect(socketPath)) && msSince(since) < 30000) MainQueue::runFor(0.05);
                    std::optional<double> playing;
                    while (connected && msSince(since) < 30000 && !((playing = ipc.timePosition()) && *playing > 1))
                        MainQueue::runFor(0.05);
                    if (connected && playing && *playing > 1) {
                        MainQueue::runFor(1);
                        auto theirs = keyToJump(
                            *keys, runs, [&] { return ipc.timePosition(); },
                            [](double seconds) {
                                if (seconds > 0) MainQueue::runFor(seconds);
                            });
                        if (theirs) std::printf("%s %.1f ms\n", figure, *theirs);
                        else std::fprintf(stderr, "a key press moved no position in mpv\n");
                    } else {
                        std::fprintf(stderr, "mpv did not answer on its socket\n");
                    }
                }
                ::kill(mpv, SIGTERM);
                int status = 0;
                ::waitpid(mpv, &status, 0);
            };
            mpvKeys("mpv_key_to_seek_ms", {});
            mpvKeys("mpv_exact_key_to_seek_ms", {"--hr-seek=yes"});
            std::filesystem::remove_all(work);
            return 0;
        }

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
