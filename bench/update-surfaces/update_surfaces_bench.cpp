// bench_update_surfaces: the card's window from its making to its first
// painted frame (median of 15) beside an empty modal window of the same kind
// and size over the same host; the toast's time on screen (median of 3).
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"
#include "UpdateExperience/QXUpdateCardView.hpp"
#include "UpdateExperience/QXUpdateCardWindow.hpp"
#include "UpdateExperience/QXUpdateToastPanel.hpp"
#include "UpdateExperience/QXUpdateToastView.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "support/BenchStats.hpp"
#include "support/FramePaints.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

// Fills the updater's flow reference with calls that do nothing, since this bench times windows
// and never needs a check carried out.
struct NoFlow final : qx::UpdateFlow {
    void restoreCutOffSwapAtLaunch() override {}
    void runCheck(bool) override {}
};

// Milliseconds from `make` (which makes and presents a window) to the end of
// that window's first painted frame.
double toFirstFrame(const std::function<Gtk::Window*()>& make) {
    // The clock starts before `make` is called, so building the widgets is part of the result as
    // well as mapping and painting them.
    const auto start = Steady::now();
    Gtk::Window* window = make();
    // A widget has a frame clock only once it is realized, so the watch for paints is set after
    // the window is mapped.
    bench::spin([&] { return window->get_mapped(); });
    bench::Painted painted;
    bench::watchPaints(GTK_WIDGET(window->gobj()), painted);
    bench::spin([&] { return painted.count > 0; });
    // The paint's own time is used, not the moment the loop noticed it. If the wait ended with no
    // paint seen, the present time is taken instead.
    const double ms = bench::elapsedMs(start, painted.count > 0 ? painted.at : Steady::now());
    return ms;
}

}  // namespace

int main() {
    if (!gtk_init_check()) {
        std::printf("card_map_ms NOT MEASURED (no display)\n");
        std::printf("empty_transient_map_ms NOT MEASURED (no display)\n");
        std::printf("toast_dismiss_s NOT MEASURED (no display)\n");
        return 0;
    }
    Gtk::init_gtkmm_internals();
    HttpClient http;
    Defaults store("com.marivone.orlen.update-bench", "/nonexistent", Defaults::Mode::Memory);
    SerialQueue q("qx.update");
    EnvMap environment;
    auto clock = Timeline::system();
    NoFlow flow;
    qx::QXUpdateService updater(qx::QXUpdateService::Parts{.config = {}, .http = http, .store = store, .q = q,
                                                           .environment = environment, .clock = *clock,
                                                           .sessionBus = nullptr, .flow = flow});
    qx::Appcast feed;
    feed.version = "1.4.0";
    feed.notes = "Faster channel switching and a steadier picture on the big screen.";
    // The updater is given a held update before the first card is made, because each card is built
    // over this updater. The version matches the one passed to the cards.
    updater.hold("/nonexistent/staged", feed);

    Gtk::Window host;
    host.set_default_size(1000, 700);
    host.set_child(*Gtk::make_managed<Gtk::Label>("Orlen Player"));
    host.present();
    // The host is on screen before anything is timed, so its own mapping does not fall into the
    // first card's time.
    bench::spin([&] { return host.get_mapped(); });

    // One card first: the style sheets and fonts are loaded once per process.
    int cardWidth = qx::QXUpdateCardView::width, cardHeight = 300;
    std::vector<double> card, empty, built;
    constexpr int runs = 15;
    // Sixteen rounds, of which round 0 is for loading and for the size, leaving 15 timed ones.
    for (int i = 0; i <= runs; ++i) {
        // The view is declared before the window that refers to it, so at the end of the round the
        // window is destroyed first. Both live outside the lambda because they must last until
        // after the paint.
        std::unique_ptr<qx::QXUpdateCardView> view;
        std::unique_ptr<qx::QXUpdateCardWindow> window;
        Steady::time_point madeAt;
        const auto startAt = Steady::now();
        const double ms = toFirstFrame([&]() -> Gtk::Window* {
            view = std::make_unique<qx::QXUpdateCardView>(qx::QXUpdateCardView::Services{updater, std::nullopt, {}},
                                                          "Orlen Player", "1.4.0",
                                                          qx::QXColor{200 / 255.0, 168 / 255.0, 114 / 255.0, 1},
                                                          nullptr, [] {}, [] {});
            window = std::make_unique<qx::QXUpdateCardWindow>(*view, &host);
            // Splits the building of the view and its window from presenting it, which gives
            // card_build_ms.
            madeAt = Steady::now();
            window->present();
            return window.get();
        });
        if (i == 0) {
            cardWidth = window->get_width();
            cardHeight = window->get_height();
        } else {
            card.push_back(ms);
            built.push_back(bench::elapsedMs(startAt, madeAt));
        }
        // Closing leaves events behind. They are worked off here, until nothing is pending, so
        // that they do not run inside the next round's time.
        window->destroy();
        bench::spin([] { return !g_main_context_pending(nullptr); });
    }
    for (int i = 0; i <= runs; ++i) {
        std::unique_ptr<Gtk::Window> window;
        const double ms = toFirstFrame([&]() -> Gtk::Window* {
            window = std::make_unique<Gtk::Window>();
            // From here to the modal flag the window is set up as a bare peer: the same host and
            // size, but only an empty box inside. What the card takes beyond it is the cost of the
            // card's own content.
            window->set_decorated(false);
            window->set_resizable(false);
            window->set_deletable(false);
            window->set_transient_for(host);
            window->set_modal(true);
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
            box->set_size_request(cardWidth, cardHeight);
            window->set_child(*box);
            window->present();
            return window.get();
        });
        if (i > 0) empty.push_back(ms);
        window->destroy();
        bench::spin([] { return !g_main_context_pending(nullptr); });
    }
    std::printf("card_map_ms %.1f ms\n", bench::median(card));
    std::printf("empty_transient_map_ms %.1f ms\n", bench::median(empty));
    // This time is part of card_map_ms, not an addition to it: a card mapped in 40 ms with 12 ms
    // of building spent the other 28 ms on presenting, mapping and painting.
    std::printf("card_build_ms %.1f ms\n", bench::median(built));
    std::printf("limit_card_map_ms 100 ms\n");

    // The toast on the system clock: from its first frame until it is gone.
    qx::QXUpdateToastPanel panel({{}, [&] { return &host; }, *clock, {}, nullptr});
    std::vector<double> toast;
    for (int i = 0; i < 3; ++i) {
        panel.show("Orlen Player", "1.4.0", std::nullopt);
        bench::spin([&] { return panel.view() && panel.view()->get_mapped(); });
        // A toast that did not appear adds no value. If that happens in all three rounds the list
        // is empty, which is checked before the median is taken.
        if (!panel.view()) continue;
        bench::Painted painted;
        // The paints watched are the host window's. `painted` lives on this round's stack and its
        // address goes to the handler, which is why the handler is taken off again below.
        bench::watchPaints(GTK_WIDGET(host.gobj()), painted);
        bench::spin([&] { return painted.count > 0; });
        const auto shown = painted.count > 0 ? painted.at : Steady::now();
        // Ten seconds at most: the panel's own timer ends it.
        const auto until = Steady::now() + std::chrono::seconds(10);
        while (panel.up() && Steady::now() < until) g_main_context_iteration(nullptr, TRUE);
        // A toast still up when the limit is reached is not dropped: it is entered as about ten
        // seconds, so the figure shows it. Dividing by 1000 turns milliseconds into seconds.
        toast.push_back(bench::elapsedMs(shown, Steady::now()) / 1000.0);
        // The host outlives the round but `painted` does not. The handlers are found by that
        // address and removed, or a later frame of the host would write to a variable that is
        // gone.
        g_signal_handlers_disconnect_matched(gtk_widget_get_frame_clock(GTK_WIDGET(host.gobj())), G_SIGNAL_MATCH_DATA,
                                             0, 0, nullptr, nullptr, &painted);
    }
    if (toast.empty())
        std::printf("toast_dismiss_s NOT MEASURED (the toast did not show)\n");
    else
        std::printf("toast_dismiss_s %.2f s\n", bench::median(toast));
    std::printf("limit_toast_dismiss_s 4.0 ± 0.1 s\n");
    return 0;
}
