// A context menu's drill into a 30-row submenu: from the key that opens it to
// the first frame presented after the popup's refit, beside the same drill in
// the toolkit's Gtk::PopoverMenu (a submenu of 30 items). Each figure comes
// with where its time went: the kit's refit (posted by the key, run before
// the next frame), the wait for the frame clock's next frame (which holds the
// refit), the presented frame's layout and paint (after a resize the whole
// surface is painted and sent to the display), how many frames it took and
// how tall the popup was; and how the clock stood when the key came: the time
// since its last frame and the frames it began in the 200 ms before. While an
// animation keeps the clock ticking, the next frame begins a refresh interval
// after the last one, whatever the key asks; an idle clock begins it at once.
// The toolkit's menu shows the submenu first at the old size and then slides
// and grows to it; the frame where it has grown is measured too.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/window.h>

#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXActionList.hpp"
#include "QXMenuKit/QXContextMenu.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "support/BenchStats.hpp"
#include "support/ProgramDrawing.hpp"

using Clock = std::chrono::steady_clock;
using orlen::MainQueue;

namespace {

bool spin(const std::function<bool()>& done) { return MainQueue::runUntil(done, 10); }

// One measured change: from `act` to the first frame `widget`'s clock presents
// once `ready` holds, with what that frame spent where.
struct Presented {
    double ms = 0;          // act to the end of the presented frame's paint
    double waitMs = 0;      // act's end to the start of the first frame after it
    double layoutMs = 0;    // the presented frame, from its start to its layout's end (styles, sizes, the popup's place)
    double paintMs = 0;     // the presented frame, from its layout's end to its paint's end
    int frames = 0;         // frames painted from act to the presented one, both ends counted
    int surfaceHeight = 0;  // the popup's surface as presented
    double sinceFrameMs = 0;  // the last frame's start before act, to act
    int framesBefore = 0;     // frames begun in the 200 ms before act
};

// Every frame the window's clock begins, for the whole run (the popups share
// their window's clock).
std::vector<Clock::time_point> frameStarts;

void logFrames(GdkFrameClock* clock) {
    g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) {
                         frameStarts.push_back(Clock::now());
                     }),
                     nullptr);
}

Presented toPresentedFrame(GtkWidget* widget, const std::function<void()>& act, const std::function<bool()>& ready) {
    GdkSurface* surface = gtk_native_get_surface(gtk_widget_get_native(widget));
    GdkFrameClock* clock = gdk_surface_get_frame_clock(surface);
    struct State {
        const std::function<bool()>* ready;
        GdkSurface* surface;
        bool done = false, acted = false;
        int frames = 0;
        Clock::time_point actEnd{}, frameStart{}, layoutEnd{}, paintEnd{}, at{};
        Presented out{};
    } state{&ready, surface};
    const std::vector<gulong> handlers{
        g_signal_connect_swapped(clock, "before-paint", G_CALLBACK(+[](State* s) {
                                     if (s->done || !s->acted) return;
                                     s->frameStart = Clock::now();
                                     if (s->frames == 0) s->out.waitMs = orlen::bench::elapsedMs(s->actEnd, s->frameStart);
                                 }),
                                 &state),
        g_signal_connect_swapped(clock, "layout", G_CALLBACK(+[](State* s) { s->layoutEnd = Clock::now(); }), &state),
        g_signal_connect_swapped(clock, "paint", G_CALLBACK(+[](State* s) { s->paintEnd = Clock::now(); }), &state),
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](State* s) {
                                     if (s->done || !s->acted) return;
                                     ++s->frames;
                                     if (!(*s->ready)()) return;
                                     s->done = true;
                                     s->at = Clock::now();
                                     s->out.frames = s->frames;
                                     s->out.layoutMs = orlen::bench::elapsedMs(s->frameStart, s->layoutEnd);
                                     s->out.paintMs = orlen::bench::elapsedMs(s->layoutEnd, s->paintEnd);
                                     s->out.surfaceHeight = gdk_surface_get_height(s->surface);
                                 }),
                                 &state)};
    const auto start = Clock::now();
    if (!frameStarts.empty()) state.out.sinceFrameMs = orlen::bench::elapsedMs(frameStarts.back(), start);
    for (auto t : frameStarts) state.out.framesBefore += orlen::bench::elapsedMs(t, start) <= 200;
    act();
    state.actEnd = Clock::now();
    state.acted = true;
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    spin([&] { return state.done; });
    for (gulong h : handlers) g_signal_handler_disconnect(clock, h);
    state.out.ms = orlen::bench::elapsedMs(start, state.at);
    return state.out;
}

GtkWidget* findType(GtkWidget* w, const char* type) {
    if (g_strcmp0(G_OBJECT_TYPE_NAME(w), type) == 0) return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* f = findType(c, type)) return f;
    return nullptr;
}

GtkWidget* findModelButton(GtkWidget* w, const char* label) {
    if (g_strcmp0(G_OBJECT_TYPE_NAME(w), "GtkModelButton") == 0) {
        gchar* text = nullptr;
        g_object_get(w, "text", &text, nullptr);
        const bool match = g_strcmp0(text, label) == 0;
        g_free(text);
        if (match) return w;
    }
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* f = findModelButton(c, label)) return f;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) return 1;
    Gtk::init_gtkmm_internals();
    Gtk::Window window;
    Gtk::Box box(Gtk::Orientation::HORIZONTAL, 40);
    box.set_margin(40);
    box.set_valign(Gtk::Align::START);

    std::vector<qx::QXMenuAction> sub;
    auto subModel = Gio::Menu::create();
    auto actions = Gio::SimpleActionGroup::create();
    for (int i = 0; i < 30; ++i) {
        const std::string title = "Subtitle track " + std::to_string(i + 1);
        sub.emplace_back(title, [] {});
        actions->add_action("row" + std::to_string(i), [] {});
        subModel->append(title, "bench.row" + std::to_string(i));
    }
    window.insert_action_group("bench", actions);
    qx::QXMenuAction::Options withSub;
    withSub.submenu = {qx::QXMenuSection(sub)};
    const std::vector<qx::QXMenuSection> root{qx::QXMenuSection({qx::QXMenuAction("Subtitles", withSub)})};

    auto model = Gio::Menu::create();
    model->append_submenu("Subtitles", subModel);
    Gtk::MenuButton peer;
    peer.set_label("Toolkit menu");
    auto* popoverMenu = Gtk::make_managed<Gtk::PopoverMenu>(model);
    peer.set_popover(*popoverMenu);
    box.append(peer);
    window.set_child(box);
    window.set_default_size(900, 900);
    window.present();
    spin([&] { return peer.get_width() > 0; });
    logFrames(gdk_surface_get_frame_clock(gtk_native_get_surface(GTK_NATIVE(window.gobj()))));
    MainQueue::runFor(0.3);

    qx::QXPopupPresenter presenter{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    qx::QXContextMenu menus{presenter};
    std::vector<Presented> kit, stock, stockRefitted;
    std::vector<double> work, refit;
    for (int i = 0; i < rounds + 2; ++i) {
        menus.show(root, std::string("Menu"), window, {300, 60}, qx::QXMenuStyle::fleet(), std::nullopt);
        spin([&] { return presenter.openSurface() && presenter.openSurface()->get_mapped(); });
        MainQueue::runFor(0.2);  // past the fade
        auto* popover = dynamic_cast<Gtk::Popover*>(presenter.openSurface());
        auto* frame = dynamic_cast<qx::QXPopupFrame*>(popover->get_child());
        auto* drill = dynamic_cast<qx::QXDrillList*>(&frame->content());
        const int before = drill->refits();
        double workMs = 0, refitMs = -1;
        const Presented kitFrame = toPresentedFrame(
            GTK_WIDGET(popover->gobj()),
            [&] {
                const auto t = Clock::now();
                drill->list()->press(GDK_KEY_Down);
                drill->list()->press(GDK_KEY_Return);
                const auto pressed = Clock::now();
                workMs = orlen::bench::elapsedMs(t, pressed);
                // Posted after the drill's own refit, so it runs right after it.
                MainQueue::post([&, pressed] { refitMs = orlen::bench::elapsedMs(pressed, Clock::now()); });
            },
            [&] { return drill->refits() > before; });
        presenter.close(qx::QXPopupClose::dismissed);
        MainQueue::runFor(0.1);

        // The toolkit's drill, twice: to the first frame showing the
        // submenu's rows, and to the frame where its size has followed them
        // (the end of its sliding, size-interpolating page switch).
        auto peerDrill = [&](bool refitted) {
            popoverMenu->popup();
            spin([&] { return popoverMenu->get_mapped(); });
            MainQueue::runFor(0.2);
            GtkWidget* root = GTK_WIDGET(popoverMenu->gobj());
            GtkWidget* item = findModelButton(root, "Subtitles");
            auto* stack = GTK_STACK(findType(root, "GtkStack"));
            const Presented p = toPresentedFrame(
                root, [&] { if (item) gtk_widget_activate(item); },
                [&] {
                    GtkWidget* firstRow = findModelButton(root, "Subtitle track 1");
                    if (!firstRow || !gtk_widget_get_mapped(firstRow)) return false;
                    return !refitted || !stack || !gtk_stack_get_transition_running(stack);
                });
            popoverMenu->popdown();
            MainQueue::runFor(0.1);
            return p;
        };
        const Presented stockFrame = peerDrill(false);
        const Presented stockRefit = peerDrill(true);
        if (i < 2) continue;  // warm-up
        kit.push_back(kitFrame);
        work.push_back(workMs);
        refit.push_back(refitMs);
        stock.push_back(stockFrame);
        stockRefitted.push_back(stockRefit);
    }
    auto med = [](const std::vector<Presented>& v, auto field) {
        std::vector<double> x;
        for (const auto& p : v) x.push_back(static_cast<double>(p.*field));
        return orlen::bench::median(x);
    };
    auto p95 = [](const std::vector<Presented>& v) {
        std::vector<double> x;
        for (const auto& p : v) x.push_back(p.ms);
        return orlen::bench::percentile(x, 0.95);
    };
    std::printf("context_menu_drill_30_frame_median %.1f ms\n", med(kit, &Presented::ms));
    std::printf("context_menu_drill_30_frame_p95 %.1f ms\n", p95(kit));
    std::printf("context_menu_drill_30_work_median %.1f ms\n", orlen::bench::median(work));
    std::printf("context_menu_drill_30_refit_median %.1f ms\n", orlen::bench::median(refit));
    std::printf("context_menu_drill_30_wait_median %.1f ms\n", med(kit, &Presented::waitMs));
    std::printf("context_menu_drill_30_layout_median %.1f ms\n", med(kit, &Presented::layoutMs));
    std::printf("context_menu_drill_30_paint_median %.1f ms\n", med(kit, &Presented::paintMs));
    std::printf("context_menu_drill_30_since_frame_median %.1f ms\n", med(kit, &Presented::sinceFrameMs));
    std::printf("context_menu_drill_30_frames_before_median %.0f frames\n", med(kit, &Presented::framesBefore));
    std::printf("context_menu_drill_30_frames_median %.0f frames\n", med(kit, &Presented::frames));
    std::printf("context_menu_drill_30_height_median %.0f px\n", med(kit, &Presented::surfaceHeight));
    std::printf("popover_menu_drill_30_frame_median %.1f ms\n", med(stock, &Presented::ms));
    std::printf("popover_menu_drill_30_frame_p95 %.1f ms\n", p95(stock));
    std::printf("popover_menu_drill_30_wait_median %.1f ms\n", med(stock, &Presented::waitMs));
    std::printf("popover_menu_drill_30_layout_median %.1f ms\n", med(stock, &Presented::layoutMs));
    std::printf("popover_menu_drill_30_paint_median %.1f ms\n", med(stock, &Presented::paintMs));
    std::printf("popover_menu_drill_30_since_frame_median %.1f ms\n", med(stock, &Presented::sinceFrameMs));
    std::printf("popover_menu_drill_30_frames_before_median %.0f frames\n", med(stock, &Presented::framesBefore));
    std::printf("popover_menu_drill_30_frames_median %.0f frames\n", med(stock, &Presented::frames));
    std::printf("popover_menu_drill_30_height_median %.0f px\n", med(stock, &Presented::surfaceHeight));
    std::printf("popover_menu_drill_30_refitted_median %.1f ms\n", med(stockRefitted, &Presented::ms));
    std::printf("popover_menu_drill_30_refitted_frames_median %.0f frames\n", med(stockRefitted, &Presented::frames));
    std::printf("popover_menu_drill_30_refitted_height_median %.0f px\n", med(stockRefitted, &Presented::surfaceHeight));
    return 0;
}
