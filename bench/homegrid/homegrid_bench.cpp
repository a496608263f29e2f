// The home grid with 60 channels in a 1180 × 760 window: the time from making
// the home screen to the end of its first painted frame (median of several
// rounds), and the time from a cursor move to the end of the first frame
// painted after it (median and 95th percentile of many moves). Prints
// "<figure> <value> ms".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Home/ChannelTile.hpp"
#include "Home/ChannelsHome.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "Rail/RailFocus.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using SteadyClock = std::chrono::steady_clock;

namespace {

double ms(SteadyClock::time_point a, SteadyClock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    const int moves = argc > 2 ? std::atoi(argv[2]) : 200;
    // A third argument names a PNG file for a picture of the first round's
    // first frame (to compare a change's look).
    const std::string shot = argc > 3 ? argv[3] : "";
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_homegrid: no display\n");
        return 2;
    }
    Gtk::init_gtkmm_internals();
    Defaults prefs("bench", std::filesystem::temp_directory_path() / "orlen-bench-homegrid-none",
                   Defaults::Mode::Memory);
    {
        ChannelPresence count(prefs, {}, {{}, Clock::system()});
        for (size_t i = count.visible().size(); i < 60; ++i) {
            std::string name = "site" + std::to_string(i);
            CustomChannels::add(name, *CustomChannels::normalize(name + ".example/watch"),
                                static_cast<std::uint32_t>(0x204060 + 0x0B1713 * i) & 0xFFFFFF, std::nullopt, prefs);
        }
    }
    ChannelPresence presence(prefs, {}, {{}, Clock::system()});
    const auto visible = presence.visible();
    if (visible.size() != 60) {
        std::fprintf(stderr, "bench_homegrid: expected 60 tiles, got %zu\n", visible.size());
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
    MainQueue::runFor(0.3);
    struct Painted {
        int count = 0;
        SteadyClock::time_point at;
    } painted;
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* p = static_cast<Painted*>(data);
                         ++p->count;
                         p->at = SteadyClock::now();
                     }),
                     &painted);

    // First layout and paint.
    std::vector<double> first;
    std::unique_ptr<ChannelsHome> home;
    for (int r = 0; r < rounds; ++r) {
        window.unset_child();
        home.reset();
        ChannelTile::forgetPictures();  // a cold first showing, every round
        MainQueue::runFor(0.1);
        auto start = SteadyClock::now();
        home = std::make_unique<ChannelsHome>(ChannelsHome::Shared{state, presence, rail, shortcuts, prefs},
                                              [](ChannelsHome&) {}, Palette::light(), ChannelsHome::Options{});
        window.set_child(*home);
        int before = painted.count;
        MainQueue::runUntil([&] { return painted.count > before && home->grid().get_width() > 0; }, 30);
        first.push_back(ms(start, painted.at));
        if (r == 0 && !shot.empty()) orlen::bench::ProgramDrawing::savePicture(window.gobj(), shot);
        MainQueue::runFor(0.1);
    }

    // Cursor moves, each to the end of the next painted frame.
    std::vector<double> move;
    MainQueue::runFor(0.5);
    for (int i = 0; i < moves; ++i) {
        const std::string id = visible[static_cast<size_t>((i * 7) % 60)].id;
        int before = painted.count;
        auto start = SteadyClock::now();
        state.cursor = id;
        MainQueue::runUntil([&] { return painted.count > before && home->cell(id)->hasRing(); }, 30);
        move.push_back(ms(start, painted.at));
        MainQueue::runFor(0.25);  // let the look and the scroll come to rest
    }
    window.unset_child();
    home.reset();

    std::printf("first_layout_paint_60_median %.2f ms\n", percentile(first, 0.5));
    std::printf("cursor_move_to_frame_60_median %.2f ms\n", percentile(move, 0.5));
    std::printf("cursor_move_to_frame_60_p95 %.2f ms\n", percentile(move, 0.95));
    return 0;
}
