// Activation to first presented frame: the kit's action menu against the
// toolkit's popover menu, the same 30 items, in the same process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/window.h>

#include "QXMenuKit/QXActionMenu.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "support/BenchStats.hpp"
#include "support/ProgramDrawing.hpp"

using Clock = std::chrono::steady_clock;

namespace {

// Runs the main loop until `done` or 5 s.
template <class F>
bool spin(F done) {
    // The condition is tested before each turn of the loop, so one that already holds returns true
    // without dispatching anything.
    auto until = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (Clock::now() > until) return false;
        // TRUE makes the call sleep until a source is ready, so waiting does not burn CPU time
        // that would disturb the figures.
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

// Milliseconds from `activate` to the popover's first painted frame.
template <class Activate, class Popover>
double timeToFirstFrame(Activate activate, Popover popover) {
    // popover is a function, not a widget, because the kit's popup may not exist until activate
    // has run; it is asked again on each turn of the loop.
    bool painted = false;
    gulong handler = 0;
    GdkFrameClock* clock = nullptr;
    // Taken before activate, so building, placing and mapping the popup all count.
    auto start = Clock::now();
    activate();
    spin([&] {
        GtkWidget* p = popover();
        return p && gtk_widget_get_mapped(p);
    });
    GtkWidget* p = popover();
    GtkNative* native = p ? GTK_NATIVE(p) : nullptr;
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    // With no popup or surface the wait for a paint is left out, and the time spent so far is
    // returned.
    if (surface) {
        clock = gdk_surface_get_frame_clock(surface);
        handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
        // The popup may already have painted by the time the handler is connected. Asking for a
        // redraw makes sure another frame comes to set the flag.
        gtk_widget_queue_draw(p);
        spin([&] { return painted; });
        // The handler points at the local painted, so it must not outlive this call.
        g_signal_handler_disconnect(clock, handler);
    }
    return orlen::bench::elapsedMs(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 40;
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    Gtk::init_gtkmm_internals();

    Gtk::Window window;
    Gtk::Box box(Gtk::Orientation::HORIZONTAL, 40);
    box.set_margin(40);
    box.set_valign(Gtk::Align::START);

    std::vector<qx::QXMenuAction> rows;
    auto menuModel = Gio::Menu::create();
    auto actions = Gio::SimpleActionGroup::create();
    for (int i = 0; i < 30; ++i) {
        std::string title = "Subtitle track " + std::to_string(i + 1);
        rows.emplace_back(title, [] {});
        // A popover menu greys out items whose action cannot be found, so each row gets an empty
        // one. "row0" here answers to "bench.row0" in the model, through the "bench" prefix under
        // which the group is inserted below.
        actions->add_action("row" + std::to_string(i), [] {});
        menuModel->append(title, "bench.row" + std::to_string(i));
    }
    window.insert_action_group("bench", actions);
    Gtk::Label kitLabel("Kit menu");
    // Declared before the menu that uses it, so it is destroyed after it.
    qx::QXPopupPresenter presenter{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    qx::QXActionMenu kit("Kit menu", {qx::QXMenuSection(rows)}, kitLabel, presenter);
    Gtk::MenuButton peer;
    peer.set_label("Toolkit menu");
    auto* popoverMenu = Gtk::make_managed<Gtk::PopoverMenu>(menuModel);
    peer.set_popover(*popoverMenu);
    box.append(kit);
    box.append(peer);
    window.set_child(box);
    window.set_default_size(900, 900);
    window.present();
    // Both menus open from a window that is already laid out, so its first layout is not part of a
    // sample.
    spin([&] { return kit.get_mapped() && kit.get_width() > 0; });

    std::vector<double> kitTimes, peerTimes;
    // The first five passes are run but not recorded: with the default of 40 rounds the loop makes
    // 45 passes and keeps 40.
    const int warm = 5;
    for (int i = 0; i < rounds + warm; ++i) {
        double k = timeToFirstFrame([&] { kit.toggle(); },
                                    [&] { auto* p = presenter.openSurface(); return p ? p->gobj() : nullptr; });
        kit.toggle();  // closes it again (dismissed)
        spin([] { return !g_main_context_pending(nullptr); });
        double m = timeToFirstFrame([&] { peer.popup(); }, [&] { return GTK_WIDGET(popoverMenu->gobj()); });
        peer.popdown();
        // A popup still mapped from this pass would meet the mapped test at once in the next one,
        // so its closing is waited for.
        spin([&] { return !popoverMenu->get_mapped(); });
        spin([] { return !g_main_context_pending(nullptr); });
        if (i >= warm) {
            kitTimes.push_back(k);
            peerTimes.push_back(m);
        }
    }
    // Both menus were timed in turn within each pass, so slow drift in the process falls on the
    // two sets of figures alike.
    std::printf("action_menu_first_frame_median %.2f ms\n", orlen::bench::median(kitTimes));
    std::printf("action_menu_first_frame_p95 %.2f ms\n", orlen::bench::percentile(kitTimes, 0.95));
    std::printf("popover_menu_first_frame_median %.2f ms\n", orlen::bench::median(peerTimes));
    std::printf("popover_menu_first_frame_p95 %.2f ms\n", orlen::bench::percentile(peerTimes, 0.95));
    return 0;
}
