// Dialog cards against a stock message dialog: time from the call to the
// first presented frame with the dialog up, CPU used while it waits, and the
// frames until the old focus is back after the answer.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include "Platform/Appearance.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "support/BenchStats.hpp"
#include "support/ProgramDrawing.hpp"

using Clock = std::chrono::steady_clock;
using orlen::MainQueue;

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Iterates the loop until `done` or 10 s.
bool spin(const std::function<bool()>& done) { return MainQueue::runUntil(done, 10); }

// Counts presented frames of a window.
struct Frames {
    GdkFrameClock* clock = nullptr;
    gulong handler = 0;
    int count = 0;
    explicit Frames(Gtk::Widget& w) {
        clock = gdk_surface_get_frame_clock(gtk_native_get_surface(gtk_widget_get_native(w.gobj())));
        handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* n) { ++*n; }), &count);
    }
    ~Frames() { g_signal_handler_disconnect(clock, handler); }
};

struct Sample {
    double firstFrameMs = 0;
    double waitCpuPercent = 0;
    int focusFrames = 0;
};

// What a measured dialog must offer: show it (blocking until answered) and,
// from inside its session, tell whether it is up and answer it.
struct Subject {
    std::function<void()> run;
    std::function<Gtk::Widget*()> shown;  // the mapped dialog widget, when up
    std::function<void()> answer;
};

Sample measure(Gtk::Window& window, Gtk::Button& focus, Subject subject, double waitSeconds) {
    Sample s;
    focus.grab_focus();
    Clock::time_point start;
    Frames frames(window);
    int atAnswer = 0;
    MainQueue::post([&] {
        // The first frame presented with the dialog mapped.
        spin([&] { return subject.shown() != nullptr; });
        Gtk::Widget* w = subject.shown();
        if (!w) return;
        {
            Frames f(*w);
            spin([&] { return f.count > 0; });
        }
        s.firstFrameMs = orlen::bench::elapsedMs(start, Clock::now());
        // Waiting: the process has nothing to do until the answer, which a
        // timer of the session's own kind gives.
        const double cpu0 = cpuSeconds();
        const auto wall0 = Clock::now();
        MainQueue::afterCommon(waitSeconds, [&, cpu0, wall0] {
            s.waitCpuPercent =
                100 * (cpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - wall0).count();
            atAnswer = frames.count;
            subject.answer();
        });
    });
    start = Clock::now();
    subject.run();
    spin([&] { return window.get_focus() == &focus && window.is_active(); });
    s.focusFrames = frames.count - atAnswer;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) return 1;
    Gtk::init_gtkmm_internals();
    Gtk::Window window;
    Gtk::Button focus("Focus");
    window.set_child(focus);
    window.set_default_size(1000, 700);
    window.present();
    spin([&] { return window.get_mapped() && focus.get_width() > 0; });
    MainQueue::runFor(0.3);

    qx::QXDialogContent content{"Remove channel?", "The channel and its sign-in go.", "Remove", "Keep"};
    orlen::FakeAppearance appearance;
    qx::QXDialog dialogs{appearance};
    std::vector<double> cardFirst, stockFirst;
    double cardCpu = 0, stockCpu = 0;
    int cardFocus = 0, stockFocus = 0;
    for (int i = 0; i < rounds; ++i) {
        const double wait = i == 0 ? 2.0 : 0.05;  // CPU over 2 s once; the rest time the frames
        Subject card{[&] { dialogs.runModal(content, qx::QXMenuStyle::fleet(), &window); },
                     [&]() -> Gtk::Widget* {
                         auto* c = dialogs.currentCard();
                         return c && c->get_mapped() ? c : nullptr;
                     },
                     [&] { dialogs.currentCard()->press(GDK_KEY_Return); }};
        Sample a = measure(window, focus, card, wait);

        Gtk::MessageDialog* dialog = nullptr;
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        Subject stock{[&] {
                          Gtk::MessageDialog d(window, content.title, false, Gtk::MessageType::QUESTION,
                                               Gtk::ButtonsType::OK_CANCEL, true);
                          d.set_secondary_text(content.message);
                          d.signal_response().connect([&](int) { g_main_loop_quit(loop); });
                          dialog = &d;
                          d.show();
                          {
                              MainQueue::ModalSession session;
                              g_main_loop_run(loop);
                          }
                          d.hide();
                          dialog = nullptr;
                          window.present();
                      },
                      [&]() -> Gtk::Widget* { return dialog && dialog->get_mapped() ? dialog : nullptr; },
                      [&] { dialog->response(Gtk::ResponseType::OK); }};
        Sample b = measure(window, focus, stock, wait);
        g_main_loop_unref(loop);
        if (i == 0) {
            cardCpu = a.waitCpuPercent;
            stockCpu = b.waitCpuPercent;
            continue;  // the first round warms both up
        }
        cardFirst.push_back(a.firstFrameMs);
        stockFirst.push_back(b.firstFrameMs);
        cardFocus = std::max(cardFocus, a.focusFrames);
        stockFocus = std::max(stockFocus, b.focusFrames);
    }
    std::printf("dialog_card_first_frame_median %.1f ms\n", orlen::bench::median(cardFirst));
    std::printf("dialog_card_first_frame_p95 %.1f ms\n", orlen::bench::percentile(cardFirst, 0.95));
    std::printf("stock_message_dialog_first_frame_median %.1f ms\n", orlen::bench::median(stockFirst));
    std::printf("stock_message_dialog_first_frame_p95 %.1f ms\n", orlen::bench::percentile(stockFirst, 0.95));
    std::printf("dialog_card_wait_cpu %.2f %%\n", cardCpu);
    std::printf("stock_message_dialog_wait_cpu %.2f %%\n", stockCpu);
    std::printf("dialog_card_focus_back_max %d frames\n", cardFocus);
    std::printf("stock_message_dialog_focus_back_max %d frames\n", stockFocus);
    return 0;
}
