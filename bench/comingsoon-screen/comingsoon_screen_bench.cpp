// The Coming Soon page over the real model: the first frame of a month's
// agenda beside plain labels, the widgets built, the scroll frames' p95, and
// one off-screen render run. Prints "<figure> <value> <unit>".
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "ComingSoonScreen/CSDetailSheet.hpp"
#include "ComingSoonScreen/CSMonthGrid.hpp"
#include "ComingSoonScreen/CSPosterTimeline.hpp"
#include "ComingSoonScreen/CSShowBoard.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSShelves.hpp"
#include "ComingSoonScreen/ComingSoonScreen.hpp"
#include "ComingSoonScreen/ComingSoonViewFixture.hpp"
#include "ComingSoon/ComingSoonImages.hpp"
#include "ComingSoonScreen/CSLazyColumn.hpp"
#include "ComingSoonScreen/CSLazyRow.hpp"
#include "MainWindow/ComingSoonRender.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "Platform/HttpClient.hpp"
#include "support/FakeService.hpp"
#include "support/PatternPNG.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using SteadyClock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double p95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.95))];
}

struct Views : ComingSoonViewFixture {
    void TestBody() override {}
    using ComingSoonViewFixture::channels;
    using ComingSoonViewFixture::defaults;
    using ComingSoonViewFixture::m;
    using ComingSoonViewFixture::services;
    using ComingSoonViewFixture::store;
    using ComingSoonViewFixture::views;
    using ComingSoonViewFixture::day;
    using ComingSoonViewFixture::emptyFeed;
    using ComingSoonViewFixture::allLayouts;

    // 32 days of 8 episodes, 40 films over the first days.
    ComingSoonFeed month() {
        auto feed = emptyFeed();
        feed.today = DayKey{2027, 1, 15};
        for (int d = 0; d < 32; ++d) {
            auto one = day(DayKey{2027, 1 + (15 + d - 1) / 31, 1 + (15 + d - 1) % 31}, 8, d < 8 ? 5 : 0, d == 0);
            feed.days.push_back(one);
        }
        feed.subtitle = "Jan 15 to Feb 15, 8 shows you follow, 40 films arriving";
        return feed;
    }
};

// The drawing thread's own CPU time, ms, and its minor page faults.
struct ThreadUse {
    double cpuMs = 0;
    long faults = 0;
    static ThreadUse now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return {double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6, usage.ru_minflt};
    }
};

struct Painted {
    int count = 0;
    SteadyClock::time_point at;
    SteadyClock::time_point began;    // the start of the latest frame
    SteadyClock::time_point laidOut;  // the end of the latest frame's layout phase
    // The thread's use at the end of the layout and once painted: the paint
    // phase's CPU time beside its wall time shows what it waited for (the X
    // server), its faults the fresh memory it was drawn into.
    ThreadUse laidOutUse, paintedUse;
};

// A frame figure beside the plain GTK window of labels scrolled in the same
// run, and their ratio: a virtual display that cannot pace frames slows both
// alike, so the ratio is what the page adds (NOT MEASURED only when the plain
// window has no frames to compare with).
void pacing(const char* figure, double ms, double plainMs) {
    std::printf("%s %.1f ms\n", figure, ms);
    if (plainMs > 0)
        std::printf("%s_plain_ratio %.2f ratio\n", figure, ms / plainMs);
    else
        std::printf("%s_plain_ratio NOT MEASURED: the plain window of labels drew no scroll frames\n", figure);
}

// The window's frame as it stands, drawn again by its renderer alone
// (median of `times`): what drawing its pieces costs, without the layout,
// the snapshot or the display.
double renderMs(Gtk::Window& window, int times) {
    GtkWidget* w = GTK_WIDGET(window.gobj());
    GdkPaintable* paintable = gtk_widget_paintable_new(w);
    GtkSnapshot* snap = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snap, gtk_widget_get_width(w), gtk_widget_get_height(w));
    GskRenderNode* node = gtk_snapshot_free_to_node(snap);
    g_object_unref(paintable);
    if (!node) return 0;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        const auto start = SteadyClock::now();
        GdkTexture* drawn = gsk_renderer_render_texture(renderer, node, nullptr);
        ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
        if (drawn) g_object_unref(drawn);
    }
    gsk_render_node_unref(node);
    return median(ms);
}

// Every widget under `w` drawn anew at the next snapshot.
void redrawAll(GtkWidget* w) {
    gtk_widget_queue_draw(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) redrawAll(c);
}

// The window's child snapshotted anew, every widget making its nodes again
// (median of `times`): what making the frame's nodes costs, without the
// layout, the render or the display.
double snapshotMs(Gtk::Window& window, int times) {
    GtkWidget* w = GTK_WIDGET(window.gobj());
    GtkWidget* child = gtk_window_get_child(GTK_WINDOW(w));
    if (!child) return 0;
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        redrawAll(child);
        const auto start = SteadyClock::now();
        GtkSnapshot* snap = gtk_snapshot_new();
        gtk_widget_snapshot_child(w, child, snap);
        GskRenderNode* node = gtk_snapshot_free_to_node(snap);
        ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
        if (node) gsk_render_node_unref(node);
    }
    return median(ms);
}

void renderFigures(const char* figure, double ms, double plainMs) {
    std::printf("%s %.2f ms\n", figure, ms);
    if (plainMs > 0) std::printf("%s_plain_ratio %.2f ratio\n", figure, ms / plainMs);
}

int countWidgets(Gtk::Widget& w) {
    int n = 1;
    for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) n += countWidgets(*c);
    return n;
}

// The widgets under `w` by their type's name.
void widgetKinds(GtkWidget* w, std::map<std::string, int>& kinds) {
    ++kinds[G_OBJECT_TYPE_NAME(w)];
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) widgetKinds(c, kinds);
}

// The render nodes of a frame by kind (what the renderer walks).
void nodeKinds(GskRenderNode* node, std::map<std::string, int>& kinds) {
    if (!node) return;
    static const std::map<GskRenderNodeType, const char*> names{
        {GSK_CONTAINER_NODE, "container"},     {GSK_CAIRO_NODE, "cairo"},
        {GSK_COLOR_NODE, "color"},             {GSK_BORDER_NODE, "border"},
        {GSK_TEXTURE_NODE, "texture"},         {GSK_TRANSFORM_NODE, "transform"},
        {GSK_OPACITY_NODE, "opacity"},         {GSK_CLIP_NODE, "clip"},
        {GSK_ROUNDED_CLIP_NODE, "rounded_clip"}, {GSK_TEXT_NODE, "text"},
        {GSK_DEBUG_NODE, "debug"},             {GSK_SHADOW_NODE, "shadow"},
        {GSK_COLOR_MATRIX_NODE, "color_matrix"}, {GSK_LINEAR_GRADIENT_NODE, "linear_gradient"}};
    const auto type = gsk_render_node_get_node_type(node);
    const auto named = names.find(type);
    ++kinds[named == names.end() ? "other" : named->second];
    switch (type) {
    case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            nodeKinds(gsk_container_node_get_child(node, i), kinds);
        break;
    case GSK_TRANSFORM_NODE: nodeKinds(gsk_transform_node_get_child(node), kinds); break;
    case GSK_OPACITY_NODE: nodeKinds(gsk_opacity_node_get_child(node), kinds); break;
    case GSK_CLIP_NODE: nodeKinds(gsk_clip_node_get_child(node), kinds); break;
    case GSK_ROUNDED_CLIP_NODE: nodeKinds(gsk_rounded_clip_node_get_child(node), kinds); break;
    case GSK_DEBUG_NODE: nodeKinds(gsk_debug_node_get_child(node), kinds); break;
    case GSK_SHADOW_NODE: nodeKinds(gsk_shadow_node_get_child(node), kinds); break;
    case GSK_COLOR_MATRIX_NODE: nodeKinds(gsk_color_matrix_node_get_child(node), kinds); break;
    default: break;
    }
}

// What `under` (`window`'s child) draws, printed as "<figure>_widgets_<type> n" and
// "<figure>_nodes_<kind> n" (the structure a change cuts, beside its time).
void printCounts(const char* figure, Gtk::Window& window, Gtk::Widget& under) {
    std::map<std::string, int> widgets;
    widgetKinds(under.gobj(), widgets);
    int all = 0;
    for (const auto& [type, n] : widgets) {
        std::printf("%s_widgets_%s %d widgets\n", figure, type.c_str(), n);
        all += n;
    }
    std::printf("%s_widgets %d widgets\n", figure, all);
    GtkSnapshot* snap = gtk_snapshot_new();
    gtk_widget_snapshot_child(GTK_WIDGET(window.gobj()), under.gobj(), snap);
    GskRenderNode* node = gtk_snapshot_free_to_node(snap);
    std::map<std::string, int> nodes;
    nodeKinds(node, nodes);
    all = 0;
    for (const auto& [kind, n] : nodes) {
        std::printf("%s_nodes_%s %d nodes\n", figure, kind.c_str(), n);
        all += n;
    }
    std::printf("%s_nodes %d nodes\n", figure, all);
    if (node) gsk_render_node_unref(node);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // "layouts" after the rounds runs the three calendar layouts alone,
    // "grid" the month grid and its plain labels alone, "gridalone" the month
    // grid without its peers, "agenda" the agenda
    // and its plain window alone, "norender" everything but the render run
    // (all for profiling).
    const std::string only = argc > 2 ? argv[2] : "";
    // Set ORLEN_BENCH_COUNTS=1 for what each first frame holds (widgets by
    // type, render nodes by kind); ORLEN_BENCH_FRAMES=1 for each scroll
    // step's time on the error stream (its layout's end, the page's rows
    // made, the step's start on the monotonic clock, to line it up with a
    // profile taken with `perf record -k CLOCK_MONOTONIC`, and where its
    // frame began: what came before that is the wait for the frame and the
    // turns between frames; then the paint phase's CPU time on the drawing
    // thread and its page faults).
    const bool counts = std::getenv("ORLEN_BENCH_COUNTS") != nullptr;
    const bool frameLog = std::getenv("ORLEN_BENCH_FRAMES") != nullptr;
    // Drawn as the program draws its windows (its renderer choice, its frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_comingsoon_screen: no display\n");
        return 2;
    }
    Gtk::init_gtkmm_internals();
    Views fixture;
    fixture.views(false, false, std::string("agenda"));
    FollowedShow one;
    one.tmdbID = 1;
    one.name = "Followed";
    one.channelID = "netflix";
    fixture.store->shows = std::vector<FollowedShow>{one};
    fixture.m->feed = fixture.month();
    MainQueue::runFor(0.3);
    std::size_t items = 0;
    for (const auto& d : fixture.m->feed->days) items += d.episodes.size() + d.films.size();

    Gtk::Window window;
    window.set_default_size(1920, 1080);
    window.present();
    MainQueue::runUntil([&] { return window.get_mapped(); }, 10);
    Painted painted;
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* p = static_cast<Painted*>(data);
                         ++p->count;
                         p->at = SteadyClock::now();
                         p->paintedUse = ThreadUse::now();
                     }),
                     &painted);
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), "before-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         static_cast<Painted*>(data)->began = SteadyClock::now();
                     }),
                     &painted);
    // Connected after the window's own handler (it has one from its
    // realization), so this marks where the window's layout ended.
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), "layout",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         static_cast<Painted*>(data)->laidOut = SteadyClock::now();
                         static_cast<Painted*>(data)->laidOutUse = ThreadUse::now();
                     }),
                     &painted);
    // The last first frame's split: from the new child to the end of the
    // frame's layout (what is made in the first allocation included), and
    // from there to the frame painted (snapshot, render, frame handed over).
    double layoutPhaseMs = 0, paintPhaseMs = 0;
    auto firstFrame = [&](auto make) {
        const int before = painted.count;
        const auto start = SteadyClock::now();
        window.set_child(*make());
        MainQueue::runUntil([&] { return painted.count > before; }, 30);
        layoutPhaseMs = std::chrono::duration<double, std::milli>(painted.laidOut - start).count();
        paintPhaseMs = std::chrono::duration<double, std::milli>(painted.at - painted.laidOut).count();
        return std::chrono::duration<double, std::milli>(painted.at - start).count();
    };

    double plainFrameMs = 0;  // the plain window's scroll frames (p95)
    const bool gridOnly = only == "grid" || only == "gridalone";
    if (only != "layouts" && !gridOnly) {
        std::vector<double> pageMs, labelMs;
        int widgets = 0;
        ComingSoonScreen* screen = nullptr;
        for (int r = 0; r < rounds; ++r) {
            pageMs.push_back(firstFrame([&]() -> Gtk::Widget* {
                screen = Gtk::make_managed<ComingSoonScreen>(*fixture.services, fixture.channels, Palette::dark());
                return screen;
            }));
            widgets = countWidgets(*screen);
            if (r + 1 < rounds) {
                window.unset_child();
                MainQueue::runFor(0.05);
            }
        }
        // Scrolling: one step of 90 points a frame, down the whole month.
        // Each step's time from the scroll to the frame that shows it.
        auto scrollFrames = [&](const Glib::RefPtr<Gtk::Adjustment>& adjustment, const char* name) {
            std::vector<double> out;
            MainQueue::runFor(0.3);
            for (int step = 0; step < 120 && adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper();
                 ++step) {
                const int before = painted.count;
                const auto start = SteadyClock::now();
                adjustment->set_value(adjustment->get_value() + 90);
                MainQueue::runUntil([&] { return painted.count > before; }, 10);
                out.push_back(std::chrono::duration<double, std::milli>(painted.at - start).count());
                if (frameLog)
                    std::fprintf(stderr,
                                 "%s_step %d %.2f ms layout %.2f ms rows %d at %.6f s began %.2f ms paint_cpu %.2f ms "
                                 "paint_faults %ld\n",
                                 name, step, out.back(),
                                 std::chrono::duration<double, std::milli>(painted.laidOut - start).count(),
                                 screen ? screen->rowsBuilt() : 0,
                                 std::chrono::duration<double>(start.time_since_epoch()).count(),
                                 std::chrono::duration<double, std::milli>(painted.began - start).count(),
                                 painted.paintedUse.cpuMs - painted.laidOutUse.cpuMs,
                                 painted.paintedUse.faults - painted.laidOutUse.faults);
            }
            return out;
        };
        // A third argument names a folder for pictures of the agenda's first
        // frame and of its last scroll step (to compare a change's look).
        if (argc > 3) orlen::bench::ProgramDrawing::savePicture(window.gobj(), std::string(argv[3]) + "/agenda.png");
        const double agendaRenderMs = renderMs(window, 30);
        if (counts) printCounts("agenda", window, *screen);
        const std::vector<double> frames = scrollFrames(screen->get_vadjustment(), "agenda");
        if (argc > 3)
            orlen::bench::ProgramDrawing::savePicture(window.gobj(), std::string(argv[3]) + "/agenda-scrolled.png");
        const int builtWhileScrolling = screen->rowsBuilt();
        // The last scroll step's frame drawn again by the renderer alone,
        // every row seen by then made.
        const double agendaScrolledRenderMs = renderMs(window, 30);
        window.unset_child();
        screen = nullptr;
        MainQueue::runFor(0.05);
        Gtk::ScrolledWindow* labels = nullptr;
        for (int r = 0; r < rounds; ++r) {
            if (r > 0) {
                window.unset_child();
                MainQueue::runFor(0.05);
            }
            labelMs.push_back(firstFrame([&]() -> Gtk::Widget* {
                auto* scroller = labels = Gtk::make_managed<Gtk::ScrolledWindow>();
                auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
                for (std::size_t i = 0; i < items; ++i) box->append(*Gtk::make_managed<Gtk::Label>("Row " + std::to_string(i)));
                scroller->set_child(*box);
                return scroller;
            }));
        }
        const double labelsRenderMs = renderMs(window, 30);
        const std::vector<double> labelFrames = scrollFrames(labels->get_vadjustment(), "labels");
        const double labelsScrolledRenderMs = renderMs(window, 30);
        window.unset_child();
        MainQueue::runFor(0.05);
        std::printf("first_frame_ms %.1f ms\n", median(pageMs));
        std::printf("labels_%zu_first_frame_ms %.1f ms\n", items, median(labelMs));
        std::printf("widgets_built %d widgets\n", widgets);
        std::printf("rows_built_after_scroll %d rows\n", builtWhileScrolling);
        plainFrameMs = labelFrames.empty() ? 0.0 : p95(labelFrames);
        pacing("frame_ms", frames.empty() ? 0.0 : p95(frames), plainFrameMs);
        std::printf("labels_frame_ms %.1f ms\n", plainFrameMs);
        // The agenda's first frame and the labels' drawn again by the renderer alone.
        renderFigures("agenda_render_ms", agendaRenderMs, labelsRenderMs);
        std::printf("labels_render_ms %.2f ms\n", labelsRenderMs);
        renderFigures("agenda_scrolled_render_ms", agendaScrolledRenderMs, labelsScrolledRenderMs);
        std::printf("labels_scrolled_render_ms %.2f ms\n", labelsScrolledRenderMs);
        std::printf("renderer_%s 1 flag\n", drawing.renderer().c_str());
        if (only == "agenda") return 0;

        // The detail sheet of a day of 40 episodes, made to its first frame,
        // beside a window of the same 40 rows as plain labels.
        auto windowFirstFrame = [](auto make) {
            const auto start = SteadyClock::now();
            Gtk::Window* made = make();
            made->present();
            Painted p;
            g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(made->gobj())), "after-paint",
                             G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                 auto* q = static_cast<Painted*>(data);
                                 if (q->count++ == 0) q->at = SteadyClock::now();
                             }),
                             &p);
            MainQueue::runUntil([&] { return p.count > 0; }, 30);
            const double ms = std::chrono::duration<double, std::milli>(p.at - start).count();
            delete made;
            MainQueue::runFor(0.05);
            return ms;
        };
        {
            auto feed = fixture.emptyFeed();
            auto long_ = fixture.day(DayKey{2027, 1, 7}, 40, 0);
            for (const auto& e : long_.episodes) long_.entries.push_back(ComingSoonFeed::Entry::episode(e));
            feed.days = {long_};
            fixture.m->feed = feed;
            const CSContext context{*fixture.services, fixture.channels, Palette::dark()};
            std::vector<double> sheetMs, plainMs;
            for (int r = 0; r < rounds; ++r) {
                sheetMs.push_back(windowFirstFrame([&]() -> Gtk::Window* {
                    return new CSDetailSheet(ComingSoonModel::Detail::day(long_.key), context, &window);
                }));
                plainMs.push_back(windowFirstFrame([&]() -> Gtk::Window* {
                    auto* plain = new Gtk::Window();
                    plain->set_default_size(CSDetailSheet::width, CSDetailSheet::height);
                    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
                    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
                    for (const auto& e : long_.episodes) box->append(*Gtk::make_managed<Gtk::Label>(e.showName));
                    scroller->set_child(*box);
                    plain->set_child(*scroller);
                    return plain;
                }));
            }
            std::printf("sheet_open_ms %.1f ms\n", median(sheetMs));
            std::printf("labels_40_window_first_frame_ms %.1f ms\n", median(plainMs));
        }
        // The shelves of 150 cards (five days of 30 episodes this week) to the
        // page's first frame.
        {
            auto feed = fixture.emptyFeed();
            feed.thisWeekEnd = DayKey{2027, 1, 10};
            for (int d = 5; d < 10; ++d) feed.thisWeek.push_back(fixture.day(DayKey{2027, 1, d}, 30, 0, d == 5));
            fixture.m->layout = ComingSoonLayout::shelves;
            fixture.m->feed = feed;
            ComingSoonSection::Views views;
            views.layout = [](ComingSoonLayout, std::shared_ptr<const ComingSoonFeed> f, const CSContext& c, double gap) {
                return CSShelves::rows(std::move(f), c, gap);
            };
            std::vector<double> shelvesMs;
            for (int r = 0; r < rounds; ++r) {
                shelvesMs.push_back(firstFrame([&]() -> Gtk::Widget* {
                    return Gtk::make_managed<ComingSoonScreen>(*fixture.services, fixture.channels, Palette::dark(), views);
                }));
                window.unset_child();
                MainQueue::runFor(0.05);
            }
            std::printf("shelves_first_frame_ms %.1f ms\n", median(shelvesMs));

            // The same shelves with a poster each from a loopback image server,
            // the week's shelf scrolled a card a frame to its end while they
            // arrive: each step's time to the frame that shows it.
            test::FakeService images;
            int n = 0;
            for (auto& d : feed.thisWeek)
                for (auto& e : d.episodes) {
                    e.posterPath = "/p" + std::to_string(n) + ".png";
                    images.route("/t/p/w" + std::to_string(ComingSoonImages::posterWidth) + *e.posterPath,
                                 test::FakeReply{200, {{"Content-Type", "image/png"}}, test::patternPNG(185, 270 + n % 8)});
                    ++n;
                }
            fixture.m->feed = feed;
            HttpClient http;
            ArtworkLoader artwork(http);
            fixture.services->artwork = &artwork;
            fixture.services->imageServer = *ServiceBase::parse(images.origin());
            auto* shelves = Gtk::make_managed<ComingSoonScreen>(*fixture.services, fixture.channels, Palette::dark(), views);
            window.set_child(*shelves);
            MainQueue::runUntil([&] { return painted.count > 0 && shelves->get_mapped(); }, 30);
            MainQueue::runFor(0.2);
            CSLazyRow* week = nullptr;
            std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
                if (auto* r = dynamic_cast<CSLazyRow*>(&w); r && !week) week = r;
                for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) find(*c);
            };
            find(*shelves);
            auto* sideways = week && week->get_parent() ? dynamic_cast<Gtk::ScrolledWindow*>(week->get_parent()->get_parent())
                                                        : nullptr;
            std::vector<double> posterFrames;
            if (sideways) {
                auto adjustment = sideways->get_hadjustment();
                for (int step = 0; step < 400 && adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper();
                     ++step) {
                    const int before = painted.count;
                    const auto start = SteadyClock::now();
                    adjustment->set_value(adjustment->get_value() + CSShelves::cardWidth + 12);
                    MainQueue::runUntil([&] { return painted.count > before; }, 10);
                    posterFrames.push_back(std::chrono::duration<double, std::milli>(painted.at - start).count());
                    if (frameLog)
                        std::fprintf(stderr, "shelves_step %d %.2f ms layout %.2f ms cards %d\n", step,
                                     posterFrames.back(),
                                     std::chrono::duration<double, std::milli>(painted.laidOut - start).count(),
                                     week->madeCount());
                }
            }
            // The shelf's last step drawn again by the renderer alone.
            const double shelvesScrolledRenderMs = sideways ? renderMs(window, 30) : 0;
            MainQueue::runUntil([&] { return artwork.pending() == 0; }, 60);
            // A picture of the shelf's last cards with their posters (to
            // compare a change's look).
            if (sideways && argc > 3) {
                const int before = painted.count;
                sideways->queue_draw();
                MainQueue::runUntil([&] { return painted.count > before; }, 10);
                orlen::bench::ProgramDrawing::savePicture(window.gobj(), std::string(argv[3]) + "/shelves.png");
            }
            if (posterFrames.empty()) {
                std::printf("shelves_poster_frames_ms NOT MEASURED: the week's shelf was not found\n");
            } else {
                pacing("shelves_poster_frame_ms", p95(posterFrames), plainFrameMs);
                std::printf("shelves_poster_frame_max_ms %.1f ms\n",
                            *std::max_element(posterFrames.begin(), posterFrames.end()));
                std::printf("shelves_posters_fetched %zu posters\n", images.count());
                std::printf("shelves_cards_made %d cards\n", week->madeCount());
                renderFigures("shelves_scrolled_render_ms", shelvesScrolledRenderMs, labelsScrolledRenderMs);
            }
            window.unset_child();
            MainQueue::runFor(0.05);
            fixture.services->artwork = nullptr;
            fixture.m->layout = ComingSoonLayout::agenda;
            fixture.m->feed = fixture.month();
        }
    }

    // The three calendar layouts to their first frame at 1920 wide: the month
    // grid of 42 cells of five episodes and two films (four candidates each)
    // beside a plain grid of 42 labels, the show board of 100 show rows, and
    // the poster timeline of a full week.
    {
        auto full = fixture.emptyFeed();
        std::vector<ComingSoonFeed::Day> days;
        for (int w = 0; w < 6; ++w) {
            ComingSoonFeed::Week week;
            for (int d = 0; d < 7; ++d) {
                const int n = 4 + w * 7 + d;
                const DayKey key = n <= 31 ? DayKey{2027, 1, n} : DayKey{2027, 2, n - 31};
                ComingSoonFeed::Cell cell;
                cell.key = key;
                cell.inWindow = true;
                cell.isToday = key.raw == full.today.raw;
                cell.day = fixture.day(key, 5, 2, cell.isToday);
                week.cells.push_back(cell);
            }
            week.start = week.cells.front().key;
            week.label = "Week " + std::to_string(w + 1);
            full.weeks.push_back(week);
        }
        for (int i = 0; i < 100; ++i) {
            ComingSoonFeed::ShowRow row;
            row.showID = 500 + i;
            row.name = "Show " + std::to_string(i);
            row.channelID = "netflix";
            row.channelName = "Netflix";
            row.whereText = "Streaming on Netflix";
            row.nextText = "Next: S1 E2";
            for (int e = 1; e <= 4; ++e) row.upcoming.push_back(fixture.day(DayKey{2027, 1, 5 + e}, 1, 0).episodes[0]);
            full.shows.push_back(row);
        }
        for (int f = 1; f <= 13; ++f) full.films.push_back(fixture.day(full.today, 0, f).films.back());
        auto feed = std::make_shared<const ComingSoonFeed>(full);
        const CSContext context{*fixture.services, fixture.channels, Palette::dark()};
        std::vector<double> gridMs, plainMs, plainAreaMs, plainCellsMs, plainWidgetsMs, boardMs, timelineMs;
        std::vector<double> gridLayoutMs, gridPaintMs, plainLayoutMs, plainPaintMs;
        // Each in a scrolled window as the page's one row, as the page holds
        // it (the row made with the column's first allocation, so within
        // the time): the page's column gives it its natural height and its
        // own columns see the page's view.
        // A third argument names a folder for a picture of each layout's
        // first round (to compare a change's look).
        const std::string shots = argc > 3 ? argv[3] : "";
        std::map<std::string, double> rendered;  // each first frame drawn again by the renderer alone
        std::map<std::string, double> snapshotted;  // and its nodes made again
        // 42 plain labels in six homogeneous rows of seven, each label in
        // what `wrap` makes of it (as it is without).
        using Wrap = std::function<Gtk::Widget&(Gtk::Widget&)>;
        auto plainLabels = [](const Wrap& wrap) -> Gtk::Widget* {
            auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
            for (int w = 0; w < 6; ++w) {
                auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
                row->set_homogeneous(true);
                for (int d = 0; d < 7; ++d) {
                    auto* label = Gtk::make_managed<Gtk::Label>(std::to_string(w * 7 + d));
                    row->append(wrap ? wrap(*label) : *label);
                }
                column->append(*row);
            }
            return column;
        };
        auto timed = [&](std::vector<double>& into, auto make, const char* name) {
            into.push_back(firstFrame([&]() -> Gtk::Widget* {
                auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
                scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
                auto* column = Gtk::make_managed<CSLazyColumn>();
                scroller->set_child(*column);
                column->setAdjustment(scroller->get_vadjustment());
                column->setRows({CSRow{"layout", make}});
                return scroller;
            }));
            if (!shots.empty() && into.size() == 1)
                orlen::bench::ProgramDrawing::savePicture(window.gobj(), shots + "/" + name + ".png");
            if (into.size() == 1) rendered[name] = renderMs(window, 30);
            if (into.size() == 1) snapshotted[name] = snapshotMs(window, 30);
            if (into.size() == 1 && counts) printCounts(name, window, *window.get_child());
            window.unset_child();
            MainQueue::runFor(0.05);
        };
        // The month grid's widgets made alone, in no window (no measure, no
        // style, no drawing): what making its widgets costs.
        std::vector<double> makeMs;
        for (int r = 0; r < rounds; ++r) {
            const auto start = SteadyClock::now();
            auto* made = new CSMonthGrid(feed, context);
            makeMs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
            delete made;
        }
        for (int r = 0; r < rounds; ++r) {
            timed(gridMs, [&]() -> Gtk::Widget* { return Gtk::make_managed<CSMonthGrid>(feed, context); }, "grid");
            gridLayoutMs.push_back(layoutPhaseMs);
            gridPaintMs.push_back(paintPhaseMs);
            if (only == "gridalone") continue;
            timed(plainMs, [&]() -> Gtk::Widget* { return plainLabels(nullptr); }, "plain");
            plainLayoutMs.push_back(layoutPhaseMs);
            plainPaintMs.push_back(paintPhaseMs);
            // What the grid's look costs before any of its content: the same
            // labels on one opaque area the grid's size (a frame that
            // redraws the window where the labels' redraws their boxes),
            // and 42 plain cells of the grid's fill and outline, a label
            // each, in its rows.
            timed(plainAreaMs, [&]() -> Gtk::Widget* {
                CSShape::Look look;
                look.fill = context.palette.surface;
                auto* area = Gtk::make_managed<CSShape>(look, plainLabels(nullptr));
                area->set_size_request(1920, 1056);
                return area;
            }, "plainarea");
            timed(plainCellsMs, [&]() -> Gtk::Widget* {
                // The grid's size at 1920 (beside its panel), cells as high as its.
                auto* cells = plainLabels([&](Gtk::Widget& label) -> Gtk::Widget& {
                    auto look = CSShape::padded(6);
                    look.radius = 8;
                    look.fill = context.palette.surface;
                    look.stroke = context.palette.textSecondary;
                    look.strokeAlpha = 0.16;
                    auto* cell = Gtk::make_managed<CSShape>(look, &label);
                    cell->set_size_request(-1, 194);
                    return *cell;
                });
                cells->set_size_request(1594, -1);
                cells->set_halign(Gtk::Align::START);
                return cells;
            }, "plaincells");
            // What the grid's widgets cost as widgets, before any of them
            // draws: the same labels, each in a column with five empty
            // widgets, seven widgets a cell as the grid's cells have (the
            // cell, its day's button, three chips, a link and a film stack),
            // none with a look or a text of its own.
            timed(plainWidgetsMs, [&]() -> Gtk::Widget* {
                return plainLabels([&](Gtk::Widget& label) -> Gtk::Widget& {
                    auto* cell = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
                    cell->append(label);
                    for (int i = 0; i < 5; ++i) cell->append(*Gtk::make_managed<Gtk::Box>());
                    return *cell;
                });
            }, "plainwidgets");
            if (only == "grid") continue;
            timed(boardMs, [&]() -> Gtk::Widget* { return CSShowBoard::make(*feed, context); }, "board");
            timed(timelineMs, [&]() -> Gtk::Widget* {
                return Gtk::make_managed<CSPosterTimeline>(feed, context, nullptr);
            }, "timeline");
        }
        std::printf("grid_layout_ms %.1f ms\n", median(gridMs));
        if (only == "gridalone") {
            std::printf("grid_layout_phase_ms %.1f ms\n", median(gridLayoutMs));
            std::printf("grid_paint_phase_ms %.1f ms\n", median(gridPaintMs));
            return 0;
        }
        std::printf("plain_grid_42_labels_ms %.1f ms\n", median(plainMs));
        std::printf("grid_layout_plain_ratio %.2f ratio\n", median(gridMs) / std::max(1e-9, median(plainMs)));
        // The grid's look alone beside the labels: the area and the cells
        // with nothing in them are already these parts of the 3x.
        std::printf("plain_area_42_labels_ms %.1f ms\n", median(plainAreaMs));
        std::printf("plain_area_plain_ratio %.2f ratio\n", median(plainAreaMs) / std::max(1e-9, median(plainMs)));
        std::printf("plain_cells_42_ms %.1f ms\n", median(plainCellsMs));
        std::printf("plain_cells_plain_ratio %.2f ratio\n", median(plainCellsMs) / std::max(1e-9, median(plainMs)));
        std::printf("plain_widgets_42_labels_ms %.1f ms\n", median(plainWidgetsMs));
        std::printf("plain_widgets_plain_ratio %.2f ratio\n", median(plainWidgetsMs) / std::max(1e-9, median(plainMs)));
        // Where the first frame's time goes, the grid's and the labels'.
        std::printf("grid_layout_phase_ms %.1f ms\n", median(gridLayoutMs));
        std::printf("grid_paint_phase_ms %.1f ms\n", median(gridPaintMs));
        std::printf("plain_grid_layout_phase_ms %.1f ms\n", median(plainLayoutMs));
        std::printf("plain_grid_paint_phase_ms %.1f ms\n", median(plainPaintMs));
        std::printf("grid_make_ms %.2f ms\n", median(makeMs));
        renderFigures("grid_render_ms", rendered["grid"], rendered["plain"]);
        std::printf("plain_grid_render_ms %.2f ms\n", rendered["plain"]);
        renderFigures("grid_snapshot_ms", snapshotted["grid"], snapshotted["plain"]);
        std::printf("plain_grid_snapshot_ms %.2f ms\n", snapshotted["plain"]);
        if (!boardMs.empty()) std::printf("board_first_frame_ms %.1f ms\n", median(boardMs));
        if (!timelineMs.empty()) std::printf("timeline_ms %.1f ms\n", median(timelineMs));
    }

    // One render run with the default waits, over the same model.
    if (!only.empty()) return 0;
    struct Quit : ComingSoonRender::Host {
        bool done = false;
        void quit(int) override { done = true; }
    } quit;
    ComingSoonRenderRequest ask;
    ask.dir = (test::freshFolder("comingsoon-render-bench")).string();
    ask.layoutForced = true;
    ComingSoonRender render(
        ComingSoonRender::Parts{*fixture.m,
                                [&](ChannelState& state, const Palette& palette) -> Gtk::Widget* {
                                    // Every layout, as the program shows them.
                                    return Gtk::make_managed<ComingSoonScreen>(*fixture.services, state, palette,
                                                                               Views::allLayouts());
                                },
                                fixture.defaults, quit, [](const std::string&) {}},
        ask);
    const auto start = SteadyClock::now();
    render.startIfAsked();
    MainQueue::runUntil([&] { return quit.done; }, 120);
    std::printf("render_run_s %.1f s\n", std::chrono::duration<double>(SteadyClock::now() - start).count());
    return 0;
}
