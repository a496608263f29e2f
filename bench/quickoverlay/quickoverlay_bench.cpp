// bench_quickoverlay FILE SHOWS: a Quick Player playing FILE (the screen's
// work area makes its window 1280 x 720 for a 1080p film).
//  - The controls shown and hidden SHOWS times each way: the 95th percentile
//    of the time between the window's painted frames while they move, then
//    the same with the controls' widget left out of the window's drawing (the
//    same window, the same model changes), and mpv's dropped and delayed
//    frames over both.
//  - The controls' own drawing with the controls shown (median of 200 render
//    nodes of the overlay alone).
//  - How often the overlay draws over 10 s with the controls hidden.
//  - The pointer moved onto the seek bar through XTEST to the first frame
//    painted with the bubble up (95th percentile of 20).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "OrlenApp/QuickPlayer/QuickEngineLane.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"
#include "OrlenApp/QuickPlayer/QuickScrubber.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/BenchStats.hpp"
#include "support/FramePaints.hpp"

// X11 after the toolkit's C++ headers: its macros clash with theirs.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

namespace {

using SteadyClock = std::chrono::steady_clock;
using orlen::MainQueue;

// mpv's dropped and delayed frames so far, read on the engine's lane.
std::optional<std::int64_t> droppedFrames(orlen::QuickPlayerController& player) {
    auto* lane = player.lane();
    if (!lane) return std::nullopt;
    std::optional<std::int64_t> count;
    bool answered = false;
    lane->read(
        [](orlen::MPVEngine& engine) {
            return engine.int64Property("frame-drop-count").value_or(0) +
                   engine.int64Property("vo-delayed-frame-count").value_or(0);
        },
        [&](std::int64_t value) {
            count = value;
            answered = true;
        });
    MainQueue::runUntil([&] { return answered; }, 10);
    return count;
}

// Marks `widget` and everything in it to be drawn again.
void redrawAll(GtkWidget* widget) {
    gtk_widget_queue_draw(widget);
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        redrawAll(child);
}

// The gaps between painted frames while the controls move, over `shows`
// shows and hides.
std::vector<double> framesWhileMoving(orlen::QuickPlayerController& player, orlen::bench::Painted& painted,
                                      int shows) {
    auto* overlay = player.controls();
    std::vector<double> gaps;
    auto collect = [&] {
        for (std::size_t i = 1; i < painted.all.size(); ++i)
            gaps.push_back(orlen::bench::elapsedMs(painted.all[i - 1], painted.all[i]));
        painted.all.clear();
    };
    for (int i = 0; i < shows; ++i) {
        for (bool visible : {true, false}) {
            painted.all.clear();
            painted.recording = true;
            player.model().controlsVisible = visible;
            MainQueue::runUntil([&] { return !overlay->animating(); }, 10);
            painted.recording = false;
            collect();
            MainQueue::runFor(0.05);
        }
    }
    return gaps;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orlen;
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_quickoverlay FILE SHOWS\n");
        return 2;
    }
    std::filesystem::path film = std::filesystem::absolute(argv[1]);
    const int shows = std::atoi(argv[2]);
    if (!gtk_init_check()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    Gtk::init_gtkmm_internals();
    auto work = std::filesystem::temp_directory_path() / ("quickoverlay-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    int status = 0;
    {
        Defaults defaults("bench", work / "prefs", Defaults::Mode::Memory);
        ShortcutStore shortcuts(defaults);
        QuickResumeStore resume(work / "quick-resume.json");
        QuickPlayerRegistry registry(std::make_shared<ManualTimeline>(), nullptr);
        QuickPlayerController::Services services;
        services.shortcuts = &shortcuts;
        services.registry = &registry;
        services.resume = &resume;
        services.environment = {{"ORLEN_QUICK_TIMING", ""}};
        auto player = QuickPlayerController::make({film}, std::nullopt, services);
        registry.opened(player);
        player->start();
        if (!MainQueue::runUntil([&] { return registry.firstPixelsSeen() && player->controls(); }, 60)) {
            std::fprintf(stderr, "no first frame\n");
            return 1;
        }
        auto* window = GTK_WIDGET(player->window().gobj());
        auto* overlay = player->controls();
        // The pointer away from the window: the controls come and go only
        // as the bench asks.
        Display* x11 = gdk_x11_display_get_xdisplay(gtk_widget_get_display(window));
        XTestFakeMotionEvent(x11, -1, 0, 0, CurrentTime);
        XSync(x11, False);
        MainQueue::runFor(2);
        std::printf("overlay_window %d x %d px\n", gtk_widget_get_width(window), gtk_widget_get_height(window));

        bench::Painted painted;
        bench::watchPaints(window, painted);
        auto droppedBefore = droppedFrames(*player);
        auto with = framesWhileMoving(*player, painted, shows);
        overlay->set_child_visible(false);
        auto without = framesWhileMoving(*player, painted, shows);
        overlay->set_child_visible(true);
        auto droppedAfter = droppedFrames(*player);
        std::printf("overlay_frame_p95_ms %.2f ms\n", bench::percentile(with, 0.95));
        std::printf("overlay_frame_p95_ms_without_overlay %.2f ms\n", bench::percentile(without, 0.95));
        if (droppedBefore && droppedAfter)
            std::printf("overlay_dropped_frames %lld frames\n",
                        static_cast<long long>(*droppedAfter - *droppedBefore));
        else
            std::fprintf(stderr, "mpv's frame counts could not be read\n");

        // The overlay's own render node with the controls up.
        player->model().controlsVisible = true;
        MainQueue::runUntil([&] { return !overlay->animating(); }, 10);
        MainQueue::runFor(0.2);
        auto* host = gtk_widget_get_parent(GTK_WIDGET(overlay->gobj()));
        std::vector<double> snapshots;
        const auto drawnBefore = overlay->draws();
        for (int i = 0; i < 200; ++i) {
            // Each round draws the whole overlay anew, every control in it,
            // laid out (the film's position may have changed it meanwhile).
            overlay->size_allocate(Gtk::Allocation(0, 0, overlay->get_width(), overlay->get_height()), -1);
            redrawAll(GTK_WIDGET(overlay->gobj()));
            auto start = SteadyClock::now();
            GtkSnapshot* s = gtk_snapshot_new();
            gtk_widget_snapshot_child(host, GTK_WIDGET(overlay->gobj()), s);
            if (GskRenderNode* node = gtk_snapshot_free_to_node(s)) gsk_render_node_unref(node);
            snapshots.push_back(bench::elapsedMs(start, SteadyClock::now()));
        }
        if (overlay->draws() - drawnBefore < 200) std::fprintf(stderr, "the overlay was not drawn anew each round\n");
        std::printf("overlay_snapshot_ms %.3f ms\n", bench::median(snapshots));

        // The controls hidden while the film plays on.
        player->model().controlsVisible = false;
        MainQueue::runUntil([&] { return !overlay->animating(); }, 10);
        MainQueue::runFor(0.5);
        const auto drawsBefore = overlay->draws();
        const int framesBefore = painted.count;
        MainQueue::runFor(10);
        std::printf("overlay_redraws_per_s %.1f /s\n", static_cast<double>(overlay->draws() - drawsBefore) / 10);
        std::printf("window_frames_per_s %.1f /s\n", (painted.count - framesBefore) / 10.0);

        // The pointer moved onto the seek bar through XTEST to the first
        // frame painted with the bubble up, then off the window again.
        auto& scrubber = *overlay->pill().scrubber;
        std::vector<double> bubbles;
        int missed = 0;
        for (int i = 0; i < 20; ++i) {
            player->showControls();
            MainQueue::runUntil([&] { return !overlay->animating(); }, 10);
            const int rested = painted.count;
            MainQueue::runUntil([&] { return painted.count >= rested + 2; }, 10);
            double wx = 0, wy = 0;
            scrubber.translate_coordinates(player->window(), scrubber.get_width() * (0.2 + 0.03 * i),
                                           scrubber.get_height() / 2, wx, wy);
            double tx = 0, ty = 0;
            gtk_native_get_surface_transform(GTK_NATIVE(window), &tx, &ty);
            Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
            int rx = 0, ry = 0;
            Window child;
            XTranslateCoordinates(x11, xid, DefaultRootWindow(x11), static_cast<int>(wx + tx),
                                  static_cast<int>(wy + ty), &rx, &ry, &child);
            // From outside the window onto the bar and along it a pixel
            // every 8 ms, as a mouse reports a moving hand, to the first
            // frame painted after the bubble came up.
            auto start = SteadyClock::now();
            int shownAt = -1, step = 0;
            while (shownAt < 0 && bench::elapsedMs(start, SteadyClock::now()) < 10000) {
                XTestFakeMotionEvent(x11, -1, rx + step++, ry, CurrentTime);
                XSync(x11, False);
                MainQueue::runFor(0.008);
                if (scrubber.bubbleShown()) shownAt = painted.count;
            }
            const bool seen = shownAt >= 0 && MainQueue::runUntil([&] { return painted.count > shownAt; }, 10);
            if (seen) bubbles.push_back(bench::elapsedMs(start, painted.at));
            else ++missed;
            XTestFakeMotionEvent(x11, -1, 0, 0, CurrentTime);
            XSync(x11, False);
            MainQueue::runUntil([&] { return !scrubber.bubbleShown(); }, 10);
            MainQueue::runFor(0.1);
        }
        if (!bubbles.empty()) std::printf("bubble_p95_ms %.1f ms\n", bench::percentile(bubbles, 0.95));
        // Rounds whose bubble did not come up within 10 s.
        std::printf("bubble_missed %d of 20\n", missed);
        if (missed > 0) status = 1;

        player->shutDown();
        player.reset();
        MainQueue::runUntil([&] { return registry.teardowns().empty(); }, 60);
    }
    std::filesystem::remove_all(work);
    return status;
}
