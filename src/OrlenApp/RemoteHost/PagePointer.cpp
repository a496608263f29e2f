/*
 * Clicks and hovers at a point of a web page by moving the system pointer to the matching place on
 * the screen. `screenPoint` maps page coordinates to application pixels, and `click` and `hover`
 * multiply these by the scale to get the device pixels the sink takes. When the place on the
 * screen is unknown or no sink can be had, both run a script in the page instead. The
 * `Environment` supplies every system access as a function, and `release_` carries a pending
 * button release from one click to the next.
 */
#include "RemoteHost/PagePointer.hpp"

#include <cmath>
#include <memory>

#include <gdkmm/display.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include "Channels/ChannelWebView.hpp"
#include "Channels/GObjectRef.hpp"
#include "RemoteHost/RemoteNavScripts.hpp"

namespace orlen {

// The origin is that of the surface, in device pixels, together with the scale that turns it back
// into application pixels.
std::optional<PagePointer::Origin> PagePointer::systemOrigin(GtkWidget* widget) {
    GtkNative* native = widget ? gtk_widget_get_native(widget) : nullptr;
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface) return std::nullopt;
    const int scale = std::max(1, gdk_surface_get_scale_factor(surface));
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_SURFACE(surface)) {
        GdkDisplay* display = gdk_surface_get_display(surface);
        Display* xdisplay = gdk_x11_display_get_xdisplay(display);
        ::Window xid = gdk_x11_surface_get_xid(surface);
        ::Window root = DefaultRootWindow(xdisplay), child = 0;
        int rx = 0, ry = 0;
        // Fails when the window and the root belong to different X screens; no origin is given
        // then.
        if (!XTranslateCoordinates(xdisplay, xid, root, 0, 0, &rx, &ry, &child)) return std::nullopt;
        return Origin{rx, ry, scale};
    }
#endif
    // Elsewhere only a full-screen window has a known place: its monitor's.
    GtkRoot* root = gtk_widget_get_root(widget);
    // A Wayland client is not told where its window lies, but a full-screen window starts at its
    // monitor's corner.
    if (!GTK_IS_WINDOW(root) || !gtk_window_is_fullscreen(GTK_WINDOW(root))) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
    if (!monitor) return std::nullopt;
    GdkRectangle g{};
    gdk_monitor_get_geometry(monitor, &g);
    // GDK gives monitor geometry in application pixels, so it is scaled up to match the X11
    // branch: a monitor at x = 1920 with scale 2 gives 3840, which `screenPoint` divides back to
    // 1920.
    return Origin{long(g.x) * scale, long(g.y) * scale, scale};
}

bool PagePointer::systemButtonHeld(GtkWidget* widget) {
    if (!widget) return false;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return false;
    const GdkModifierType held = gdk_device_get_modifier_state(pointer);
    return held & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);
}

PagePointer::Environment PagePointer::system(std::function<void(const std::string&)> log) {
    auto display = Gdk::Display::get_default();
    PointerControl::Environment control = PointerControl::system(display);
    struct Held {
        std::unique_ptr<PointerSink> sink;
        bool tried = false;
    };
    // Shared by all copies of `env.sink`, so they use one sink. It also owns that sink: the raw
    // pointer handed out is valid only while some copy of the function lives.
    auto held = std::make_shared<Held>();
    Environment env;
    env.sink = [held, control]() -> PointerSink* {
        if (!held->tried) {
            // Set before the attempt, so an opening that yields no sink is not tried again.
            held->tried = true;
            PointerControl::Access access = control.access();
            // Only a sink that reads back the pointer (XTEST) knows where it is;
            // uinput elsewhere still presses at the computed point.
            if (access.x11 || access.uinputWritable) held->sink = control.openSink(access, control.screens());
        }
        return held->sink.get();
    };
    // Asked afresh at each call, whereas the sink is opened with the screens as they were at its
    // first use.
    env.monitors = [control] { return control.screens().monitors; };
    env.origin = &PagePointer::systemOrigin;
    env.buttonHeld = &PagePointer::systemButtonHeld;
    env.log = std::move(log);
    return env;
}

PagePointer::PagePointer(Environment env) : env_(std::move(env)) {}

// Example: page point (100, 50) at zoom 1.5 is (150, 75) in the widget. If the widget sits 40
// below the window's top, that is (150, 115), and a surface transform of (10, 10) makes it (160,
// 125). An origin of (200, 100) at scale 2 adds (100, 50), giving (260, 175).
std::optional<PagePointer::ScreenPoint> PagePointer::screenPoint(WebKitWebView* web, double x, double y) {
    if (!web) return std::nullopt;
    GtkWidget* widget = GTK_WIDGET(web);
    GtkRoot* root = gtk_widget_get_root(widget);
    GtkNative* native = gtk_widget_get_native(widget);
    if (!root || !native) return std::nullopt;
    auto origin = env_.origin ? env_.origin(widget) : std::nullopt;
    if (!origin) return std::nullopt;
    const double zoom = webkit_web_view_get_zoom_level(web);
    graphene_point_t in = GRAPHENE_POINT_INIT(float(x * zoom), float(y * zoom)), out;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out)) return std::nullopt;
    double sx = 0, sy = 0;
    // The surface can be larger than the window's own content, for example by its shadow, and the
    // origin is the surface's corner; without this offset the point would miss by that margin.
    gtk_native_get_surface_transform(native, &sx, &sy);
    const int scale = std::max(1, origin->scale);
    return ScreenPoint{double(origin->x) / scale + out.x + sx, double(origin->y) / scale + out.y + sy, scale};
}

MainTask<bool> PagePointer::untrusted(WebKitWebView* web, const char* script, double x, double y) {
    // Keeps the view alive while the coroutine is suspended, since the caller's pointer holds no
    // reference.
    auto keep = GObjectRef<WebKitWebView>::retain(web);
    const std::string text = RemoteNavScripts::withPoint(script, x, y);
    auto waiting = awaitCallback<std::optional<std::string>>(
        1.0,
        [web, text](auto resume) {
            ChannelWebView::evaluate(web, text, [resume](const ChannelWebView::ScriptAnswer& a) { resume(a.string()); });
        },
        std::nullopt);
    std::optional<std::string> answer = co_await waiting;
    // True means only that the script gave a string back; what the string says is not examined.
    co_return answer.has_value();
}

MainTask<bool> PagePointer::click(WebKitWebView* web, double x, double y) {
    // A view outside any window is refused outright, without trying the script.
    if (!web || !gtk_widget_get_root(GTK_WIDGET(web))) co_return false;
    auto keep = GObjectRef<WebKitWebView>::retain(web);
    auto at = screenPoint(web, x, y);
    // The sink is asked for only when the point is known, so an unknown place does not open a
    // device.
    PointerSink* sink = at && env_.sink ? env_.sink() : nullptr;
    if (!sink) {
        if (env_.log) env_.log("remote nav: untrusted click");
        co_return co_await untrusted(web, RemoteNavScripts::untrustedClick, x, y);
    }
    // The pointer comes to rest on the click: the ring watcher must take that
    // move as its first, not as a person's hand.
    auto reset = awaitCallback<bool>(
        1.0,
        [web](auto resume) {
            ChannelWebView::evaluate(web, "window.__orlenRingAnchor = null; 'ok'",
                                     [resume](const ChannelWebView::ScriptAnswer&) { resume(true); });
        },
        false);
    // Awaited so that the reset comes before the pointer moves. Its result is not used: the click
    // goes on either way.
    co_await reset;
    // Back to device pixels, rounded to the nearest: 260.25 at scale 2 is 520.5 and becomes 521.
    const PointerSink::Point device{std::lround(at->x * at->scale), std::lround(at->y * at->scale)};
    // A click given within the last one's 0.08 s lets its button up where it
    // was pressed before the pointer moves on.
    releaseHeld();
    // If the move fails, the button is not pressed, so no click lands at the pointer's old place
    // and no release is scheduled.
    if (!sink->moveTo(device) || !sink->button(PointerSink::Button::left, true)) co_return false;
    // The button comes up 0.08 s later; the press does not wait for it.
    release_ = MainQueue::after(0.08, [source = env_.sink] {
        // Works from a copy of the sink function and does not touch this object.
        if (PointerSink* s = source()) s->button(PointerSink::Button::left, false);
    });
    co_return true;
}

void PagePointer::releaseHeld() {
    if (!release_.active()) return;
    // Cancelled before the button is let up here, so the timer cannot send a second release.
    release_.cancel();
    if (PointerSink* s = env_.sink ? env_.sink() : nullptr) s->button(PointerSink::Button::left, false);
}

// Runs while `env_` still exists, so a press still waiting for its release gets it through the
// sink.
PagePointer::~PagePointer() { releaseHeld(); }

MainTask<bool> PagePointer::hover(WebKitWebView* web, double x, double y) {
    if (!web || !gtk_widget_get_root(GTK_WIDGET(web))) co_return false;
    // Moving the pointer while a button is down would turn the hover into a drag.
    if (env_.buttonHeld && env_.buttonHeld(GTK_WIDGET(web))) co_return false;
    auto keep = GObjectRef<WebKitWebView>::retain(web);
    auto at = screenPoint(web, x, y);
    PointerSink* sink = at && env_.sink ? env_.sink() : nullptr;
    if (!sink) co_return co_await untrusted(web, RemoteNavScripts::untrustedHover, x, y);
    const std::vector<PointerControl::Rect> monitors = env_.monitors ? env_.monitors() : std::vector<PointerControl::Rect>{};
    PointerControl::Point near{0, 0};
    // The sink reports device pixels and `clamp` gets application pixels: (3840, 600) at scale 2
    // becomes (1920, 300). If the position cannot be read, (0, 0) stands in.
    if (auto p = sink->position()) near = {double(p->x) / at->scale, double(p->y) / at->scale};
    const PointerControl::Point kept = PointerControl::clamp({at->x, at->y}, near, monitors);
    // The clamped point, not the requested one, is scaled back to device pixels, and the result
    // tells whether the move succeeded.
    co_return sink->moveTo({std::lround(kept.x * at->scale), std::lround(kept.y * at->scale)});
}

}  // namespace orlen
