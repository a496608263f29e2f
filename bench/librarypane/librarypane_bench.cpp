// The library pane at scale (see run).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "support/ProgramDrawing.hpp"
#include "support/ScrollFrames.hpp"
#include "Library/LibraryWindow.hpp"
#include "Library/ShelfPreview.hpp"
#include "Platform/MainQueue.hpp"

using namespace orlen;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int sources = 10;
constexpr int perSource = 2000;

double ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double p95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.95))];
}

// Milliseconds from `from` until the window's frame clock has painted a frame.
double untilPainted(Gtk::Window& window, SteadyClock::time_point from) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    int painted = 0;
    gulong id = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* n) { ++*n; }), &painted);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    MainQueue::runUntil([&] { return painted > 0; }, 60);
    g_signal_handler_disconnect(clock, id);
    return ms(SteadyClock::now() - from);
}

void settle(Gtk::Window& window) {
    for (int i = 0; i < 3; ++i) untilPainted(window, SteadyClock::now());
}

std::string title(int peer, int n) { return "Film " + std::to_string(n) + " of Study " + std::to_string(peer); }

std::vector<PeerLibrary> household() {
    std::vector<PeerLibrary> out;
    for (int p = 0; p < sources; ++p) {
        PeerLibrary lib{"Study " + std::to_string(p), "http://127.0.0.1:9/" + std::to_string(p), {}};
        for (int n = 0; n < perSource; ++n) {
            MeshEntry e;
            e.id = std::to_string(p) + "-" + std::to_string(n);
            e.title = title(p, n);
            e.kind = "video";
            e.size = 1000;
            lib.entries.push_back(std::move(e));
        }
        out.push_back(std::move(lib));
    }
    return out;
}

// Keystrokes typing and erasing queries, one search text per keystroke.
std::vector<std::string> keystrokes() {
    std::vector<std::string> out;
    for (const std::string word : {"film 12", "study 3", "of study 7", "film 1999"}) {
        for (std::size_t n = 1; n <= word.size(); ++n) out.push_back(word.substr(0, n));
        for (std::size_t n = word.size(); n-- > 0;) out.push_back(word.substr(0, n));
    }
    return out;
}

}  // namespace

int main() {
    // The windows are drawn as the program draws its own (renderer and frame
    // memory), settled before the toolkit starts.
    orlen::bench::ProgramDrawing drawing;
    gtk_init();
    // gtkmm's own set-up: without it no C++ widget is found behind its GTK
    // object, and the library's widgets lose their overridden vfuncs.
    Gtk::init_gtkmm_internals();
    // The bench only shows the library: no action is asked for.
    ShowOnlyActions shellActions;
    ShellState shell{shellActions};
    shell.model.setCloudPeerNames({"Dropbox"});
    shell.applyMesh(household(), {});
    shell.mode = ShellState::Mode::video;

    // The pane.
    Gtk::Window paneWindow;
    paneWindow.set_default_size(1600, 1000);
    // Owned by its window, as the main window owns it.
    auto& pane = *Gtk::make_managed<LibraryWindow>(shell, nullptr);
    paneWindow.set_child(pane);
    paneWindow.set_visible(true);
    MainQueue::runUntil([&] { return shell.items().size() == std::size_t(sources * perSource); }, 30);
    settle(paneWindow);

    std::vector<double> search;
    for (const auto& text : keystrokes()) {
        auto t = SteadyClock::now();
        pane.searchField().set_text(text);
        search.push_back(untilPainted(paneWindow, t));
    }
    pane.searchField().set_text("");
    settle(paneWindow);
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(pane.detail().grid().gobj());
    const auto gridScroll = bench::scrollFrames(GTK_WIDGET(paneWindow.gobj()), 150, [&] {
        gtk_adjustment_set_value(adj, gtk_adjustment_get_value(adj) + 120);
    });
    paneWindow.set_visible(false);

    // The peers: a filtered list of the same titles, and a grid of labels.
    auto titles = Gtk::StringList::create({});
    for (int p = 0; p < sources; ++p)
        for (int n = 0; n < perSource; ++n) titles->append(title(p, n));
    auto labelFactory = [] {
        auto f = Gtk::SignalListItemFactory::create();
        f->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& li) { li->set_child(*Gtk::make_managed<Gtk::Label>()); });
        f->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& li) {
            auto s = std::dynamic_pointer_cast<Gtk::StringObject>(li->get_item());
            static_cast<Gtk::Label*>(li->get_child())->set_text(s ? s->get_string() : "");
        });
        return f;
    };
    Gtk::Window listWindow;
    listWindow.set_default_size(1600, 1000);
    auto filter = Gtk::StringFilter::create(Gtk::PropertyExpression<Glib::ustring>::create(
        Gtk::StringObject::get_type(), "string"));
    filter->set_ignore_case(true);
    auto filtered = Gtk::FilterListModel::create(titles, filter);
    filtered->set_incremental(false);
    auto* list = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(filtered), labelFactory());
    auto* listScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    listScroll->set_child(*list);
    listWindow.set_child(*listScroll);
    listWindow.set_visible(true);
    settle(listWindow);
    std::vector<double> filterFrames;
    for (const auto& text : keystrokes()) {
        auto t = SteadyClock::now();
        filter->set_search(text);
        filterFrames.push_back(untilPainted(listWindow, t));
    }
    listWindow.set_visible(false);

    Gtk::Window gridWindow;
    gridWindow.set_default_size(1600, 1000);
    auto* labels = Gtk::make_managed<Gtk::GridView>(Gtk::NoSelection::create(titles), labelFactory());
    labels->set_max_columns(20);
    auto* gridScrollWin = Gtk::make_managed<Gtk::ScrolledWindow>();
    gridScrollWin->set_child(*labels);
    gridWindow.set_child(*gridScrollWin);
    gridWindow.set_visible(true);
    settle(gridWindow);
    GtkAdjustment* labelAdj = gtk_scrolled_window_get_vadjustment(gridScrollWin->gobj());
    const auto labelScroll = bench::scrollFrames(GTK_WIDGET(gridWindow.gobj()), 150, [&] {
        gtk_adjustment_set_value(labelAdj, gtk_adjustment_get_value(labelAdj) + 120);
    });
    gridWindow.set_visible(false);

    // The shelf preview.
    const auto png = std::filesystem::temp_directory_path() / "orlen-bench-shelf-preview.png";
    auto t = SteadyClock::now();
    ShelfPreview::renderPNG(png.string());
    const double preview = ms(SteadyClock::now() - t);
    std::filesystem::remove(png);

    std::printf("search_keystroke_p95 %.1f ms\n", p95(search));
    std::printf("search_keystroke_stringfilter_p95 %.1f ms\n", p95(filterFrames));
    // The step to its painted frame, which the frame clock's pacing holds near
    // one refresh interval however little a frame does; then each frame's own
    // work, and the refresh slots that went by without a frame.
    std::printf("grid_scroll_frame_p95 %.1f ms\n", bench::percentile(gridScroll.latency, 0.95));
    std::printf("grid_scroll_frame_labels_p95 %.1f ms\n", bench::percentile(labelScroll.latency, 0.95));
    std::printf("grid_scroll_frame_work_p95 %.1f ms\n", bench::percentile(gridScroll.work, 0.95));
    std::printf("grid_scroll_frame_work_labels_p95 %.1f ms\n", bench::percentile(labelScroll.work, 0.95));
    std::printf("grid_scroll_missed_slots %ld of %zu frames\n", gridScroll.missedSlots, gridScroll.work.size());
    std::printf("grid_scroll_missed_slots_labels %ld of %zu frames\n", labelScroll.missedSlots,
                labelScroll.work.size());
    std::printf("shelf_preview %.1f ms\n", preview);
    return 0;
}
