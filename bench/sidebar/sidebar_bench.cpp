// The wide sidebar with 60 channel rows and 50 Recently watched rows: the time
// from making it to the end of its first painted frame, beside a Gtk::ListBox
// of 110 rows of an icon and a label made and painted in the same run; the
// time from the pointer's hover moving to the next row to the painted frame;
// the time from one channel's sign-in mark to the repainted frame; the remote's
// "Down" to the painted ring beside keyboard focus moving down a ListBox of 110
// rows; and the icon strip with 60 channels made and painted, beside a blank
// column of its width made and painted in the same run (the window's floor).
// Prints "<figure> <value> <unit>".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "ChannelModel/SignInOverrides.hpp"
#include "Home/ChannelIcons.hpp"
#include "Home/SymbolView.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailState.hpp"
#include "RailView/OrlenRail.hpp"
#include "RailView/RailStrip.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "Settings/SettingsRequest.hpp"
#include "Watching/RecentlyWatched.hpp"
#include "Watching/WatchingSettings.hpp"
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

double median(const std::vector<double>& v) { return percentile(v, 0.5); }

using bench::Painted;
void watchPaints(Gtk::Window& window, Painted& painted) { bench::watchPaints(GTK_WIDGET(window.gobj()), painted); }

// A picture for every channel, as the icon store keeps them: one texture per channel,
// 128 pixels square, made once.
class PictureIcons : public ChannelIcons {
public:
    Glib::RefPtr<Gdk::Texture> icon(const Channel& channel) const override {
        auto& kept = pictures_[channel.id];
        if (kept) return kept;
        constexpr int side = 128;
        std::vector<guint32> pixels(side * side);
        const auto seed = static_cast<guint32>(std::hash<std::string>{}(channel.id));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                pixels[static_cast<size_t>(y * side + x)] =
                    0xFF000000u | ((seed + static_cast<guint32>(x) * 2) & 0xFF) << 16 |
                    (((seed >> 8) + static_cast<guint32>(y) * 2) & 0xFF) << 8 | ((seed >> 16) & 0xFF);
        GBytes* bytes = g_bytes_new(pixels.data(), pixels.size() * 4);
        kept = Glib::wrap(gdk_memory_texture_new(side, side, GDK_MEMORY_DEFAULT, bytes, side * 4));
        g_bytes_unref(bytes);
        return kept;
    }

private:
    mutable std::map<std::string, Glib::RefPtr<Gdk::Texture>> pictures_;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    const int hovers = argc > 2 ? std::atoi(argv[2]) : 60;
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_sidebar: no display\n");
        return 2;
    }
    Gtk::init_gtkmm_internals();
    auto folder = std::filesystem::temp_directory_path() / ("orlen-bench-sidebar-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    Defaults prefs("bench", folder, Defaults::Mode::Memory);
    {
        ChannelPresence count(prefs, {}, {{}, Clock::system()});
        // Music channels go: every channel row below is a TV row. So do the
        // channels a hub holds: they are rows only while their hub is open.
        for (auto& c : count.visible())
            if (c.category == "music" || c.category == "hub") count.hide(c.id);
        for (size_t i = count.visible().size(); i < 60; ++i) {
            std::string name = "site" + std::to_string(i);
            CustomChannels::add(name, *CustomChannels::normalize(name + ".example/watch"),
                                static_cast<std::uint32_t>(0x204060 + 0x0B1713 * i) & 0xFFFFFF, std::nullopt, prefs);
        }
    }
    WatchingSettings::recentCap.write(prefs, std::int64_t{50});
    ChannelPresence presence(prefs, {}, {{}, Clock::system()});
    ChannelState channels({}, prefs);
    NotificationCenter notifications;
    RailFocus focus;
    RailState railState(prefs, notifications, {}, focus, Timeline::system());
    // The bench only shows the library: no action is asked for.
    ShowOnlyActions shellActions;
    ShellState shell{shellActions};
    RecentlyWatched::Setup setup;
    setup.file = folder / "recent.json";
    setup.defaults = &prefs;
    RecentlyWatched recent(Clock::system(), setup);
    const auto visible = presence.visible();
    for (int i = 0; i < 50; ++i)
        recent.note(visible[static_cast<size_t>(i) % visible.size()], "Episode title " + std::to_string(i),
                    "https://example.test/watch/" + std::to_string(i));
    ShortcutStore shortcuts(prefs);
    BrandSquares icons;
    // The bench opens no Settings window.
    SettingsRequest settings([] {});
    OrlenRail::Parts parts{shell, channels, railState, presence, icons, recent, focus, shortcuts, prefs, settings};
    parts.addFolder = [] {};
    // The same with a picture for every channel, all signed out: each drawn faded.
    PictureIcons pictures;
    OrlenRail::Parts pictured{shell, channels, railState, presence, pictures, recent, focus, shortcuts, prefs, settings};
    pictured.addFolder = parts.addFolder;

    Gtk::Window window;
    window.set_default_size(260, 900);
    window.present();
    MainQueue::runUntil([&] { return window.get_mapped(); }, 10);
    Painted painted;
    watchPaints(window, painted);
    MainQueue::runFor(0.3);

    std::vector<double> build, buildPictures, list;
    size_t channelRows = 0, historyRows = 0;
    for (int r = 0; r < rounds; ++r) {
        for (auto* p : {&parts, &pictured}) {
            int before = painted.count;
            auto start = Steady::now();
            auto* rail = Gtk::make_managed<OrlenRail>(*p, OrlenRail::Chrome{}, Palette::light());
            window.set_child(*rail);
            MainQueue::runUntil([&] { return painted.count > before && rail->get_mapped(); }, 30);
            (p == &parts ? build : buildPictures).push_back(ms(start, painted.at));
            channelRows = historyRows = 0;
            for (auto& k : rail->rowKeys()) {
                channelRows += k.starts_with("ch:");
                historyRows += k.starts_with("recent:");
            }
            window.unset_child();
            MainQueue::runFor(0.05);
        }
        {
            // The peer: a ListBox of the same 110 rows, an icon and a label each.
            int before = painted.count;
            auto start = Steady::now();
            auto* box = Gtk::make_managed<Gtk::ListBox>();
            for (size_t i = 0; i < 110; ++i) {
                auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
                row->append(*Gtk::make_managed<SymbolView>("clock", 18, RGB(0x336699)));
                row->append(*Gtk::make_managed<Gtk::Label>(i < 60 ? visible[i].name : "Episode title " + std::to_string(i)));
                box->append(*row);
            }
            auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
            scroller->set_child(*box);
            window.set_child(*scroller);
            MainQueue::runUntil([&] { return painted.count > before && box->get_mapped(); }, 30);
            list.push_back(ms(start, painted.at));
            window.unset_child();
            MainQueue::runFor(0.05);
        }
    }

    // Hover: the pointer moves from row to row; to the frame that paints it.
    auto* rail = Gtk::make_managed<OrlenRail>(parts, OrlenRail::Chrome{}, Palette::light());
    window.set_child(*rail);
    MainQueue::runUntil([&] { return rail->get_mapped(); }, 30);
    MainQueue::runFor(0.3);
    const auto keys = rail->rowKeys();
    std::vector<double> hover;
    for (int i = 0; i < hovers && keys.size() > 2; ++i) {
        const auto& from = keys[static_cast<size_t>(i) % (keys.size() - 1)];
        const auto& to = keys[static_cast<size_t>(i) % (keys.size() - 1) + 1];
        int before = painted.count;
        auto start = Steady::now();
        rail->hoverRow(to, true);
        rail->hoverRow(from, false);
        // To the first frame that shows the new row's fill, not merely any frame.
        auto* row = rail->row(to);
        MainQueue::runUntil([&] { return painted.count > before && (!row || row->shownFill() > 0); }, 30);
        hover.push_back(ms(start, painted.at));
        // Let the ease finish, then pause as the ListBox peer does between moves: a move right
        // after the ease's last frame would wait out the frame clock's interval.
        if (row) MainQueue::runUntil([&] { return !row->easing(); }, 30);
        MainQueue::runFor(0.02);
    }

    // One channel's sign-in mark: to the repainted sidebar.
    std::vector<double> signin;
    const std::string id = visible[0].id;  // a top-level row
    RailRowFrame* check = rail->row("ch:" + id);
    for (int i = 0; i < rounds * 2 && check; ++i) {
        const bool want = !check->showsCheck();
        int before = painted.count;
        auto start = Steady::now();
        SignInOverrides(prefs).set(id, want);
        presence.refresh();
        if (!MainQueue::runUntil([&] { return check->showsCheck() == want && painted.count > before; }, 30)) continue;
        signin.push_back(ms(start, painted.at));
        MainQueue::runFor(0.05);
    }
    // The remote's "Down" from row to row: to the frame that paints the ring.
    std::vector<double> remote;
    if (auto h = rail->hoveredRow()) rail->hoverRow(*h, false);  // the pointer's fill would hide the ring
    focus.offer(rail->focusRows());
    focus.enter();
    MainQueue::runFor(0.3);
    for (int i = 0; i < hovers; ++i) {
        if (!focus.key.get()) break;
        const std::string was = *focus.key.get();
        int before = painted.count;
        auto start = Steady::now();
        if (!focus.press("Down") || focus.key.get() == was) {
            focus.enter();  // the last row: back to the top, untimed
            MainQueue::runFor(0.2);
            continue;
        }
        // To the first frame that shows the ring on the new row.
        auto* row = rail->row(*focus.key.get());
        MainQueue::runUntil([&] { return painted.count > before && (!row || row->shownRing() > 0); }, 30);
        remote.push_back(ms(start, painted.at));
        if (row) MainQueue::runUntil([&] { return !row->easing(); }, 30);
        MainQueue::runFor(0.02);  // the peer's pause between moves
    }
    window.unset_child();
    MainQueue::runFor(0.05);

    // The peer: keyboard focus moving down a ListBox of 110 rows.
    std::vector<double> keyboard;
    {
        auto* box = Gtk::make_managed<Gtk::ListBox>();
        for (size_t i = 0; i < 110; ++i) {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            row->append(*Gtk::make_managed<SymbolView>("clock", 18, RGB(0x336699)));
            row->append(*Gtk::make_managed<Gtk::Label>("Row " + std::to_string(i)));
            box->append(*row);
        }
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_child(*box);
        window.set_child(*scroller);
        MainQueue::runUntil([&] { return box->get_mapped(); }, 30);
        MainQueue::runFor(0.3);
        for (int i = 0; i < hovers; ++i) {
            auto* row = box->get_row_at_index(i % 109 + 1);
            if (!row) break;
            int before = painted.count;
            auto start = Steady::now();
            row->grab_focus();
            MainQueue::runUntil([&] { return painted.count > before; }, 30);
            keyboard.push_back(ms(start, painted.at));
            MainQueue::runFor(0.02);
        }
        window.unset_child();
        MainQueue::runFor(0.05);
    }

    // The icon strip with 60 channels: made to the end of its first painted frame.
    std::vector<double> strip, stripPictures, stripFloor;
    for (int r = 0; r < rounds; ++r) {
        int before = 0;
        auto start = Steady::now();
        for (ChannelIcons* source : {static_cast<ChannelIcons*>(&icons), static_cast<ChannelIcons*>(&pictures)}) {
            before = painted.count;
            start = Steady::now();
            auto* column = Gtk::make_managed<RailStrip>(
                RailStrip::Parts{shell, channels, railState, presence, *source, prefs, {},
                                 [] { return std::string("Ada"); }},
                RailChrome{}, Palette::light());
            window.set_child(*column);
            MainQueue::runUntil([&] { return painted.count > before && column->get_mapped(); }, 30);
            (source == &icons ? strip : stripPictures).push_back(ms(start, painted.at));
            window.unset_child();
            MainQueue::runFor(0.05);
        }
        // The floor beside it: a blank column of the strip's width made and painted, the
        // window's own cost of a frame after its child changes.
        before = painted.count;
        start = Steady::now();
        auto* blank = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        blank->set_size_request(RailStrip::stripWidth, -1);
        window.set_child(*blank);
        MainQueue::runUntil([&] { return painted.count > before && blank->get_mapped(); }, 30);
        stripFloor.push_back(ms(start, painted.at));
        window.unset_child();
        MainQueue::runFor(0.05);
    }
    std::filesystem::remove_all(folder);

    std::printf("sidebar_rows_built %zu rows\n", channelRows + historyRows);
    std::printf("sidebar_110_build_paint_median %.2f ms\n", median(build));
    std::printf("sidebar_110_pictures_build_paint_median %.2f ms\n", median(buildPictures));
    std::printf("listbox_110_build_paint_median %.2f ms\n", median(list));
    std::printf("sidebar_hover_to_paint_p95 %.2f ms\n", percentile(hover, 0.95));
    std::printf("sidebar_signin_repaint_median %.2f ms\n", median(signin));
    std::printf("sidebar_signin_repaint_max %.2f ms\n", signin.empty() ? 0.0 : *std::max_element(signin.begin(), signin.end()));
    std::printf("sidebar_signin_changes_measured %zu changes\n", signin.size());
    std::printf("sidebar_remote_down_to_paint_p95 %.2f ms\n", percentile(remote, 0.95));
    std::printf("listbox_keyboard_focus_to_paint_p95 %.2f ms\n", percentile(keyboard, 0.95));
    std::printf("strip_60_build_paint_median %.2f ms\n", median(strip));
    std::printf("strip_60_pictures_build_paint_median %.2f ms\n", median(stripPictures));
    std::printf("blank_column_build_paint_median %.2f ms\n", median(stripFloor));
    return 0;
}
