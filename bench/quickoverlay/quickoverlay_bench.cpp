// bench_quickoverlay FILE SHOWS: a Quick Player playing FILE (the screen's
// work area makes its window 1280 x 720 for a 1080p film).
//  - The controls shown and hidden SHOWS times each way: the 95th percentile
//    of the time between the window's painted frames while they move, and
//    the same with the controls' widget left out of the window's drawing
//    (the same window, the same model changes), the rounds of the two
//    alternating; mpv's dropped and delayed frames over each.
//  - The controls' own drawing with the controls shown (median of 200 render
//    nodes of the overlay alone).
//  - How often the overlay draws over 10 s with the controls hidden.
//  - The pointer moved onto the seek bar through XTEST to the end of the
//    first frame painted with the bubble up (95th percentile of 20), and
//    where that time went (medians): to the bar having the pointer, on to
//    the start of the frame that showed the bubble, and that frame's layout,
//    its rendering (the film's new picture drawn and read back, and the
//    rest) and what followed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/init.h>

#include "OrlenApp/QuickPlayer/QuickEngineLane.hpp"
#include "OrlenApp/QuickPlayer/QuickGLArea.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"
#include "OrlenApp/QuickPlayer/QuickScrubber.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/BenchStats.hpp"
#include "support/FramePaints.hpp"
#include "support/ProgramDrawing.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "Support/OrlenLiveWork.hpp"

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

// The processor time of the whole process so far (every thread: the
// toolkit, the software renderer's and mpv's), in milliseconds.
double processorMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// What the rounds of one kind add up to.
struct Rounds {
    std::vector<double> gaps;  // between frames painted while the controls moved
    std::int64_t dropped = 0;  // mpv's dropped and delayed frames over them
    double processor = 0;      // the process's processor time while they moved
    int frames = 0;            // frames painted while they moved
    bool counted = true;       // false when mpv could not be asked
};

// One show and one hide.
void showAndHide(orlen::QuickPlayerController& player, orlen::bench::Painted& painted, Rounds& rounds) {
    auto* overlay = player.controls();
    const auto before = droppedFrames(player);
    for (bool visible : {true, false}) {
        painted.all.clear();
        painted.recording = true;
        const double from = processorMs();
        player.model().controlsVisible = visible;
        MainQueue::runUntil([&] { return !overlay->animating(); }, 10);
        painted.recording = false;
        rounds.processor += processorMs() - from;
        rounds.frames += static_cast<int>(painted.all.size());
        for (std::size_t i = 1; i < painted.all.size(); ++i)
            rounds.gaps.push_back(orlen::bench::elapsedMs(painted.all[i - 1], painted.all[i]));
        painted.all.clear();
        MainQueue::runFor(0.05);
    }
    const auto after = droppedFrames(player);
    if (before && after)
        rounds.dropped += *after - *before;
    else
        rounds.counted = false;
}

// Once `armed`: when the seek bar first had the pointer (its first enter or
// motion as the toolkit handed it out), when the frames after that began
// (the frame clock's before-paint, after it has handed out the frame's
// input), and when the first frame painted with the bubble up began and
// ended.
struct BubblePaint {
    orlen::QuickScrubber* scrubber = nullptr;
    bool armed = false;
    std::optional<SteadyClock::time_point> entered;
    // The current frame: when it began, laid out and rendered (the stamps
    // come after the toolkit's own work in each phase).
    SteadyClock::time_point frameBegan{}, frameLaidOut{}, frameRendered{};
    // When the film's picture was last drawn and read back (inside a
    // frame's rendering when the window draws it, else on the video area's
    // own thread).
    std::atomic<SteadyClock::time_point> filmDrawn{SteadyClock::time_point{}};
    int framesAfterEntered = 0;
    std::optional<SteadyClock::time_point> began, laidOut, rendered, film;
    std::optional<SteadyClock::time_point> at;
    void reset() {
        entered.reset();
        began.reset();
        laidOut.reset();
        rendered.reset();
        film.reset();
        at.reset();
        framesAfterEntered = 0;
    }
};

void watchBubble(GtkWidget* window, BubblePaint& watch) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* w = static_cast<BubblePaint*>(data);
                         w->frameBegan = SteadyClock::now();
                         if (w->armed && w->entered && !w->at) ++w->framesAfterEntered;
                     }),
                     &watch);
    g_signal_connect(clock, "layout", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         static_cast<BubblePaint*>(data)->frameLaidOut = SteadyClock::now();
                     }),
                     &watch);
    g_signal_connect(clock, "paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         static_cast<BubblePaint*>(data)->frameRendered = SteadyClock::now();
                     }),
                     &watch);
    g_signal_connect(clock, "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* w = static_cast<BubblePaint*>(data);
                         if (!w->armed || w->at) return;
                         auto& bubble = w->scrubber->bubble();
                         if (bubble.get_child_visible() && bubble.get_mapped()) {
                             w->at = SteadyClock::now();
                             w->began = w->frameBegan;
                             w->laidOut = w->frameLaidOut;
                             w->rendered = w->frameRendered;
                             auto drawn = w->filmDrawn.load();
                             if (drawn > w->frameLaidOut && drawn <= w->frameRendered) w->film = drawn;
                         }
                     }),
                     &watch);
    auto motion = Gtk::EventControllerMotion::create();
    auto entered = [&watch](double, double) {
        if (watch.armed && !watch.entered) watch.entered = SteadyClock::now();
    };
    motion->signal_enter().connect(entered);
    motion->signal_motion().connect(entered);
    watch.scrubber->add_controller(motion);
}

// The window's video area (the first GL area in it), or none.
orlen::QuickGLArea* videoArea(GtkWidget* widget) {
    if (GTK_IS_GL_AREA(widget)) return dynamic_cast<orlen::QuickGLArea*>(Glib::wrap(widget));
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (auto* found = videoArea(child)) return found;
    return nullptr;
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
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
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
        QuickResumeStore resume(work / "quick-resume.json", Clock::system());
        QuickPlayerRegistry registry(std::make_shared<ManualTimeline>(), nullptr);
        qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), Clock::system()};
        OrlenLiveWork liveWork;
        // The round whose film draws are stamped, once the rounds begin.
        std::atomic<BubblePaint*> filmWatch{nullptr};
        QuickPlayerController::Services services;
        services.videoDrawn = [&filmWatch](int, int) {
            if (auto* round = filmWatch.load()) round->filmDrawn = SteadyClock::now();
        };
        services.shortcuts = &shortcuts;
        services.popups = &popups;
        services.liveWork = &liveWork;
        services.registry = &registry;
        services.resume = &resume;
        services.clock = Clock::system();
        services.verify.timingBench = true;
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
        // The rounds with and without the controls' widget alternate, so
        // that both meet the same load on the machine.
        Rounds with, without;
        for (int i = 0; i < shows; ++i) {
            showAndHide(*player, painted, with);
            overlay->set_child_visible(false);
            showAndHide(*player, painted, without);
            overlay->set_child_visible(true);
        }
        std::printf("overlay_frame_p95_ms %.2f ms\n", bench::percentile(with.gaps, 0.95));
        std::printf("overlay_frame_p95_ms_without_overlay %.2f ms\n", bench::percentile(without.gaps, 0.95));
        std::printf("overlay_frame_median_ms %.2f ms\n", bench::median(with.gaps));
        std::printf("overlay_frame_median_ms_without_overlay %.2f ms\n", bench::median(without.gaps));
        // Processor time per painted frame: what the controls cost whatever
        // else the machine runs.
        std::printf("overlay_frame_processor_ms %.2f ms\n", with.processor / std::max(with.frames, 1));
        std::printf("overlay_frame_processor_ms_without_overlay %.2f ms\n",
                    without.processor / std::max(without.frames, 1));
        if (with.counted && without.counted) {
            std::printf("overlay_dropped_frames %lld frames\n", static_cast<long long>(with.dropped));
            std::printf("overlay_dropped_frames_without_overlay %lld frames\n",
                        static_cast<long long>(without.dropped));
        } else {
            std::fprintf(stderr, "mpv's frame counts could not be read\n");
        }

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
        std::vector<double> bubbles, hovers, toEntered, enteredToFrame, bubbleFrame, framesAfter;
        std::vector<double> frameLayout, frameRender, frameRest, frameFilm, frameAfterFilm;
        int missed = 0;
        BubblePaint bubble;
        bubble.scrubber = &scrubber;
        watchBubble(window, bubble);
        if (videoArea(window))
            filmWatch = &bubble;
        else
            std::fprintf(stderr, "no video area: the film's drawing is not split out\n");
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
            // every 8 ms, as a mouse reports a moving hand, to the end of
            // the first frame painted with the bubble up; on the way, when
            // the bar first took the pointer.
            bubble.reset();
            bubble.armed = true;
            auto start = SteadyClock::now();
            std::optional<SteadyClock::time_point> hovered;
            int step = 0;
            while (!bubble.at && bench::elapsedMs(start, SteadyClock::now()) < 10000) {
                XTestFakeMotionEvent(x11, -1, rx + step++, ry, CurrentTime);
                XSync(x11, False);
                MainQueue::runFor(0.008);
                if (!hovered && scrubber.hovering()) hovered = SteadyClock::now();
            }
            bubble.armed = false;
            if (bubble.at) {
                bubbles.push_back(bench::elapsedMs(start, *bubble.at));
                if (hovered) hovers.push_back(bench::elapsedMs(start, *hovered));
                if (bubble.entered && bubble.began) {
                    toEntered.push_back(bench::elapsedMs(start, *bubble.entered));
                    enteredToFrame.push_back(bench::elapsedMs(*bubble.entered, *bubble.began));
                    bubbleFrame.push_back(bench::elapsedMs(*bubble.began, *bubble.at));
                    framesAfter.push_back(bubble.framesAfterEntered);
                    frameLayout.push_back(bench::elapsedMs(*bubble.began, *bubble.laidOut));
                    frameRender.push_back(bench::elapsedMs(*bubble.laidOut, *bubble.rendered));
                    frameRest.push_back(bench::elapsedMs(*bubble.rendered, *bubble.at));
                    if (bubble.film) {
                        frameFilm.push_back(bench::elapsedMs(*bubble.laidOut, *bubble.film));
                        frameAfterFilm.push_back(bench::elapsedMs(*bubble.film, *bubble.rendered));
                    }
                }
            } else {
                ++missed;
            }
            XTestFakeMotionEvent(x11, -1, 0, 0, CurrentTime);
            XSync(x11, False);
            MainQueue::runUntil([&] { return !scrubber.bubbleShown(); }, 10);
            MainQueue::runFor(0.1);
        }
        if (!bubbles.empty()) std::printf("bubble_p95_ms %.1f ms\n", bench::percentile(bubbles, 0.95));
        // When the bar took the pointer, as seen between two turns of the
        // bench's loop (a turn waits out a frame being painted, so this is
        // late by up to that frame; the figures below stamp it as it came).
        if (!hovers.empty()) std::printf("bubble_hover_median_ms %.1f ms\n", bench::median(hovers));
        // Where that time goes: from the first motion to the bar having the
        // pointer, from there to the start of the frame that showed the
        // bubble (and how many frames began meanwhile, that one included),
        // and that frame's own layout and painting.
        if (!toEntered.empty()) {
            std::printf("bubble_to_bar_median_ms %.1f ms\n", bench::median(toEntered));
            std::printf("bubble_bar_to_frame_start_median_ms %.1f ms\n", bench::median(enteredToFrame));
            std::printf("bubble_frames_begun_after_bar_median %.0f frames\n", bench::median(framesAfter));
            std::printf("bubble_frame_median_ms %.1f ms\n", bench::median(bubbleFrame));
            // That frame's phases: its start, ticks and layout; its drawing
            // and rendering (the film's picture included); what follows.
            std::printf("bubble_frame_layout_median_ms %.1f ms\n", bench::median(frameLayout));
            std::printf("bubble_frame_render_median_ms %.1f ms\n", bench::median(frameRender));
            std::printf("bubble_frame_after_render_median_ms %.1f ms\n", bench::median(frameRest));
        }
        // Within the rendering, in the frames during which a new picture of
        // the film was drawn and read back: up to that picture, and the rest
        // (the window's drawing put on the screen). Where the video area
        // draws on its own thread, that picture was drawn beside the frame,
        // not in it.
        if (!frameFilm.empty()) {
            std::printf("bubble_frame_film_median_ms %.1f ms (%zu of %zu frames)\n", bench::median(frameFilm),
                        frameFilm.size(), frameRender.size());
            std::printf("bubble_frame_after_film_median_ms %.1f ms\n", bench::median(frameAfterFilm));
        }
        std::sort(bubbles.begin(), bubbles.end());
        std::fprintf(stderr, "bubble rounds (ms):");
        for (double b : bubbles) std::fprintf(stderr, " %.0f", b);
        std::fprintf(stderr, "\n");
        // Rounds whose bubble did not come up within 10 s.
        std::printf("bubble_missed %d of 20\n", missed);
        if (missed > 0) status = 1;

        filmWatch = nullptr;
        player->shutDown();
        player.reset();
        MainQueue::runUntil([&] { return registry.teardowns().empty(); }, 60);
    }
    std::filesystem::remove_all(work);
    return status;
}
