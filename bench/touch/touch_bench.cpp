// Figures of touch input, printed as "<figure> <value> <unit>":
// nontouch_event_ns (a real pointer event, a press or a motion from XTEST,
// through the touch controller of an equipped window, 10^6 times) beside
// empty_controller_event_ns (the same events through an empty capture
// controller); longpress_fire_ms_p50/p99 (from a touch-down to the touch
// decision's long press on the real main loop, 100 presses) beside
// gtk_longpress_fire_ms_p50/p99 (from an XTEST mouse press to
// GtkGestureLongPress's "pressed" at the default gtk-long-press-time).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <unistd.h>

#include "ChannelKeys/TouchDecision.hpp"
#include "support/BenchStats.hpp"
#include "OrlenApp/Television/TouchReady.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "support/ProgramDrawing.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

using bench::elapsedMs;
using bench::percentile;

void print(const char* figure, double value, const char* unit) { std::printf("%s %.2f %s\n", figure, value, unit); }

// Walks the widget's controllers until one bears the name, and gives null if none does. The list
// hands out a new reference for each item, which is dropped on every pass, so the result is
// borrowed: it stays good only while the widget keeps the controller.
GtkEventController* named(GtkWidget* widget, const char* name) {
    GtkEventController* found = nullptr;
    GListModel* list = gtk_widget_observe_controllers(widget);
    for (guint i = 0; i < g_list_model_get_n_items(list) && !found; ++i) {
        auto* c = static_cast<GtkEventController*>(g_list_model_get_item(list, i));
        // A controller may have no name, so null is ruled out before the string is built.
        if (const char* n = gtk_event_controller_get_name(c); n && std::string(n) == name) found = c;
        g_object_unref(c);
    }
    g_object_unref(list);
    return found;
}

// Emits "event" straight at the controller, past GTK's own routing, so the figure is the signal
// emission plus the handler. Odd passes send a and even passes send b. Milliseconds times 1e6 are
// nanoseconds: 500 ms for 1,000,000 events gives 500 ns each.
double perEventNs(GtkEventController* controller, GdkEvent* a, GdkEvent* b, int events) {
    const auto start = Steady::now();
    for (int i = 0; i < events; ++i) {
        gboolean handled = FALSE;
        g_signal_emit_by_name(controller, "event", (i & 1) ? a : b, &handled);
    }
    return elapsedMs(start, Steady::now()) * 1e6 / events;
}

}  // namespace

int main(int argc, char** argv) {
    // Both counts can be lowered from the command line for a quick run. They are used as divisor
    // and loop bound, so they have to be positive.
    const int events = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int presses = argc > 2 ? std::atoi(argv[2]) : 100;
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_touch: no display\n");
        return 2;
    }
    // GTK was started through its C call, so gtkmm's wrapper types have to be set up separately
    // before code that uses them runs.
    Gtk::init_gtkmm_internals();
    // The process number keeps two runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("orlen-bench-touch-" + std::to_string(getpid()));

    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_window_present(GTK_WINDOW(window));
    // The X window id and the pointer events below need a window that is on screen. The further
    // 0.3 s lets its placement settle before its position is read.
    MainQueue::runUntil([&] { return gtk_widget_get_mapped(window); }, 10);
    MainQueue::runFor(0.3);

    // Real pointer events, as X delivers them.
    struct Captured {
        // Each holds a reference of its own once filled, given back at the end of main; null means
        // that no such event has come yet.
        GdkEvent* press = nullptr;
        GdkEvent* motion = nullptr;
    } captured;
    // A legacy controller receives the raw events. Returning FALSE lets them travel on, so it
    // watches without changing what the window does.
    GtkEventController* keeper = gtk_event_controller_legacy_new();
    g_signal_connect(keeper, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* e, gpointer data) -> gboolean {
                         auto* c = static_cast<Captured*>(data);
                         // Keeps the first press and the first motion. Without a reference the
                         // event could be gone once the handler returns.
                         if (gdk_event_get_event_type(e) == GDK_BUTTON_PRESS && !c->press) c->press = gdk_event_ref(e);
                         if (gdk_event_get_event_type(e) == GDK_MOTION_NOTIFY && !c->motion) c->motion = gdk_event_ref(e);
                         return FALSE;
                     }),
                     &captured);
    // The window takes over the controller, so it is not released here.
    gtk_widget_add_controller(window, keeper);

    Display* x = gdk_x11_display_get_xdisplay(gtk_widget_get_display(window));
    Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
    int rx = 0, ry = 0;
    Window child;
    // XTEST motions take coordinates of the root window, so the point 200,150, the middle of the
    // 400 by 300 default size, is translated first.
    XTranslateCoordinates(x, xid, DefaultRootWindow(x), 200, 150, &rx, &ry, &child);
    // Two moves, because X reports no motion for a pointer that is already where it is sent.
    // Starting 5 pixels to the left makes the second one a real move.
    XTestFakeMotionEvent(x, -1, rx - 5, ry, CurrentTime);
    XTestFakeMotionEvent(x, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    // Xlib buffers requests; without the flush they could stay unsent while the loop below waits
    // for their events.
    XFlush(x);
    // Both events are needed, since the timing alternates between them.
    if (!MainQueue::runUntil([&] { return captured.press && captured.motion; }, 10)) {
        std::fprintf(stderr, "bench_touch: no pointer events arrived\n");
        return 1;
    }

    {
        TouchReady touch(Clock::system(), {folder});
        touch.install("Orlen Player", true, true);
        // install is not handed the window, so finding the controller by name is what shows that
        // this window was equipped.
        GtkEventController* ours = named(window, "orlen-touch-events");
        GtkEventController* empty = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(empty, GTK_PHASE_CAPTURE);
        g_signal_connect(empty, "event",
                         G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent*, gpointer) -> gboolean { return FALSE; }),
                         nullptr);
        gtk_widget_add_controller(window, empty);
        if (!ours) {
            std::fprintf(stderr, "bench_touch: the window was not equipped\n");
            return 1;
        }
        // The same two events, in the same number, go through both controllers, so the gap between
        // the figures is what the touch handler adds.
        print("empty_controller_event_ns", perEventNs(empty, captured.press, captured.motion, events), "ns");
        print("nontouch_event_ns", perEventNs(ours, captured.press, captured.motion, events), "ns");
        // Takes the empty controller off again so that it does not see the mouse presses of the
        // last part.
        gtk_widget_remove_controller(window, empty);
        touch.log()->flush();
    }

    // The decision's long press: a touch-down starts the timer the touch
    // support starts, on the main loop; it fires into the decision.
    {
        TouchDecision decision(true, true);
        std::vector<double> fired;
        for (int i = 0; i < presses; ++i) {
            TouchDecision::Event down;
            down.source = TouchDecision::Source::touch;
            // Event times are made up and 10 s apart, so press 3 is at 30.0. Neighbouring presses
            // are then too distant to look like a quick repeat.
            down.time = i * 10.0;
            down.at = {10, 10};
            const auto start = Steady::now();
            auto out = decision.handle(down);
            bool done = false;
            // Declared after the locals its callback refers to, so it is destroyed before them at
            // the end of each pass.
            ScopedTimer timer;
            if (out.startTimer)
                timer = MainQueue::after(TouchDecision::longPressSeconds, [&] {
                    // A sample counts only if the decision accepts the long press. The flag after
                    // it is set either way, so a refusal ends the wait at once and does not use up
                    // the 30 s.
                    if (decision.fireLongPress(down.time + 0.5)) fired.push_back(elapsedMs(start, Steady::now()));
                    done = true;
                });
            MainQueue::runUntil([&] { return done; }, 30);
            // Ends the touch, so that the next pass starts with no finger down.
            TouchDecision::Event up = down;
            up.kind = TouchDecision::Kind::up;
            decision.handle(up);
        }
        print("longpress_fire_ms_p50", percentile(fired, 0.5), "ms");
        print("longpress_fire_ms_p99", percentile(fired, 0.99), "ms");
    }

    // GTK's own long-press gesture on real mouse presses.
    {
        GtkGesture* gesture = gtk_gesture_long_press_new();
        // Lets the mouse button drive the gesture, since XTEST sends presses of a mouse and not of
        // a finger.
        gtk_gesture_single_set_touch_only(GTK_GESTURE_SINGLE(gesture), FALSE);
        bool pressed = false;
        g_signal_connect(gesture, "pressed", G_CALLBACK(+[](GtkGestureLongPress*, double, double, gpointer done) {
                             *static_cast<bool*>(done) = true;
                         }),
                         &pressed);
        gtk_widget_add_controller(window, GTK_EVENT_CONTROLLER(gesture));
        std::vector<double> fired;
        for (int i = 0; i < presses; ++i) {
            // The signal handler only ever sets this flag, so it is cleared before each press.
            pressed = false;
            // Taken before the press is sent, so the figure includes its way through the X server
            // and back.
            const auto start = Steady::now();
            XTestFakeButtonEvent(x, 1, True, CurrentTime);
            XFlush(x);
            if (MainQueue::runUntil([&] { return pressed; }, 30)) fired.push_back(elapsedMs(start, Steady::now()));
            // Without a release the button would stay down and the next press would not be a new
            // one. The short run of the loop lets GTK handle the release first.
            XTestFakeButtonEvent(x, 1, False, CurrentTime);
            XFlush(x);
            MainQueue::runFor(0.05);
        }
        // Presses that timed out leave no sample, and percentiles need at least one.
        if (fired.empty()) {
            std::fprintf(stderr, "bench_touch: GTK's long press never fired\n");
            return 1;
        }
        print("gtk_longpress_fire_ms_p50", percentile(fired, 0.5), "ms");
        print("gtk_longpress_fire_ms_p99", percentile(fired, 0.99), "ms");
    }
    gdk_event_unref(captured.press);
    gdk_event_unref(captured.motion);
    gtk_window_destroy(GTK_WINDOW(window));
    std::filesystem::remove_all(folder);
    return 0;
}
