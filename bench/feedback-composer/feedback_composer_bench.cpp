// bench_feedback_composer WORK: the composer window's first frame beside an
// empty window of its size (median of 9 each); the window picture of a
// 1180x760 window beside gdk_texture_save_to_png of the same texture (median
// of 15 each); a keystroke in the message to the painted frame (median of 40).
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Feedback/FeedbackComposerWindow.hpp"
#include "Feedback/FeedbackWindowSnapshot.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/GObjectOwner.hpp"
#include "Platform/Timeline.hpp"
#include "support/BenchStats.hpp"
#include "support/FramePaints.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// From `open` until `window()` has painted its first frame.
double firstFrame(const std::function<Gtk::Window*()>& open) {
    // Taken before open runs, so building the window counts as well as drawing it.
    const auto start = Steady::now();
    // The window must come back already presented: a widget that is not realised has no frame
    // clock to connect to.
    Gtk::Window* window = open();
    bool painted = false;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
    const gulong handler =
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* f) { *f = true; }), &painted);
    bench::spin([&] { return painted; });
    // painted lives on this stack frame, so the handler that writes to it must be gone before the
    // return.
    g_signal_handler_disconnect(clock, handler);
    return bench::elapsedMs(start, Steady::now());
}

// Handles what is already pending without blocking. Run between rounds, it keeps the events left
// by one window's closing out of the next window's time.
void settle() {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// A window standing in for the main one: a rail and a grid of labelled tiles.
Gtk::Window& mainLike() {
    // A managed window has no C++ owner to delete it; main ends it with gtk_window_destroy.
    auto& window = *Gtk::make_managed<Gtk::Window>();
    window.set_default_size(1180, 760);
    auto& row = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    auto& rail = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    rail.set_size_request(220, -1);
    for (int i = 0; i < 12; ++i) rail.append(*Gtk::make_managed<Gtk::Label>("Channel " + std::to_string(i + 1)));
    auto& grid = *Gtk::make_managed<Gtk::FlowBox>();
    grid.set_hexpand(true);
    for (int i = 0; i < 48; ++i) {
        auto& tile = *Gtk::make_managed<Gtk::Label>("Film title " + std::to_string(i + 1));
        tile.set_size_request(140, 90);
        grid.append(tile);
    }
    row.append(rail);
    row.append(grid);
    row.set_size_request(1180, 760);
    window.set_child(row);
    // A window that cannot be resized takes its size from its content, here the row's request of
    // 1180x760, so the pictures keep one size over the rounds.
    window.set_resizable(false);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const fs::path work = argv[1];
    bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::printf("composer_first_frame_ms NOT MEASURED (no display)\n");
        return 0;
    }
    Gtk::init_gtkmm_internals();

    Defaults standard{"bench", work, Defaults::Mode::Memory};
    Defaults kvs{"bench.kvs", work, Defaults::Mode::Memory};
    FeedbackClient::Config config;
    config.baseURL = "http://127.0.0.1:1";
    config.productName = "Orlen Player";
    config.supportFolder = work / "support";
    FeedbackClient client(config, standard, kvs, Clock::system());
    FakeAppearance appearance;
    // The client, the appearance and the defaults are declared earlier, so they are destroyed
    // after the composer that was given them.
    FeedbackComposerWindow composer(FeedbackComposerWindow::Services{
        FeedbackView::Services{client, appearance, Timeline::system(), "https://example.org/credit"}, standard, {}, {}});

    // Warm the toolkit's caches (fonts, the style sheet, the symbols) once.
    composer.present(FeedbackIntent::idea, std::nullopt);
    bench::spin([&] { return composer.window()->get_mapped(); });
    settle();
    gtk_window_close(composer.window()->gobj());
    settle();

    std::vector<double> ours, empty;
    // The composer and the empty window take turns within a round, so a machine that slows down
    // during the run affects both medians alike.
    for (int round = 0; round < 9; ++round) {
        ours.push_back(firstFrame([&] {
            composer.present(FeedbackIntent::idea, std::nullopt);
            return composer.window();
        }));
        gtk_window_close(composer.window()->gobj());
        settle();
        // Kept outside the lambda so that the window can be destroyed once its frame is timed.
        Gtk::Window* plain = nullptr;
        empty.push_back(firstFrame([&] {
            plain = Gtk::make_managed<Gtk::Window>();
            // The same size as the composer, so the difference between the two medians is the cost
            // of the composer's content and not of a larger surface.
            plain->set_default_size(FeedbackComposerWindow::width, FeedbackComposerWindow::height);
            plain->present();
            return plain;
        }));
        gtk_window_destroy(plain->gobj());
        settle();
    }
    std::printf("composer_first_frame_ms %.1f ms\n", bench::median(ours));
    std::printf("peer_empty_window_first_frame_ms %.1f ms\n", bench::median(empty));
    std::printf("limit_composer_first_frame_ms 150 ms\n");

    // The picture of a main-window-sized window.
    Gtk::Window& main = mainLike();
    main.present();
    bench::spin([&] { return main.get_mapped(); });
    for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
    // The peer below reads the content's width and height, which are 0 until the window has been
    // laid out.
    bench::toNextFrame(GTK_WIDGET(main.gobj()), [] {});
    std::vector<double> shots, saves;
    std::size_t bytes = 0;
    for (int round = 0; round < 15; ++round) {
        const auto start = Steady::now();
        const auto jpeg = FeedbackWindowSnapshot::capture(&main);
        shots.push_back(bench::elapsedMs(start, Steady::now()));
        // Without a picture there is nothing to compare, so the run ends with status 1 before the
        // peer's work.
        if (!jpeg) {
            std::printf("window_snapshot_ms NOT MEASURED (the window gave no picture)\n");
            return 1;
        }
        bytes = jpeg->size();
        // The peer: the same content rendered to a texture, saved as PNG.
        GtkWidget* content = gtk_window_get_child(main.gobj());
        GObjectOwner<GdkPaintable> paintable(gtk_widget_paintable_new(content));
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable.get(), snapshot, gtk_widget_get_width(content), gtk_widget_get_height(content));
        // This call uses up the snapshot, which leaves the node as the one thing to release, and
        // that is done after the texture has been rendered from it.
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        // The null viewport makes the texture cover the node's own bounds.
        GObjectOwner<GdkTexture> texture(
            gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(main.gobj())), node, nullptr));
        gsk_render_node_unref(node);
        const auto png = (work / "peer.png").string();
        const auto saveStart = Steady::now();
        // The same file is overwritten in each round, and writing it to disk is part of the time.
        gdk_texture_save_to_png(texture.get(), png.c_str());
        saves.push_back(bench::elapsedMs(saveStart, Steady::now()));
    }
    std::printf("window_snapshot_ms %.1f ms\n", bench::median(shots));
    std::printf("window_snapshot_bytes %zu bytes\n", bytes);
    std::printf("peer_texture_save_to_png_ms %.1f ms\n", bench::median(saves));
    std::printf("limit_window_snapshot_ms 60 ms\n");

    // Keystrokes in the message.
    composer.present(FeedbackIntent::idea, std::nullopt);
    Gtk::Window* window = composer.window();
    bench::spin([&] { return window->get_mapped(); });
    bench::toNextFrame(GTK_WIDGET(window->gobj()), [] {});
    // Text goes straight into the buffer, so delivering a key event and the input method are not
    // part of the figures.
    auto buffer = composer.view()->editor().get_buffer();
    // The work of a keystroke: the edit itself, then its frame from the
    // frame clock's update to the end of its paint (the wait for the frame's
    // turn is the display's, not ours: it is given beside it).
    struct Frame {
        // Filled in by the two clock handlers and read by the loop. Each frame overwrites the
        // times, so they belong to the latest frame.
        Steady::time_point begun{}, painted{};
        bool done = false;
    } frame;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
    // This signal comes ahead of the clock's layout phase, so laying out the changed text counts
    // as well as painting it.
    const gulong before = g_signal_connect_swapped(
        clock, "before-paint", G_CALLBACK(+[](Frame* f) { f->begun = Steady::now(); }), &frame);
    const gulong after = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Frame* f) {
                                                      f->painted = Steady::now();
                                                      f->done = true;
                                                  }),
                                                  &frame);
    std::vector<double> keys, waits;
    for (int i = 0; i < 40; ++i) {
        // Pending work is handled before done is cleared, so a frame already due is less likely to
        // be taken for this keystroke's.
        settle();
        // Left true from the round before, it would end the wait at once with the old frame's
        // times.
        frame.done = false;
        const auto start = Steady::now();
        // Every seventh insert, starting with the first, is a space, so the message grows in words
        // of six letters that can wrap as typed text does.
        buffer->insert_at_cursor(i % 7 ? "a" : " ");
        const double edit = bench::elapsedMs(start, Steady::now());
        bench::spin([&] { return frame.done; });
        // If the edit takes 0.4 ms and its frame runs from 9 to 12 ms after the start, keys gets
        // 3.4 and waits gets 12.
        keys.push_back(edit + bench::elapsedMs(frame.begun, frame.painted));
        waits.push_back(bench::elapsedMs(start, frame.painted));
    }
    // Both handlers go before the window is closed, while the clock pointer, which is borrowed
    // from that window, still holds.
    g_signal_handler_disconnect(clock, before);
    g_signal_handler_disconnect(clock, after);
    std::printf("keystroke_ms %.1f ms\n", bench::median(keys));
    std::printf("keystroke_to_painted_frame_ms %.1f ms\n", bench::median(waits));
    std::printf("limit_keystroke_ms 16 ms\n");
    std::printf("renderer %s -\n", drawing.renderer().c_str());
    gtk_window_close(window->gobj());
    gtk_window_destroy(main.gobj());
    settle();
    return 0;
}
