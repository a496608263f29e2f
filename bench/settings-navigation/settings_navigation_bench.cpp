// The Navigation pane, measured in one run:
// - memory_probe_ms: ChannelViewPool::webContentMegabytes() reading the
//   process table and each web page's proportional set (median of 50), with
//   three processes named as web pages holding 48 MB each (half of it shared
//   between them, so the proportional set differs from the resident size);
// - memory_mb: what it answers, printed for the run's script to hold beside
//   smem's figure for the same processes;
// - pane_first_frame_ms: a NavigationSettingsCompact made in a shown window
//   until the end of its first painted frame (median of 15).
// Prints "<figure> <value> <unit>"; keeps the children until stdin closes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "Channels/ChannelViewPool.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/ProcStatus.hpp"
#include "Platform/Published.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "SettingsWindow/NavigationSettingsCompact.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using SteadyClock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double ms(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main() {
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_settings_navigation: no display\n");
        return 2;
    }
    Gtk::init_gtkmm_internals();
    const fs::path folder = fs::temp_directory_path() / ("orlen-bench-settings-navigation-" + std::to_string(getpid()));
    fs::create_directories(folder);

    // Three web-page-named children: 24 MB each of their own, 24 MB shared
    // (a page of a file they all map).
    const fs::path shared = folder / "shared.bin";
    {
        FILE* f = std::fopen(shared.c_str(), "wb");
        std::vector<char> block(1 << 20, 1);
        for (int i = 0; i < 24; ++i) std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
    const fs::path link = folder / "WebKitWebProcess";
    fs::create_symlink("/usr/bin/python3", link);
    std::string code = "import mmap,sys,time\nf=open(sys.argv[1],'rb')\nm=mmap.mmap(f.fileno(),0,access=mmap.ACCESS_READ)\n"
                       "s=sum(m[i] for i in range(0,len(m),4096))\nb=bytearray(24<<20)\n"
                       "for i in range(0,len(b),4096): b[i]=1\nprint('ready',flush=True)\nsys.stdin.read()\n";
    std::vector<pid_t> children;
    for (int i = 0; i < 3; ++i) {
        int ready[2];
        if (pipe(ready) != 0) return 2;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 1);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        std::string program = link.string(), file = shared.string();
        char* argv[] = {program.data(), const_cast<char*>("-c"), code.data(), file.data(), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) children.push_back(pid);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        char buffer[16] = {};
        (void)!read(ready[0], buffer, sizeof buffer - 1);
        close(ready[0]);
    }

    std::vector<double> probes;
    std::optional<long> megabytes;
    for (int i = 0; i < 50; ++i) {
        auto start = SteadyClock::now();
        megabytes = ChannelViewPool::webContentMegabytes();
        probes.push_back(ms(start, SteadyClock::now()));
    }
    std::printf("memory_probe_ms %.2f ms\n", median(probes));
    std::fflush(stdout);

    // The pane from its making to its first painted frame.
    Defaults preferences("bench", folder / "preferences", Defaults::Mode::Memory);
    ShortcutStore shortcuts(preferences);
    Observable history;
    FakeAppearance appearance;
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), Clock::system()};
    std::vector<double> frames;
    for (int round = 0; round < 15; ++round) {
        Gtk::Window window;
        window.set_default_size(900, 1100);
        window.present();
        MainQueue::runUntil([&] { return window.get_mapped(); }, 10);
        MainQueue::runFor(0.05);
        auto start = SteadyClock::now();
        auto* pane = Gtk::make_managed<NavigationSettingsCompact>(
            SettingsContext{appearance, preferences, popups},
            NavigationSettingsCompact::Services{shortcuts, history, [] {}, [](WarmLevel) {},
                                                [] { return ChannelViewPool::webContentMegabytes(); },
                                                [] { return static_cast<MPVEngine*>(nullptr); }, "/proc", std::nullopt},
            false, false);
        window.set_child(*pane);
        struct Paint {
            bool painted = false;
            SteadyClock::time_point end;
        } paint;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
        gulong after = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                            auto* p = static_cast<Paint*>(data);
                                            if (!p->painted) {
                                                p->end = SteadyClock::now();
                                                p->painted = true;
                                            }
                                        }),
                                        &paint);
        MainQueue::runUntil([&] { return paint.painted && pane->get_width() > 0; }, 10);
        g_signal_handler_disconnect(clock, after);
        frames.push_back(ms(start, paint.end));
        window.unset_child();
        MainQueue::runFor(0.05);
    }
    std::printf("pane_first_frame_ms %.2f ms\n", median(frames));
    std::fflush(stdout);

    // The figure beside which the script measures the same processes with
    // smem; it closes stdin when done.
    megabytes = ChannelViewPool::webContentMegabytes();
    std::printf("memory_mb %ld MB\n", megabytes.value_or(-1));
    std::printf("children");
    for (pid_t pid : children) std::printf(" %d", pid);
    std::printf("\n");
    std::fflush(stdout);
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
    for (pid_t pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(folder);
    return 0;
}
