/*
 * Places, raises, pins and watches toplevel windows, and sequences their way into and out of full
 * screen. GTK 4 has no calls for a window's position or workspace, so these go straight to the X
 * server or, as client messages to the root window, to the window manager. The helpers xdisplay
 * and xid yield nothing off X11 or before the window has a surface, and the X requests are then
 * skipped. Window managers act later and may ignore a request, so the waiting functions combine a
 * signal or polling with a time limit, and the held move repeats itself when the borders change.
 */
#include "Television/WindowPlacement.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include "Platform/MainQueue.hpp"

#include <gtk/gtk.h>
#include <gdk/x11/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

namespace orlen {

namespace {

// Null when the window is not on an X11 display; callers take that as the sign to do nothing.
Display* xdisplay(GtkWindow* window) {
    GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(window));
    return d && GDK_IS_X11_DISPLAY(d) ? gdk_x11_display_get_xdisplay(d) : nullptr;
}

// 0 until the window is realized, since it has no surface before that. Callers must check it, as 0
// names no window.
Window xid(GtkWindow* window) {
    GdkSurface* s = gtk_native_get_surface(GTK_NATIVE(window));
    return s && GDK_IS_X11_SURFACE(s) ? gdk_x11_surface_get_xid(s) : 0;
}

// Asks the window manager to add or remove one state. The property itself belongs to the window
// manager once the window is mapped, so it is not written directly.
void netWmState(GtkWindow* window, bool add, const char* state) {
    Display* d = xdisplay(window);
    Window w = xid(window);
    if (!d || !w) return;
    // Zeroed, so the unused data fields, such as the second state in l[2], are sent as 0.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = add ? 1 : 0;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, state, False));
    e.xclient.data.l[3] = 1;  // a normal application
    // Sent to the root with the substructure masks, because that is where a window manager listens
    // for such requests.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // Xlib buffers requests; without the flush this one could wait until some later call sends it.
    XFlush(d);
}

}  // namespace

// Calls `then` once the window has left full screen or the ceiling has passed, whichever is first.
// For a window that is not in full screen, `then` runs before this returns; otherwise it runs from
// a later turn of the main loop.
void WindowPlacement::afterLeavingFullscreen(GtkWindow* window, Timeline& timeline, std::function<void()> then) {
    // Lives on the heap from the request until finish has run. Both the signal and the timer point
    // to it, and `done` lets only the first of them act.
    struct Wait {
        std::function<void()> then;
        gulong handler = 0;
        MainQueue::Timer timer;
        GtkWindow* window;
        bool done = false;
        void finish() {
            if (done) return;
            done = true;
            if (handler) g_signal_handler_disconnect(window, handler);
            timer.cancel();
            auto t = std::move(then);
            g_object_unref(window);
            // Deletion waits for the main loop because finish runs inside the signal handler or
            // the timer callback, and the Wait owns that timer. The callback was moved out first,
            // so it survives the delete.
            MainQueue::post([t, self = this] {
                delete self;
                t();
            });
        }
    };
    // Takes back an earlier choice of screen, so that it does not decide where the window goes
    // full screen next time.
    setFullscreenScreen(window, std::nullopt);
    if (!gtk_window_is_fullscreen(window)) {
        then();
        return;
    }
    auto* wait = new Wait{std::move(then), 0, {}, window};
    // Keeps the window valid while waiting; finish gives the reference back before `then` runs.
    g_object_ref(window);
    wait->handler = g_signal_connect(window, "notify::fullscreened", G_CALLBACK(+[](GObject* w, GParamSpec*, gpointer d) {
                                         // The property can change in either direction, so only a
                                         // change to not fullscreen ends the wait.
                                         if (!gtk_window_is_fullscreen(GTK_WINDOW(w))) static_cast<Wait*>(d)->finish();
                                     }),
                                     wait);
    // The ceiling is set before the request: a window that is not on screen
    // leaves full screen within gtk_window_unfullscreen itself, and the wait
    // it ends must take its timer with it.
    wait->timer = timeline.after(leavingFullscreenCeiling, [wait] { wait->finish(); });
    gtk_window_unfullscreen(window);
}

namespace {

// Null when the window has no surface; such a window never matches a requested monitor.
GdkMonitor* monitorOf(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return surface ? gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface) : nullptr;
}

// Polls until the window is fullscreen on `monitor`, and owns one reference to each of the two
// objects. `then` also runs when the tries are used up or the window is unmapped, so it must not
// assume that full screen was reached.
void whenOn(GtkWindow* window, GdkMonitor* monitor, int tries, std::function<void()> then) {
    if (tries <= 0 || !gtk_widget_get_mapped(GTK_WIDGET(window)) ||
        (gtk_window_is_fullscreen(window) && monitorOf(window) == monitor)) {
        g_object_unref(monitor);
        then();
        // Released after `then`, so the window is still valid inside it.
        g_object_unref(window);
        return;
    }
    // Both references and the callback pass on to the next round. The lambda is mutable so that
    // `then` can be moved out of it.
    MainQueue::after(0.02, [window, monitor, tries, then = std::move(then)]() mutable {
        whenOn(window, monitor, tries - 1, std::move(then));
    });
}

}  // namespace

// With no monitor, or when the window is already there, nothing is requested and `then` runs at
// once.
void WindowPlacement::afterFullscreenOn(GtkWindow* window, GdkMonitor* monitor, std::function<void()> then) {
    if (!monitor || (gtk_window_is_fullscreen(window) && monitorOf(window) == monitor)) {
        then();
        return;
    }
    // whenOn releases these two references on its final round.
    g_object_ref(window);
    g_object_ref(monitor);
    gtk_window_fullscreen_on_monitor(window, monitor);
    // 50 rounds of 0.02 s give the window manager about one second.
    whenOn(window, monitor, 50, std::move(then));
}

bool WindowPlacement::x11() {
    GdkDisplay* d = gdk_display_get_default();
    return d && GDK_IS_X11_DISPLAY(d);
}

// Gives the window's own area in root coordinates, without the window manager's borders.
std::optional<ScreenRect> WindowPlacement::position(GtkWindow* window) {
    Display* d = xdisplay(window);
    Window w = xid(window);
    if (!d || !w) return std::nullopt;
    int x = 0, y = 0;
    Window child;
    // Translates the window's corner to the root. The x and y in the window attributes would not
    // do, because they are relative to the parent, which is often the window manager's frame.
    if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) return std::nullopt;
    return ScreenRect{x, y, a.width, a.height};
}

// Without a position, as on Wayland, the toolkit's size is returned with the origin at 0, 0.
ScreenRect WindowPlacement::frame(GtkWindow* window) {
    if (auto p = position(window)) return *p;
    return {0, 0, gtk_widget_get_width(GTK_WIDGET(window)), gtk_widget_get_height(GTK_WIDGET(window))};
}

namespace {
// The window manager places the frame where a client asks for its window;
// its borders (_NET_FRAME_EXTENTS: left, right, top, bottom) put the window
// itself that much further in.
std::pair<int, int> frameOffset(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long n = 0, rest = 0;
    unsigned char* data = nullptr;
    std::pair<int, int> offset{0, 0};
    // Reads at most four 32-bit items. A window without the property gives no usable data and
    // keeps the offset 0, 0, as for a window without borders.
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type,
                           &format, &n, &rest, &data) == Success &&
        data) {
        if (format == 32 && n == 4) {
            // Xlib hands out format 32 data as an array of long, whatever the size of long.
            // Extents of 4, 4, 30, 4 give the offset 4, 30.
            auto* v = reinterpret_cast<long*>(data);
            offset = {static_cast<int>(v[0]), static_cast<int>(v[2])};
        }
        XFree(data);
    }
    return offset;
}
}  // namespace

void WindowPlacement::move(GtkWindow* window, int x, int y) {
    Display* d = xdisplay(window);
    Window w = xid(window);
    if (!d || !w) return;
    auto [left, top] = frameOffset(d, w);
    // With borders of 4 on the left and 30 on top, a target of 100, 100 is requested as 96, 70;
    // the frame goes there and the window itself lands on 100, 100.
    XMoveWindow(d, w, x - left, y - top);
    XFlush(d);
}

namespace {
// Takes the offset from the caller, so that a held move can remember which one it used. The size
// is that of the window without borders.
void moveResizeWith(Display* d, Window w, const ScreenRect& f, std::pair<int, int> offset) {
    XMoveResizeWindow(d, w, f.x - offset.first, f.y - offset.second, static_cast<unsigned>(f.width),
                      static_cast<unsigned>(f.height));
    XFlush(d);
}
}  // namespace

// An empty rectangle is refused, since X does not accept a width or height of 0.
void WindowPlacement::moveResize(GtkWindow* window, const ScreenRect& f) {
    Display* d = xdisplay(window);
    Window w = xid(window);
    if (!d || !w || f.empty()) return;
    moveResizeWith(d, w, f, frameOffset(d, w));
}

// Moves like moveResize, then moves again whenever the window manager publishes different borders.
// This matters for a new window: with no extents known it is sent to the plain target, and once
// borders of 4 and 30 appear it is sent 4 further left and 30 further up.
std::function<void()> WindowPlacement::moveResizeHeld(GtkWindow* window, const ScreenRect& f) {
    struct Hold {
        GtkWindow* window;
        ScreenRect frame;
        std::pair<int, int> offset;
        GdkDisplay* display = nullptr;
        gulong handler = 0;
        // Can be called repeatedly: the handler id is zeroed the first time, so the references are
        // released only once.
        void stop() {
            if (!handler) return;
            g_signal_handler_disconnect(display, handler);
            handler = 0;
            g_object_unref(display);
            g_object_unref(window);
        }
        // The returned function owns the Hold, so dropping its last copy ends the hold even if it
        // was never called.
        ~Hold() { stop(); }
    };
    Display* d = xdisplay(window);
    Window w = xid(window);
    if (!d || !w || f.empty()) return [] {};
    // The temporary copied from here has handler 0, so its destructor releases nothing. The
    // references are taken only afterwards.
    auto hold = std::make_shared<Hold>(Hold{window, f, frameOffset(d, w)});
    // Listening before the move: borders published from here on are seen.
    hold->display = GDK_DISPLAY(g_object_ref(gtk_widget_get_display(GTK_WIDGET(window))));
    g_object_ref(window);
    hold->handler = g_signal_connect(
        hold->display, "xevent", G_CALLBACK(+[](GdkX11Display*, gpointer event, gpointer data) -> gboolean {
            auto* h = static_cast<Hold*>(data);
            auto* e = static_cast<XEvent*>(event);
            Display* d = e->xany.display;
            const Window w = xid(h->window);
            // The signal carries the X events of the whole display, so everything but a change of
            // this window's borders is filtered out.
            if (e->type != PropertyNotify || !w || e->xproperty.window != w ||
                e->xproperty.atom != XInternAtom(d, "_NET_FRAME_EXTENTS", False))
                return FALSE;
            const auto offset = frameOffset(d, w);
            // A fullscreen or maximized window is left where the window manager put it. The stored
            // offset stays unchanged then, so a later change is still compared with the last one
            // used for a move.
            if (offset == h->offset || gtk_window_is_fullscreen(h->window) || gtk_window_is_maximized(h->window))
                return FALSE;
            h->offset = offset;
            moveResizeWith(d, w, h->frame, offset);
            return FALSE;
        }),
        hold.get());
    moveResizeWith(d, w, f, hold->offset);
    return [hold] { hold->stop(); };
}

// Asks only for a place on top of the stack, not for the keyboard focus.
void WindowPlacement::raise(GtkWindow* window) {
    Display* d = xdisplay(window);
    Window w = xid(window);
    if (!d || !w) return;
    XRaiseWindow(d, w);
    XFlush(d);
}

namespace {
// The screen's number as window managers count them for full screen: the
// order of the X server's monitors (its Xinerama screens follow the same).
std::optional<long> monitorIndex(Display* d, const ScreenRect& frame) {
    int n = 0;
    // True asks for active monitors only, which also affects the counting.
    XRRMonitorInfo* monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
    std::optional<long> index;
    // The frame must match a monitor exactly. With two 1920x1080 monitors side by side, the frame
    // at 1920, 0 gives index 1; a frame that matches none gives no index.
    for (int i = 0; monitors && i < n && !index; ++i)
        if (ScreenRect{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height} == frame) index = i;
    if (monitors) XRRFreeMonitors(monitors);
    return index;
}
}  // namespace

void WindowPlacement::setFullscreenScreen(GtkWindow* window, const std::optional<ScreenRect>& screen) {
    Display* d = xdisplay(window);
    Window w = xid(window);
    if (!d || !w) return;
    // Numbers past the last screen take the choice back (there is no other
    // way to); window managers then fill the screen the window is on.
    long index = std::numeric_limits<long>::max();
    if (screen) {
        auto found = monitorIndex(d, *screen);
        // An unknown screen sends nothing, so whatever was chosen before stays in force.
        if (!found) return;
        index = *found;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_FULLSCREEN_MONITORS", False);
    e.xclient.format = 32;
    // The same index for all four edges makes the window cover exactly that one monitor.
    for (int i = 0; i < 4; ++i) e.xclient.data.l[i] = index;  // top, bottom, left and right edges
    e.xclient.data.l[4] = 1;  // a normal application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

// Combines three hints, in an order that matters: the window is moved onto the screen, full screen
// is requested, and then the screen is named to the window manager.
void WindowPlacement::fullscreenOn(GtkWindow* window, const DisplayRoster::Entry& screen) {
    // Well inside the screen, so a window manager that fills the window's
    // own screen fills that one.
    if (x11() && !gtk_window_is_fullscreen(window))
        move(window, screen.frame.x + std::min(50, screen.frame.width / 4),
             screen.frame.y + std::min(50, screen.frame.height / 4));
    if (screen.monitor) gtk_window_fullscreen_on_monitor(window, screen.monitor);
    else gtk_window_fullscreen(window);
    // After the toolkit's request, which takes any such choice back.
    if (x11()) setFullscreenScreen(window, screen.frame);
}

namespace {
// Reads a property holding a single number. An absent property, another type or an unexpected
// count gives nullopt, which callers can tell from a real 0.
std::optional<long> cardinal(Display* d, Window w, const char* name) {
    Atom type;
    int format;
    unsigned long n = 0, rest = 0;
    unsigned char* data = nullptr;
    std::optional<long> value;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_CARDINAL, &type, &format, &n, &rest,
                           &data) == Success &&
        data) {
        if (format == 32 && n == 1) value = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return value;
}

// Asks the window manager to put the window on a workspace, counted from 0, or on all of them with
// allDesktops.
void desktop(Display* d, Window w, long which) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_DESKTOP", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = which;
    e.xclient.data.l[1] = 1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}
constexpr long allDesktops = 0xFFFFFFFF;
}  // namespace

bool WindowPlacement::sticky(GtkWindow* window) {
    Display* d = xdisplay(window);
    Window w = xid(window);
    if (!d || !w) return false;
    // Window managers say "on every workspace" as the sticky state, as the
    // desktop number 0xFFFFFFFF, or both.
    if (auto on = cardinal(d, w, "_NET_WM_DESKTOP"); on && (*on & allDesktops) == allDesktops) return true;
    Atom type;
    int format;
    unsigned long n = 0, rest = 0;
    unsigned char* data = nullptr;
    bool on = false;
    Atom sticky = XInternAtom(d, "_NET_WM_STATE_STICKY", False);
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &n,
                           &rest, &data) == Success &&
        data) {
        auto* atoms = reinterpret_cast<Atom*>(data);
        // If the property is absent, n stays 0 and the answer is false.
        for (unsigned long i = 0; i < n; ++i) on = on || atoms[i] == sticky;
        XFree(data);
    }
    return on;
}

// Says it both ways, as state and as desktop number, since a window manager may honour only one of
// them.
void WindowPlacement::setSticky(GtkWindow* window, bool on) {
    netWmState(window, on, "_NET_WM_STATE_STICKY");
    Display* d = xdisplay(window);
    Window w = xid(window);
    if (!d || !w) return;
    // When switched off, the window stays on the workspace now shown; if that cannot be read, it
    // goes to the first.
    desktop(d, w, on ? allDesktops : cardinal(d, DefaultRootWindow(d), "_NET_CURRENT_DESKTOP").value_or(0));
}

namespace {
// Holds the two callbacks of one watch together with the handlers that call them; deleting it
// disconnects those still in place.
struct Watch {
    GtkWindow* window;
    std::function<void()> screens, configured;
    struct Handler {
        GWeakRef object;
        gulong id;
    };
    std::vector<std::unique_ptr<Handler>> handlers;
    void add(gpointer object, gulong id) {
        // Allocated separately so that the weak reference keeps its address when the vector grows.
        auto h = std::make_unique<Handler>();
        g_weak_ref_init(&h->object, object);
        h->id = id;
        handlers.push_back(std::move(h));
    }
    // g_weak_ref_get gives a strong reference, so an object cannot vanish between the check and
    // the disconnect.
    ~Watch() {
        // Objects gone meanwhile (the surface of a closed window) took their
        // handlers with them.
        for (auto& h : handlers) {
            if (GObject* o = static_cast<GObject*>(g_weak_ref_get(&h->object))) {
                g_signal_handler_disconnect(o, h->id);
                g_object_unref(o);
            }
            g_weak_ref_clear(&h->object);
        }
    }
};

// Sorts the display's X events: a configure of the root means the screens changed, while a
// configure or state change of the window means the window itself did.
gboolean onXEvent(GdkX11Display*, gpointer event, gpointer data) {
    auto* w = static_cast<Watch*>(data);
    auto* e = static_cast<XEvent*>(event);
    if (e->type == ConfigureNotify) {
        Window root = DefaultRootWindow(e->xconfigure.display);
        if (e->xconfigure.window == root) w->screens();
        else if (e->xconfigure.window == xid(w->window)) w->configured();
    } else if (e->type == PropertyNotify && e->xproperty.window == xid(w->window) &&
               e->xproperty.atom == XInternAtom(e->xproperty.display, "_NET_WM_STATE", False)) {
        w->configured();
    }
    // FALSE leaves the event to GDK, which still has to process it.
    return FALSE;
}
}  // namespace

// One change can arrive by several routes. Entering full screen may show up as a property of the
// toolkit, a configure event and a state change, so the callbacks must cope with repeated calls.
std::function<void()> WindowPlacement::watch(GtkWindow* window, std::function<void()> screens,
                                             std::function<void()> configured) {
    auto* w = new Watch{window, std::move(screens), std::move(configured), {}};
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    auto simple = +[](GObject*, GParamSpec*, gpointer data) { static_cast<Watch*>(data)->configured(); };
    auto monitors = +[](GListModel*, guint, guint, guint, gpointer data) { static_cast<Watch*>(data)->screens(); };
    w->add(window, g_signal_connect(window, "notify::fullscreened", G_CALLBACK(simple), w));
    w->add(window, g_signal_connect(window, "notify::maximized", G_CALLBACK(simple), w));
    // Only a realized window has a surface, so its size is followed through these signals only if
    // it is realized before the watch starts.
    if (GdkSurface* s = gtk_native_get_surface(GTK_NATIVE(window))) {
        w->add(s, g_signal_connect(s, "notify::width", G_CALLBACK(simple), w));
        w->add(s, g_signal_connect(s, "notify::height", G_CALLBACK(simple), w));
    }
    if (display) {
        GListModel* list = gdk_display_get_monitors(display);
        w->add(list, g_signal_connect(list, "items-changed", G_CALLBACK(monitors), w));
        if (GDK_IS_X11_DISPLAY(display)) {
            // The root's configure news comes with every change of RandR's
            // monitors, also those the toolkit does not list.
            Display* d = gdk_x11_display_get_xdisplay(display);
            XWindowAttributes root{};
            // XSelectInput replaces this client's whole event mask for the root. Adding to the
            // current mask keeps the events GDK has already selected there.
            if (XGetWindowAttributes(d, DefaultRootWindow(d), &root))
                XSelectInput(d, DefaultRootWindow(d), root.your_event_mask | StructureNotifyMask);
            w->add(display, g_signal_connect(display, "xevent", G_CALLBACK(onXEvent), w));
        }
    }
    // The caller must call this exactly once: it deletes the watch, and merely dropping the
    // function leaves the watch running.
    return [w] { delete w; };
}

}  // namespace orlen
