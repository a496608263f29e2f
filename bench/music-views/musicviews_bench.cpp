// The music views at scale (see run).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <cstdio>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "MusicViews/MusicHome.hpp"
#include "MusicViewsSnapshot/MusicViewsSnapshot.hpp"
#include "Platform/MainQueue.hpp"
#include "support/ProgramDrawing.hpp"
#include "support/ScrollFrames.hpp"

using namespace orlen;
using SteadyClock = std::chrono::steady_clock;

namespace {

double ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double p95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.95))];
}

// Milliseconds from `from` until the window's frame clock has painted a
// frame; `frameWork`, when given, gets that frame's own time from its start
// to the end of its painting.
double untilPainted(Gtk::Window& window, SteadyClock::time_point from, double* frameWork = nullptr) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    int painted = 0;
    SteadyClock::time_point started = from;
    gulong id = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* n) { ++*n; }), &painted);
    gulong begun = g_signal_connect_swapped(
        clock, "before-paint", G_CALLBACK(+[](SteadyClock::time_point* t) { *t = SteadyClock::now(); }), &started);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    MainQueue::runUntil([&] { return painted > 0; }, 60);
    g_signal_handler_disconnect(clock, id);
    g_signal_handler_disconnect(clock, begun);
    const auto now = SteadyClock::now();
    if (frameWork) *frameWork = ms(now - started);
    return ms(now - from);
}

void settle(Gtk::Window& window) {
    for (int i = 0; i < 3; ++i) untilPainted(window, SteadyClock::now());
}

// Runs the loop until the state's coalesced change has gone out.
void delivered(Observable& state) {
    bool fired = false;
    auto c = state.changed.connect([&] { fired = true; });
    MainQueue::runUntil([&] { return fired; }, 60);
    c.disconnect();
}

std::vector<std::string> keystrokes() {
    std::vector<std::string> out;
    for (const std::string word : {"harbour 3", "artist echo", "glass orbit 12", "zzz"}) {
        for (std::size_t n = 1; n <= word.size(); ++n) out.push_back(word.substr(0, n));
        for (std::size_t n = word.size(); n-- > 0;) out.push_back(word.substr(0, n));
    }
    return out;
}

// A scrolled view's path: `stride` further a step, back the other way once
// an end is reached.
struct Bounce {
    GtkAdjustment* adjustment;
    double stride = 120;
    int turns = 0;
    void step() {
        const double low = gtk_adjustment_get_lower(adjustment);
        const double high = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
        double next = gtk_adjustment_get_value(adjustment) + stride;
        if (next > high || next < low) {
            stride = -stride;
            ++turns;
            next = gtk_adjustment_get_value(adjustment) + stride;
        }
        gtk_adjustment_set_value(adjustment, std::clamp(next, low, std::max(low, high)));
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Scroll rounds and frames a round for each grid (default 6 x 150), and
    // a folder for a picture of the grid (none by default).
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const int framesPerRound = argc > 2 ? std::max(10, std::atoi(argv[2])) : 150;
    orlen::bench::ProgramDrawing drawing;
    gtk_init();
    Gtk::init_gtkmm_internals();
    ShowOnlyActions actions;
    ShellState shell{actions};
    shell.mode = ShellState::Mode::music;
    MusicState music;
    const auto all = MusicViewsSnapshot::fixtureAlbums(5000, 12);

    // The first paint of a home of 1,000 albums.
    music.setAlbums(std::vector<AlbumGroup>(all.begin(), all.begin() + 1000));
    double firstPaint = 0;
    {
        Gtk::Window window;
        window.set_default_size(1600, 1000);
        window.set_visible(true);
        settle(window);
        auto t = SteadyClock::now();
        window.set_child(*Gtk::make_managed<MusicHome>(shell, music, Palette::light(), nullptr));
        firstPaint = untilPainted(window, t);
        window.set_visible(false);
    }

    // Search keystrokes and scrolling over 5,000 albums.
    music.setAlbums(all);
    Gtk::Window window;
    window.set_default_size(1600, 1000);
    auto* home = Gtk::make_managed<MusicHome>(shell, music, Palette::light(), nullptr);
    window.set_child(*home);
    window.set_visible(true);
    settle(window);
    std::vector<double> search, searchWork;
    for (const auto& text : keystrokes()) {
        auto t = SteadyClock::now();
        shell.search = text;
        delivered(shell);
        const double refreshed = ms(SteadyClock::now() - t);
        double frame = 0;
        search.push_back(untilPainted(window, t, &frame));
        searchWork.push_back(refreshed + frame);
    }
    shell.search = std::string();
    delivered(shell);
    settle(window);
    // The peer: a grid of plain labels over the same titles, in a window of
    // its own beside the music window.
    auto titles = Gtk::StringList::create({});
    for (const auto& a : all) titles->append(a.title());
    auto f = Gtk::SignalListItemFactory::create();
    f->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& li) { li->set_child(*Gtk::make_managed<Gtk::Label>()); });
    f->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& li) {
        auto s = std::dynamic_pointer_cast<Gtk::StringObject>(li->get_item());
        static_cast<Gtk::Label*>(li->get_child())->set_text(s ? s->get_string() : "");
    });
    Gtk::Window gridWindow;
    gridWindow.set_default_size(1600, 1000);
    gridWindow.set_visible(true);
    settle(gridWindow);
    auto* labels = Gtk::make_managed<Gtk::GridView>(Gtk::NoSelection::create(titles), f);
    labels->set_min_columns(8);
    labels->set_max_columns(8);
    auto* labelScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    labelScroller->set_child(*labels);
    auto t = SteadyClock::now();
    gridWindow.set_child(*labelScroller);
    const double labelsFirstPaint = untilPainted(gridWindow, t);
    settle(gridWindow);

    // The grid's look before it scrolls, when a picture is asked for.
    if (argc > 3) orlen::bench::ProgramDrawing::savePicture(window.gobj(), std::string(argv[3]) + "/music-grid.png");

    // Both grids scroll the same path, 120 a frame, turning back at either
    // end so that every frame scrolls, in rounds that alternate which goes
    // first: what the machine's load does to one it does to the other.
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(home->grid()->get_parent());
    Bounce gridPath{gtk_scrolled_window_get_vadjustment(scroller->gobj())};
    Bounce labelPath{gtk_scrolled_window_get_vadjustment(labelScroller->gobj())};
    bench::ScrollFrames gridScroll, labelScroll;
    std::vector<double> roundRatios, roundCpuRatios;
    for (int round = 0; round < rounds; ++round) {
        bench::ScrollFrames ours, peer;
        auto scrollOurs = [&] { ours = bench::scrollFrames(GTK_WIDGET(window.gobj()), framesPerRound, [&] { gridPath.step(); }); };
        auto scrollPeer = [&] {
            peer = bench::scrollFrames(GTK_WIDGET(gridWindow.gobj()), framesPerRound, [&] { labelPath.step(); });
        };
        if (round % 2 == 0) {
            scrollOurs();
            scrollPeer();
        } else {
            scrollPeer();
            scrollOurs();
        }
        const double peerP95 = bench::percentile(peer.work, 0.95);
        if (peerP95 > 0) roundRatios.push_back(bench::percentile(ours.work, 0.95) / peerP95);
        const double peerCpuP95 = bench::percentile(peer.cpu, 0.95);
        if (peerCpuP95 > 0) roundCpuRatios.push_back(bench::percentile(ours.cpu, 0.95) / peerCpuP95);
        for (auto [from, to] : {std::pair{&ours, &gridScroll}, std::pair{&peer, &labelScroll}}) {
            to->latency.insert(to->latency.end(), from->latency.begin(), from->latency.end());
            to->work.insert(to->work.end(), from->work.begin(), from->work.end());
            to->cpu.insert(to->cpu.end(), from->cpu.begin(), from->cpu.end());
        }
    }

    // An album page of 100 tracks.
    std::vector<AlbumTrack> tracks;
    for (std::size_t i = 10; tracks.size() < 100; ++i)
        for (const auto& t : all[i].tracks())
            if (tracks.size() < 100) tracks.push_back(t);
    const AlbumGroup big("big", "One Hundred", "Someone", 2020, std::nullopt, "Dropbox", tracks, false);
    settle(window);
    t = SteadyClock::now();
    music.openAlbum = big;
    delivered(music);
    const double pageOpen = untilPainted(window, t);
    window.set_visible(false);

    // The same keystrokes as a plain label's text, to its painted frame: what
    // the display's frame pacing alone makes a change wait for.
    settle(gridWindow);
    auto* plainLabel = Gtk::make_managed<Gtk::Label>();
    gridWindow.set_child(*plainLabel);
    settle(gridWindow);
    std::vector<double> plain;
    for (const auto& text : keystrokes()) {
        t = SteadyClock::now();
        plainLabel->set_text(text);
        plain.push_back(untilPainted(gridWindow, t));
    }
    gridWindow.set_visible(false);

    // A keystroke made just after a frame waits out the rest of the display's
    // refresh interval before its own frame starts: where a plain label's
    // change misses the limit too, the time to the painted frame shows the
    // pacing, not the view, and the keystroke's own work is the figure.
    constexpr double keystrokeLimit = 16;
    if (p95(plain) > keystrokeLimit)
        std::printf("search_keystroke_ms NOT MEASURED (frame pacing: a plain label's text change waits %.1f ms p95 "
                    "for its painted frame in the same run; the keystroke's own work p95 %.1f ms, to the painted "
                    "frame %.1f ms, %zu keystrokes)\n",
                    p95(plain), p95(searchWork), p95(search), search.size());
    else
        std::printf("search_keystroke_ms %.1f ms (p95 of %zu keystrokes to the painted frame)\n", p95(search),
                    search.size());
    std::printf("search_keystroke_work_ms %.1f ms (p95: the keystroke's refresh and its frame's work)\n",
                p95(searchWork));
    std::printf("search_keystroke_plain_label_ms %.1f ms (p95, a plain label's text to its painted frame)\n",
                p95(plain));
    std::printf("grid_first_paint_ms %.1f ms (1000 albums)\n", firstPaint);
    std::printf("grid_first_paint_labels_ms %.1f ms (5000 plain labels, the same run)\n", labelsFirstPaint);
    std::printf("grid_scroll_frames %zu frames (each grid, %d rounds alternating which goes first; turned back "
                "at an end %d times, the labels %d)\n",
                gridScroll.work.size(), rounds, gridPath.turns, labelPath.turns);
    std::printf("grid_scroll_frame_p95 %.1f ms\n", bench::percentile(gridScroll.latency, 0.95));
    std::printf("grid_scroll_frame_labels_p95 %.1f ms\n", bench::percentile(labelScroll.latency, 0.95));
    std::printf("grid_scroll_frame_work_p95 %.1f ms\n", bench::percentile(gridScroll.work, 0.95));
    std::printf("grid_scroll_frame_work_labels_p95 %.1f ms\n", bench::percentile(labelScroll.work, 0.95));
    // The grid's frames as a ratio to the plain labels' frames of this run
    // (a virtual display's pacing slows both alike).
    auto ratio = [](const char* figure, double ms, double plain) {
        if (plain > 0)
            std::printf("%s %.2f ratio\n", figure, ms / plain);
        else
            std::printf("%s NOT MEASURED: the plain labels drew no scroll frames\n", figure);
    };
    ratio("grid_scroll_frame_plain_ratio", bench::percentile(gridScroll.latency, 0.95),
          bench::percentile(labelScroll.latency, 0.95));
    ratio("grid_scroll_frame_work_plain_ratio", bench::percentile(gridScroll.work, 0.95),
          bench::percentile(labelScroll.work, 0.95));
    // The same frames' CPU time on the toolkit's thread: what a loaded
    // machine's waits for a core do not stretch.
    std::printf("grid_scroll_frame_cpu_p95 %.1f ms\n", bench::percentile(gridScroll.cpu, 0.95));
    std::printf("grid_scroll_frame_cpu_labels_p95 %.1f ms\n", bench::percentile(labelScroll.cpu, 0.95));
    ratio("grid_scroll_frame_cpu_plain_ratio", bench::percentile(gridScroll.cpu, 0.95),
          bench::percentile(labelScroll.cpu, 0.95));
    for (auto [figure, ratios] : {std::pair{"grid_scroll_frame_work_plain_ratio_rounds", &roundRatios},
                                  std::pair{"grid_scroll_frame_cpu_plain_ratio_rounds", &roundCpuRatios}}) {
        if (ratios->empty()) continue;
        std::sort(ratios->begin(), ratios->end());
        std::printf("%s %.2f ratio (median of %zu rounds; least %.2f, most %.2f)\n", figure, bench::median(*ratios),
                    ratios->size(), ratios->front(), ratios->back());
    }
    std::printf("album_page_open_ms %.1f ms (100 tracks)\n", pageOpen);
    return 0;
}
