// The jump palette and the top shelf, measured in one run:
// - the jump shortcut's action to the end of the first painted frame showing
//   the palette with its field focused (the first opening on its own, as it
//   makes the palette; split into the wait for the frame and the frame's own
//   layout and drawing), beside a stock GtkPopover holding an
//   entry, popped up and measured the same way (medians over several rounds);
// - JumpPalette::filter over 80 rows for each prefix of a few typed words
//   (median per keystroke);
// - the top shelf in a 1920 × 1080 window: the paint time of every frame while
//   its focus moves (95th percentile), with a backdrop on every channel,
//   with none, and with none but the whole window repainted on every frame
//   (what a full-window frame costs apart from the backdrop's own drawing).
// Prints "<figure> <value> ms".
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
#include "Home/JumpPalette.hpp"
#include "Home/JumpView.hpp"
#include "Home/TopShelfHome.hpp"
#include "MediaShell/Palette.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using SteadyClock = std::chrono::steady_clock;

namespace {

double ms(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

struct Frames {
    int count = 0;
    SteadyClock::time_point start, end;
    std::vector<double> paints;  // before-paint to after-paint of each frame
    bool recording = false;
};

void watchFrames(Gtk::Window& window, Frames& frames) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         static_cast<Frames*>(data)->start = SteadyClock::now();
                     }),
                     &frames);
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* f = static_cast<Frames*>(data);
                         f->end = SteadyClock::now();
                         ++f->count;
                         if (f->recording) f->paints.push_back(ms(f->start, f->end));
                     }),
                     &frames);
}

bool focusWithin(Gtk::Widget& w) {
    return (w.get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN;
}

Glib::RefPtr<Gdk::Texture> solid(int width, int height, guint8 r, guint8 g, guint8 b) {
    std::vector<guint8> data(static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < data.size(); i += 4) {
        data[i] = static_cast<guint8>(r + (i / 4 % width) * 60 / width);
        data[i + 1] = g;
        data[i + 2] = b;
        data[i + 3] = 255;
    }
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    GdkTexture* t = gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(width * 4));
    g_bytes_unref(bytes);
    return Glib::wrap(t);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_jump: no display\n");
        return 2;
    }
    Gtk::init_gtkmm_internals();
    Defaults prefs("bench", std::filesystem::temp_directory_path() / "orlen-bench-jump-none", Defaults::Mode::Memory);
    ChannelPresence presence(prefs, {}, ChannelPresence::LiveSetup{{}, Clock::system()});
    ChannelState state({}, prefs);
    // The bench only shows the library: no action is asked for.
    ShowOnlyActions shellActions;
    ShellState shell{shellActions};
    ShortcutStore shortcuts(prefs);

    // The palette and the popover, each opened from nothing to its drawn frame.
    {
        Gtk::Window window;
        window.set_default_size(1180, 760);
        auto* layer = Gtk::make_managed<Gtk::Overlay>();
        auto* anchor = Gtk::make_managed<Gtk::Button>("anchor");
        anchor->set_halign(Gtk::Align::CENTER);
        anchor->set_valign(Gtk::Align::START);
        layer->set_child(*anchor);
        window.set_child(*layer);
        window.present();
        MainQueue::runUntil([&] { return window.is_active(); }, 10);
        MainQueue::runFor(0.3);
        Frames frames;
        watchFrames(window, frames);
        JumpPalette::Owners owners;
        owners.layer = [layer] { return layer; };
        JumpPalette palette(state, presence, shell, shortcuts, owners, JumpPalette::Setup{});

        std::vector<double> jump, popover, popoverSized, jumpPaint, jumpWait;
        // A stock popover with an entry (580 wide; `height` tall when not -1),
        // popped up and measured to its first painted frame with the entry
        // focused; it draws on a surface of its own.
        auto openPopover = [](Gtk::Widget& anchor, int height) {
            auto* pop = Gtk::make_managed<Gtk::Popover>();
            auto* entry = Gtk::make_managed<Gtk::Entry>();
            entry->set_size_request(580, -1);
            if (height > 0) {
                auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
                panel->set_size_request(JumpView::width, height);
                entry->set_valign(Gtk::Align::START);
                panel->append(*entry);
                pop->set_child(*panel);
            } else {
                pop->set_child(*entry);
            }
            pop->set_parent(anchor);
            auto start = SteadyClock::now();
            pop->popup();
            entry->grab_focus();
            Frames popFrames;
            if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(pop->gobj()))) {
                g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                     auto* f = static_cast<Frames*>(data);
                                     f->end = SteadyClock::now();
                                     ++f->count;
                                 }),
                                 &popFrames);
                MainQueue::runUntil([&] { return popFrames.count > 0 && focusWithin(*entry); }, 30);
                g_signal_handlers_disconnect_by_data(clock, &popFrames);
            }
            auto end = popFrames.count > 0 ? popFrames.end : SteadyClock::now();
            pop->popdown();
            pop->unparent();
            MainQueue::runFor(0.15);
            return ms(start, end);
        };
        for (int r = 0; r < rounds; ++r) {
            int before = frames.count;
            auto start = SteadyClock::now();
            palette.toggle();
            MainQueue::runUntil(
                [&] { return frames.count > before && palette.panel() && palette.panel()->fieldFocused(); }, 30);
            jump.push_back(ms(start, frames.end));
            jumpPaint.push_back(ms(frames.start, frames.end));
            jumpWait.push_back(ms(start, frames.start));
            palette.toggle();
            MainQueue::runFor(0.15);

            popover.push_back(openPopover(*anchor, -1));
            // The same popover holding its entry in a panel of the palette's size.
            popoverSized.push_back(openPopover(*anchor, JumpView::height));
        }
        // The first opening makes the palette; later ones reuse it.
        std::printf("jump_first_open_to_frame %.2f ms\n", jump.empty() ? 0.0 : jump.front());
        std::printf("jump_open_to_frame_median %.2f ms\n", percentile(jump, 0.5));
        std::printf("jump_open_wait_median %.2f ms\n", percentile(jumpWait, 0.5));
        std::printf("jump_open_paint_median %.2f ms\n", percentile(jumpPaint, 0.5));
        std::printf("popover_entry_open_median %.2f ms\n", percentile(popover, 0.5));
        std::printf("popover_palette_size_open_median %.2f ms\n", percentile(popoverSized, 0.5));
        window.unset_child();
        window.destroy();
        MainQueue::runFor(0.2);
    }

    // Filtering 80 rows, per keystroke.
    {
        std::vector<JumpPalette::Row> rows;
        for (const auto& r : JumpPalette(state, presence, shell, shortcuts, {}, JumpPalette::Setup{}).rows())
            rows.push_back(r);
        for (int i = 0; rows.size() < 80; ++i)
            rows.push_back({"ch-site" + std::to_string(i), "Site number " + std::to_string(i), "Channel, not in your sidebar",
                            "play.tv", {}});
        rows.resize(80);
        std::vector<double> per;
        const std::vector<std::string> words = {"disney plus", "netflix", "site number 7", "sidebar", "zzz"};
        for (int r = 0; r < rounds * 4; ++r)
            for (const auto& w : words)
                for (size_t n = 1; n <= w.size(); ++n) {
                    auto start = SteadyClock::now();
                    auto shown = JumpPalette::filter(rows, w.substr(0, n));
                    auto end = SteadyClock::now();
                    if (shown.size() > rows.size()) return 3;
                    per.push_back(ms(start, end));
                }
        std::printf("filter_80_rows_per_keystroke_median %.4f ms\n", percentile(per, 0.5));
        std::printf("filter_80_rows_per_keystroke_p95 %.4f ms\n", percentile(per, 0.95));
    }

    // The shelf's frames while the focus moves, with and without backdrops.
    // The third pass has no backdrop but a clear layer over the whole window
    // that is drawn anew on every frame, so every frame repaints the whole
    // window, as a backdrop's fade does: the cost of a full-window frame
    // with the shelf's parts alone, beside the backdrop's.
    enum class Pass { backdrop, plain, repainted };
    for (Pass pass : {Pass::backdrop, Pass::plain, Pass::repainted}) {
        const bool backdrop = pass == Pass::backdrop;
        const char* name = backdrop ? "backdrop" : pass == Pass::plain ? "plain" : "plain_whole_window";
        Gtk::Window window;
        window.set_default_size(1920, 1080);
        sigc::signal<void()> arrived;
        std::map<std::string, Glib::RefPtr<Gdk::Texture>> art;
        int k = 0;
        if (backdrop)
            for (const auto& c : presence.visible()) art[c.id] = solid(640, 360, static_cast<guint8>(40 * (k++ % 5)), 60, 90);
        TopShelfHome::Sources sources;
        sources.artwork = [&art](const Channel& c) {
            auto it = art.find(c.id);
            return it == art.end() ? Glib::RefPtr<Gdk::Texture>{} : it->second;
        };
        sources.picturesArrived = &arrived;
        auto* shelf = Gtk::make_managed<TopShelfHome>(shell, state, presence, sources, Palette::dark());
        if (pass == Pass::repainted) {
            auto* layer = Gtk::make_managed<Gtk::Overlay>();
            layer->set_child(*shelf);
            auto* clear = Gtk::make_managed<Gtk::DrawingArea>();
            clear->set_can_target(false);
            clear->set_draw_func([](const Cairo::RefPtr<Cairo::Context>&, int, int) {});
            clear->add_tick_callback([clear](const Glib::RefPtr<Gdk::FrameClock>&) {
                clear->queue_draw();
                return true;
            });
            layer->add_overlay(*clear);
            window.set_child(*layer);
        } else {
            window.set_child(*shelf);
        }
        window.present();
        MainQueue::runUntil([&] { return shelf->get_mapped() && shelf->get_width() > 0; }, 10);
        MainQueue::runFor(0.3);
        Frames frames;
        watchFrames(window, frames);
        const int n = static_cast<int>(shelf->slots().size());
        // One pass to blur every backdrop once (kept from then on), then the measured passes.
        for (int i = 0; i < n; ++i) {
            shelf->move(+1);
            MainQueue::runUntil([&] { return !shelf->moving(); }, 30);
        }
        for (int i = 0; i < n; ++i) shelf->move(-1);
        MainQueue::runUntil([&] { return !shelf->moving(); }, 30);
        frames.recording = true;
        for (int r = 0; r < rounds; ++r) {
            const int delta = r % 2 == 0 ? +1 : -1;
            for (int i = 0; i < n - 1; ++i) {
                shelf->move(delta);
                MainQueue::runFor(0.12);  // moves come faster than the spring settles, as held arrows do
            }
        }
        MainQueue::runUntil([&] { return !shelf->moving(); }, 30);
        frames.recording = false;
        std::printf("shelf_focus_frame_%s_p95 %.2f ms\n", name, percentile(frames.paints, 0.95));
        std::printf("shelf_focus_frame_%s_median %.2f ms\n", name, percentile(frames.paints, 0.5));
        std::printf("shelf_blurs_%s %d count\n", name, shelf->blurs());
        window.unset_child();
        window.destroy();
        MainQueue::runFor(0.2);
    }
    return 0;
}
