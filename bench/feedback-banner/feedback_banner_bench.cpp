// bench_feedback_banner WORK: a PNG written and closed in WORK/shots until
// the banner's first painted frame (median of 12) beside inotifywait's report
// of the same close; the main loop's wake-ups in 60 s with only the watcher
// started.
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Feedback/FeedbackBannerPanel.hpp"
#include "Feedback/FeedbackBannerView.hpp"
#include "Feedback/FeedbackScreenshotWatcher.hpp"
#include "Platform/Clock.hpp"
#include "support/BenchStats.hpp"
#include "support/FramePaints.hpp"

using namespace orlen;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

std::string png() {
    // A 1x1 PNG is enough: the watcher reads the name and the first bytes.
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
        0x0c, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18,
        0xdd, 0x8d, 0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The length is passed because the data holds zero bytes: built from the pointer alone, the
    // string would stop at the first of them and keep just 8 bytes.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// inotifywait on the folder, each reported close stamped as it arrives.
struct InotifyPeer {
    // A failed spawn leaves process null and starts no thread. The waits in main test for that, as
    // no line would ever come.
    explicit InotifyPeer(const fs::path& folder) {
        GError* error = nullptr;
        // -m keeps the program running past the first event, and %f prints the bare file name,
        // which is what when() compares.
        const gchar* argv[] = {"inotifywait", "-m", "-q", "-e", "close_write", "--format", "%f", folder.c_str(),
                               nullptr};
        process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
        if (!process) {
            g_clear_error(&error);
            return;
        }
        // Lines are stamped on a thread of their own, so a busy main loop cannot delay the peer's
        // times. The loop ends when the read returns null, as it does once the process is gone and
        // its pipe closes.
        reader = std::thread([this] {
            GDataInputStream* in = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));
            while (gchar* line = g_data_input_stream_read_line(in, nullptr, nullptr, nullptr)) {
                std::lock_guard lock(mutex);
                seen.emplace_back(line, Steady::now());
                g_free(line);
            }
            g_object_unref(in);
        });
    }
    // The order matters: with -m the process does not end by itself, so it is killed first, which
    // ends the blocked read and lets join return. The process is released last because the thread
    // reads from its pipe.
    ~InotifyPeer() {
        if (!process) return;
        g_subprocess_force_exit(process);
        reader.join();
        g_object_unref(process);
    }
    // Returns the first stamp for a name, copied out under the lock; a name reported twice keeps
    // its earlier time.
    std::optional<Steady::time_point> when(const std::string& name) {
        std::lock_guard lock(mutex);
        for (auto& [file, at] : seen)
            if (file == name) return at;
        return std::nullopt;
    }
    GSubprocess* process = nullptr;
    std::thread reader;
    std::mutex mutex;
    // Shared between the reader thread and main, so it is touched with mutex held.
    std::vector<std::pair<std::string, Steady::time_point>> seen;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const fs::path shots = fs::path(argv[1]) / "shots";
    fs::create_directories(shots);
    // A machine with no display reports the figure as not measured and still exits 0.
    if (!gtk_init_check()) {
        std::printf("file_to_banner_ms NOT MEASURED (no display)\n");
        return 0;
    }
    // GTK was initialised through its C call, with no Gtk::Application, so gtkmm's own set-up has
    // to run before the first C++ widget is built.
    Gtk::init_gtkmm_internals();

    int fired = 0;
    // Null during the idle minute, so a firing then is merely counted. The callback holds this
    // variable by reference, and assigning it later is enough to connect the banner.
    FeedbackBannerView* banner = nullptr;
    FeedbackScreenshotWatcher watcher(FeedbackScreenshotWatcher::Services{
        Clock::system(), [] { return true; }, [&] { return shots.string(); }, {}, [&] {
            ++fired;
            if (banner) banner->show(FeedbackTrigger::screenshot);
        }});
    watcher.start();

    // Idle: nothing but the watcher, once the display's start-up events are
    // handled; the one wake-up counted out is the end's.
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    {
        int turns = 0;
        bool over = false;
        // The timer writes to a local through its address. That holds because the loop below does
        // not leave the block until the timer has fired, and G_SOURCE_REMOVE keeps it from firing
        // again.
        g_timeout_add_seconds(60, +[](gpointer done) -> gboolean {
            *static_cast<bool*>(done) = true;
            return G_SOURCE_REMOVE;
        }, &over);
        while (!over) {
            // TRUE blocks until a source is ready, so a turn stands for a wake-up and not for a
            // poll. With three wake-ups besides the timer's, turns reaches 4 and 3 is printed.
            g_main_context_iteration(nullptr, TRUE);
            ++turns;
        }
        std::printf("idle_wakeups_60s %d ticks\n", turns - 1);
        std::printf("limit_idle_wakeups_60s 0 ticks\n");
    }

    Gtk::Window window;
    window.set_default_size(1000, 600);
    Gtk::Overlay overlay;
    Gtk::Label content("Orlen Player");
    overlay.set_child(content);
    FeedbackBannerPanel::placeBanners(overlay);
    FeedbackBannerView view([] {}, [] {});
    view.set_transition_duration(0);
    overlay.add_overlay(view);
    window.set_child(overlay);
    window.present();
    bench::spin([&] { return window.get_mapped(); });
    banner = &view;
    // Started after the idle count, so neither its process nor its thread adds to that figure.
    InotifyPeer peer(shots);
    // A first file tells when inotifywait is watching (and warms the banner).
    {
        // The unnamed stream is destroyed at the end of the statement, which closes the file
        // before the wait begins.
        std::ofstream(shots / "warm.png", std::ios::binary) << png();
        bench::spin([&] { return peer.when("warm.png").has_value() || !peer.process; });
    }

    std::vector<double> ours, theirs;
    for (int i = 0; i < 12; ++i) {
        view.clear();
        bench::toNextFrame(GTK_WIDGET(window.gobj()), [] {});
        // Past the watcher's 4 s spacing without waiting for it: its clock is the system's.
        if (i > 0) {
            const auto until = Steady::now() + std::chrono::milliseconds(4100);
            bench::spin([&] { return Steady::now() >= until; });
        }
        const std::string name = "shot-" + std::to_string(i) + ".png";
        const int before = fired;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
        bool painted = false;
        gulong handler = 0;
        Steady::time_point closed;
        {
            std::ofstream out(shots / name, std::ios::binary);
            out << png();
            // Closed by hand so that the stamp follows the close; left to the destructor, the
            // close would come after it.
            out.close();
            closed = Steady::now();
        }
        bench::spin([&] { return fired > before; });
        // Connected after the firing, so a frame painted before the watcher noticed the file does
        // not end the round.
        handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* f) { *f = true; }), &painted);
        bench::spin([&] { return painted; });
        // The handler holds the address of painted, which goes out of scope with the round.
        g_signal_handler_disconnect(clock, handler);
        if (fired == before) {
            std::printf("file_to_banner_ms NOT MEASURED (the watcher did not fire)\n");
            return 0;
        }
        ours.push_back(bench::elapsedMs(closed, Steady::now()));
        // Our time is already stored, so waiting for a slower peer does not lengthen it.
        bench::spin([&] { return peer.when(name).has_value() || !peer.process; });
        // The two stamps come from different threads, so the peer's may even precede closed.
        if (auto at = peer.when(name)) theirs.push_back(bench::elapsedMs(closed, *at));
    }
    std::printf("file_to_banner_ms %.1f ms\n", bench::median(ours));
    if (theirs.empty())
        std::printf("peer_inotifywait_ms NOT MEASURED (inotifywait did not run)\n");
    else
        std::printf("peer_inotifywait_ms %.1f ms\n", bench::median(theirs));
    std::printf("limit_file_to_banner_ms 300 ms\n");
    return 0;
}
