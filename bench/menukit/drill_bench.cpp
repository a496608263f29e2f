// A context menu's drill into a 30-row submenu: from the key that opens it to
// the first frame presented after the popup's refit, beside the same drill in
// the toolkit's Gtk::PopoverMenu (a submenu of 30 items).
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

using Clock = std::chrono::steady_clock;
using orlen::MainQueue;

namespace {

bool spin(const std::function<bool()>& done) { return MainQueue::runUntil(done, 10); }

// Milliseconds from `act` to the first frame `widget`'s clock presents once
// `ready` holds.
double toPresentedFrame(GtkWidget* widget, const std::function<void()>& act, const std::function<bool()>& ready) {
    GdkFrameClock* clock = gdk_surface_get_frame_clock(gtk_native_get_surface(gtk_widget_get_native(widget)));
    struct State {
        const std::function<bool()>* ready;
        bool done = false;
        Clock::time_point at;
    } state{&ready};
    gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](State* s) {
                                                  if (!s->done && (*s->ready)()) {
                                                      s->done = true;
                                                      s->at = Clock::now();
                                                  }
                                              }),
                                              &state);
    const auto start = Clock::now();
    act();
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    spin([&] { return state.done; });
    g_signal_handler_disconnect(clock, handler);
    return orlen::bench::elapsedMs(start, state.at);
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
    MainQueue::runFor(0.3);

    std::vector<double> kit, stock, work;
    for (int i = 0; i < rounds + 2; ++i) {
        qx::QXContextMenu::show(root, std::string("Menu"), window, {300, 60}, qx::QXMenuStyle::fleet(), std::nullopt);
        spin([] { return qx::QXPopoverPanel::current() && qx::QXPopoverPanel::current()->get_mapped(); });
        MainQueue::runFor(0.2);  // past the fade
        auto* popover = qx::QXPopoverPanel::current();
        auto* frame = dynamic_cast<qx::QXPopupFrame*>(popover->get_child());
        auto* drill = dynamic_cast<qx::QXDrillList*>(&frame->content());
        const int before = drill->refits();
        double workMs = 0;
        const double kitMs = toPresentedFrame(
            GTK_WIDGET(popover->gobj()),
            [&] {
                const auto t = Clock::now();
                drill->list()->press(GDK_KEY_Down);
                drill->list()->press(GDK_KEY_Return);
                workMs = orlen::bench::elapsedMs(t, Clock::now());
            },
            [&] { return drill->refits() > before; });
        qx::QXPopupPresenter::shared().close(qx::QXPopupClose::dismissed);
        MainQueue::runFor(0.1);

        popoverMenu->popup();
        spin([&] { return popoverMenu->get_mapped(); });
        MainQueue::runFor(0.2);
        GtkWidget* item = findModelButton(GTK_WIDGET(popoverMenu->gobj()), "Subtitles");
        GtkWidget* firstRow = nullptr;
        const double stockMs = toPresentedFrame(
            GTK_WIDGET(popoverMenu->gobj()), [&] { if (item) gtk_widget_activate(item); },
            [&] {
                firstRow = findModelButton(GTK_WIDGET(popoverMenu->gobj()), "Subtitle track 1");
                return firstRow && gtk_widget_get_mapped(firstRow);
            });
        popoverMenu->popdown();
        MainQueue::runFor(0.1);
        if (i < 2) continue;  // warm-up
        kit.push_back(kitMs);
        work.push_back(workMs);
        stock.push_back(stockMs);
    }
    std::printf("context_menu_drill_30_frame_median %.1f ms\n", orlen::bench::median(kit));
    std::printf("context_menu_drill_30_frame_p95 %.1f ms\n", orlen::bench::percentile(kit, 0.95));
    std::printf("context_menu_drill_30_work_median %.1f ms\n", orlen::bench::median(work));
    std::printf("popover_menu_drill_30_frame_median %.1f ms\n", orlen::bench::median(stock));
    std::printf("popover_menu_drill_30_frame_p95 %.1f ms\n", orlen::bench::percentile(stock, 0.95));
    return 0;
}
