// Grid editing in a 1180 × 760 window with 60 tiles: the time from a drop (the
// drop handler a tile's drop target calls) to the end of the first frame
// painted in the new order, beside a Gtk::FlowBox of 60 children re-sorted to
// its painted frame; the frames per second while the moved tiles spring to
// their places, counted in the display's refresh slots (a slot that passes
// without a new picture is a missed frame; "_polled" is frames over the time
// until this loop saw the spring settled, which also counts the wait for the
// loop's own wake-up); and the time from making the watch history with 200 entries
// to its first painted frame (and to the frame that has every row), beside a
// Gtk::ListBox of 200 two-label rows and beside one widget that fills the
// window with a colour (the first frame's cost that no screen's content
// adds: the whole window painted and handed to the display). Every window is
// drawn as the program draws its own (its renderer choice and frame memory),
// the peers alike. Prints "<figure> <value> <unit>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Home/ChannelsHome.hpp"
#include "Home/WatchHistoryView.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "Rail/RailFocus.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "Watching/RecentlyWatched.hpp"
#include "support/FramePaints.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

double ms(Steady::time_point a, Steady::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

using bench::Painted;

// The calling thread's time on a CPU and time spent waiting for one, in
// milliseconds, as the kernel's scheduler counts them.
struct ThreadTimes {
    double running = 0, waiting = 0;
};
ThreadTimes threadTimes() {
    ThreadTimes t;
    if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long run = 0, wait = 0;
        if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) t = {static_cast<double>(run) / 1e6, static_cast<double>(wait) / 1e6};
        std::fclose(f);
    }
    return t;
}

// Each painted frame while recording: when it ended and the main thread's times then.
struct FrameRecord {
    Steady::time_point at;
    ThreadTimes times;
};
void recordFrames(Gtk::Window& window, const bool& recording, std::vector<FrameRecord>& frames) {
    struct Watch {
        const bool* recording;
        std::vector<FrameRecord>* frames;
    };
    g_signal_connect_data(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), "after-paint",
                          G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                              auto* w = static_cast<Watch*>(data);
                              if (*w->recording) w->frames->push_back({Steady::now(), threadTimes()});
                          }),
                          new Watch{&recording, &frames}, +[](gpointer data, GClosure*) { delete static_cast<Watch*>(data); },
                          GConnectFlags{});
}
void watchPaints(Gtk::Window& window, Painted& painted) { bench::watchPaints(GTK_WIDGET(window.gobj()), painted); }

}  // namespace

int main(int argc, char** argv) {
    const int drops = argc > 1 ? std::atoi(argv[1]) : 40;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_gridedit: no display\n");
        return 2;
    }
    Gtk::init_gtkmm_internals();
    auto folder = std::filesystem::temp_directory_path() / ("orlen-bench-gridedit-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    Defaults prefs("bench", folder, Defaults::Mode::Memory);
    {
        ChannelPresence count(prefs, {}, ChannelPresence::LiveSetup{{}, Clock::system()});
        for (size_t i = count.visible().size(); i < 60; ++i) {
            std::string name = "site" + std::to_string(i);
            CustomChannels::add(name, *CustomChannels::normalize(name + ".example/watch"),
                                static_cast<std::uint32_t>(0x204060 + 0x0B1713 * i) & 0xFFFFFF, std::nullopt, prefs);
        }
    }
    ChannelPresence presence(prefs, {}, ChannelPresence::LiveSetup{{}, Clock::system()});
    if (presence.visible().size() != 60) {
        std::fprintf(stderr, "bench_gridedit: expected 60 tiles, got %zu\n", presence.visible().size());
        return 2;
    }
    ChannelState state({}, prefs);
    RailFocus rail;
    ShortcutStore shortcuts(prefs);
    FakeAppearance appearance;

    Gtk::Window window;
    window.set_default_size(1180, 760);
    qx::QXEnvironment::setAppearance(window, appearance);
    window.present();
    MainQueue::runUntil([&] { return window.get_mapped(); }, 10);
    Painted painted;
    watchPaints(window, painted);
    std::vector<FrameRecord> frames;
    recordFrames(window, painted.recording, frames);

    // Drops among 60 tiles: the dragged tile goes before the target, to the first frame painted in the new order.
    auto home = std::make_unique<ChannelsHome>(ChannelsHome::Shared{state, presence, rail, shortcuts, prefs},
                                               [](ChannelsHome&) {}, Palette::light(), ChannelsHome::Options{});
    window.set_child(*home);
    MainQueue::runUntil([&] { return home->grid().get_width() > 0 && painted.count > 0; }, 30);
    MainQueue::runFor(0.5);
    std::vector<double> drop, fps, polled;
    long missed = 0, missedWaiting = 0, missedWorking = 0, springFrames = 0;
    double longestGap = 0, springRunning = 0, springWaiting = 0;
    // The display's refresh interval as the window's frame clock paces it.
    gint64 refreshUs = 0;
    gdk_frame_clock_get_refresh_info(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), 0, &refreshUs, nullptr);
    const double refreshMs = refreshUs > 0 ? static_cast<double>(refreshUs) / 1000 : 1000.0 / 60;
    for (int i = 0; i < drops; ++i) {
        auto order = presence.visible();
        const std::string from = order[static_cast<size_t>((i * 7 + 11) % 60)].id;
        const std::string onto = order[static_cast<size_t>((i * 13) % 60)].id;
        if (from == onto) continue;
        painted.all.clear();
        frames.clear();
        painted.recording = true;
        auto start = Steady::now();
        home->setDragging(from);
        home->moveDrop(onto).perform(from);
        // The new order is the one the model now gives, which is not always
        // "dragged tile just before the target": a hub nested under its parent
        // is shown beside the parent, so a tile dropped on it lands where the
        // hub stands in the stored order. Waiting for that guess never ended
        // for such drops and took the slide's last frame (about 250 ms).
        std::vector<std::string> expected;
        for (const auto& channel : presence.visible()) expected.push_back(channel.id);
        auto landed = [&] {
            const auto& cells = home->grid().cells();
            if (cells.size() != expected.size()) return false;
            for (size_t k = 0; k < cells.size(); ++k)
                if (cells[k]->id() != expected[k]) return false;
            return true;
        };
        if (!MainQueue::runUntil(landed, 30)) {
            std::fprintf(stderr, "bench_gridedit: the grid never showed the order after moving %s onto %s\n",
                         from.c_str(), onto.c_str());
            return 1;
        }
        // The first frame painted once the grid holds the new order.
        const int shown = painted.count;
        MainQueue::runUntil([&] { return painted.count > shown; }, 30);
        drop.push_back(ms(start, painted.at));
        // The spring: frames painted while the tiles glide.
        auto springStart = Steady::now();
        MainQueue::runUntil([&] { return !home->moving(); }, 30);
        auto springEnd = Steady::now();
        const size_t polledFrames = painted.all.size();
        // The spring's values settle on the clock, between frames: when this
        // loop sees that before the frame whose tick finds it, that last frame
        // is still to come.
        MainQueue::runUntil([&] { return !painted.all.empty() && painted.all.back() >= springEnd; }, 0.05);
        painted.recording = false;
        const double seconds = ms(springStart, springEnd) / 1000;
        if (seconds > 0.1 && frames.size() > 1) {
            polled.push_back(static_cast<double>(polledFrames) / (seconds + 1.0 / 60));
            // Each frame after the first takes the display's refresh slots
            // from the one before it to itself: one when on time, more when
            // slots went by without a new picture.
            long slots = 0;
            for (size_t k = 1; k < frames.size(); ++k) {
                const double gap = ms(frames[k - 1].at, frames[k].at);
                const long taken = std::max(1L, std::lround(gap / refreshMs));
                slots += taken;
                longestGap = std::max(longestGap, gap);
                // A missed slot while this thread stood ready for half a slot
                // or more: the machine had no CPU for it.
                if (taken > 1 && frames[k].times.waiting - frames[k - 1].times.waiting >= refreshMs / 2)
                    missedWaiting += taken - 1;
                // One where this thread itself worked a whole slot or more.
                else if (taken > 1 && frames[k].times.running - frames[k - 1].times.running >= refreshMs)
                    missedWorking += taken - 1;
            }
            const long drawn = static_cast<long>(frames.size()) - 1;
            fps.push_back(1000.0 / refreshMs * static_cast<double>(drawn) / static_cast<double>(slots));
            missed += slots - drawn;
            springFrames += drawn;
            springRunning += frames.back().times.running - frames.front().times.running;
            springWaiting += frames.back().times.waiting - frames.front().times.waiting;
        }
        MainQueue::runFor(0.05);
    }
    window.unset_child();
    home.reset();

    // The peer: a FlowBox of 60 children re-sorted to a new order.
    std::vector<double> flow;
    {
        Gtk::FlowBox box;
        box.set_max_children_per_line(3);
        std::vector<int> rank(60);
        for (int k = 0; k < 60; ++k) {
            rank[k] = k;
            auto* child = Gtk::make_managed<Gtk::Label>("Tile " + std::to_string(k));
            child->set_size_request(300, 180);
            box.append(*child);
            g_object_set_data(G_OBJECT(box.get_child_at_index(k)->gobj()), "k", GINT_TO_POINTER(k));
        }
        box.set_sort_func([&](Gtk::FlowBoxChild* a, Gtk::FlowBoxChild* b) {
            return rank[GPOINTER_TO_INT(g_object_get_data(G_OBJECT(a->gobj()), "k"))] -
                   rank[GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b->gobj()), "k"))];
        });
        Gtk::ScrolledWindow scroller;
        scroller.set_child(box);
        window.set_child(scroller);
        MainQueue::runFor(0.5);
        for (int i = 0; i < drops; ++i) {
            const int from = (i * 7 + 11) % 60, onto = (i * 13) % 60;
            std::rotate(rank.begin(), rank.begin() + 1, rank.end());
            std::swap(rank[from], rank[onto]);
            int before = painted.count;
            auto start = Steady::now();
            box.invalidate_sort();
            MainQueue::runUntil([&] { return painted.count > before; }, 30);
            flow.push_back(ms(start, painted.at));
            MainQueue::runFor(0.05);
        }
        window.unset_child();
    }

    // 200 history entries built and painted.
    std::vector<double> history, historyAll, list, fill;
    {
        const double now = 1'733'000'000;
        nlohmann::json items = nlohmann::json::array();
        for (int k = 0; k < 200; ++k)
            items.push_back(RecentItem{k % 3 ? "netflix" : "youtube", "Episode " + std::to_string(k),
                                       "https://example.com/watch/" + std::to_string(k), now - k * 5400.0}
                                .toJson());
        auto file = folder / "recent.json";
        FILE* out = std::fopen(file.c_str(), "w");
        std::fputs(items.dump().c_str(), out);
        std::fclose(out);
        RecentlyWatched::Setup setup;
        setup.file = file;
        setup.defaults = &prefs;
        RecentlyWatched recent(Clock::system(), setup);
        BrandSquares icons;
        auto fillStyle = Gtk::CssProvider::create();
        fillStyle->load_from_data("box.bench-fill { background-color: #336699; }");
        Gtk::StyleContext::add_provider_for_display(window.get_display(), fillStyle,
                                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The three take turns round by round, so that each round's figures
        // share the machine's load of the moment.
        for (int r = 0; r < rounds; ++r) {
            MainQueue::runFor(0.1);
            int before = painted.count;
            auto start = Steady::now();
            auto* view = Gtk::make_managed<WatchHistoryView>(WatchHistoryView::Shared{state, recent, icons, prefs},
                                                             Palette::light());
            window.set_child(*view);
            MainQueue::runUntil([&] { return painted.count > before && view->get_width() > 0; }, 30);
            history.push_back(ms(start, painted.at));
            // The rows below the first screen follow over the next frames.
            MainQueue::runUntil([&] { return view->settled(); }, 30);
            const int settledAt = painted.count;
            MainQueue::runUntil([&] { return painted.count > settledAt; }, 30);
            historyAll.push_back(ms(start, painted.at));
            window.unset_child();

            MainQueue::runFor(0.1);
            before = painted.count;
            start = Steady::now();
            auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
            auto* box = Gtk::make_managed<Gtk::ListBox>();
            for (int k = 0; k < 200; ++k) {
                auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
                row->append(*Gtk::make_managed<Gtk::Label>("Episode " + std::to_string(k)));
                row->append(*Gtk::make_managed<Gtk::Label>("Netflix \u00B7 9:41 PM"));
                box->append(*row);
            }
            scroller->set_child(*box);
            window.set_child(*scroller);
            MainQueue::runUntil([&] { return painted.count > before && scroller->get_width() > 0; }, 30);
            list.push_back(ms(start, painted.at));
            window.unset_child();

            // What any screen that fills the window pays for its first frame:
            // one widget of one colour, nothing to lay out or draw but the fill.
            MainQueue::runFor(0.1);
            before = painted.count;
            start = Steady::now();
            auto* plain = Gtk::make_managed<Gtk::Box>();
            plain->add_css_class("bench-fill");
            window.set_child(*plain);
            MainQueue::runUntil([&] { return painted.count > before && plain->get_width() > 0; }, 30);
            fill.push_back(ms(start, painted.at));
            window.unset_child();
        }
    }
    std::filesystem::remove_all(folder);

    std::printf("drop_to_painted_order_60_median %.2f ms\n", percentile(drop, 0.5));
    std::printf("drop_to_painted_order_60_p95 %.2f ms\n", percentile(drop, 0.95));
    // The first drop after the grid appears moves every tile on screen (the
    // later ones mostly move tiles below it) and is the first large frame
    // after the tiles' pictures were made between frames.
    std::printf("drop_to_painted_order_60_first %.2f ms\n", drop.empty() ? 0.0 : drop.front());
    std::printf("flowbox_resort_to_painted_60_median %.2f ms\n", percentile(flow, 0.5));
    std::printf("flowbox_resort_to_painted_60_p95 %.2f ms\n", percentile(flow, 0.95));
    std::printf("spring_fps_median %.1f fps\n", percentile(fps, 0.5));
    std::printf("spring_fps_min %.1f fps\n", percentile(fps, 0));
    std::printf("spring_frames_missed %ld frames\n", missed);
    std::printf("spring_frames_missed_waiting_for_cpu %ld frames\n", missedWaiting);
    std::printf("spring_frames_missed_working_a_slot %ld frames\n", missedWorking);
    std::printf("spring_frames_drawn %ld frames\n", springFrames);
    std::printf("spring_main_thread_cpu_per_frame %.2f ms\n", springFrames ? springRunning / springFrames : 0.0);
    std::printf("spring_main_thread_wait_for_cpu_per_frame %.2f ms\n", springFrames ? springWaiting / springFrames : 0.0);
    std::printf("spring_longest_frame_gap %.1f ms\n", longestGap);
    std::printf("spring_refresh_interval %.2f ms\n", refreshMs);
    std::printf("spring_fps_polled_median %.1f fps\n", percentile(polled, 0.5));
    std::printf("history_200_build_paint_median %.2f ms\n", percentile(history, 0.5));
    std::printf("history_200_every_row_painted_median %.2f ms\n", percentile(historyAll, 0.5));
    std::printf("listbox_200_two_label_build_paint_median %.2f ms\n", percentile(list, 0.5));
    std::printf("window_fill_build_paint_median %.2f ms\n", percentile(fill, 0.5));
    return 0;
}
