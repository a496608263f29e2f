/*
 * Talks to the X server through Xlib on GDK's own display connection, for window state, geometry,
 * stacking and aspect hints. Calls that take a window first look up its X11 surface and give
 * false, 0, nothing or no effect when there is none. Changes are requests flushed at once, so a
 * true answer means sent, not carried out; the reading functions tell what the server holds now.
 * The aspect is the one part with lasting state: a record attached to the window listens to the
 * display's events until it is replaced or the window goes.
 */
#include "OrlenApp/QuickPlayer/QuickX11Window.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtk/gtk.h>

// X11 after the toolkit's C++ headers: its macros clash with theirs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/x11/gdkx.h>

namespace orlen::QuickX11Window {

namespace {

// A window has no surface before it is realized, and on Wayland the surface is of another type;
// both give null, which callers take as "no X11 window".
GdkSurface* x11Surface(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return nullptr;
    return surface;
}

GdkSurface* x11Surface(Gtk::Window& window) { return x11Surface(window.gobj()); }

}  // namespace

bool available(Gtk::Window& window) { return x11Surface(window) != nullptr; }

// A mapped window's state belongs to the window manager, so this sends a message instead of
// writing the property. Whether it was granted shows later in isAbove.
bool setAbove(Gtk::Window& window, bool above) {
    GdkSurface* surface = x11Surface(window);
    if (!surface) return false;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    ::Window xid = gdk_x11_surface_get_xid(surface);
    // The EWMH request: _NET_WM_STATE, action 1 (add) or 0 (remove), the state.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    // Format 32 makes the data five C longs, hence data.l below.
    event.xclient.format = 32;
    event.xclient.data.l[0] = above ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;  // a normal application
    // Sent to the root window with these two masks, the event reaches the window manager, which
    // selects for them there.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Xlib buffers requests; without the flush this one could wait until something else empties
    // the buffer.
    XFlush(display);
    return true;
}

// Reads _NET_WM_STATE from the server, so it waits for a round trip. A window without the property
// leaves data null and counts as not above.
bool isAbove(Gtk::Window& window) {
    GdkSurface* surface = x11Surface(window);
    if (!surface) return false;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    ::Window xid = gdk_x11_surface_get_xid(surface);
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom aboveAtom = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // The length is in 32-bit units, so up to 64 atoms are read.
    if (XGetWindowProperty(display, xid, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        auto* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == aboveAtom;
        XFree(data);
    }
    return found;
}

namespace {

// The desktop's work area (_NET_WORKAREA of the current desktop), when the
// window manager publishes one.
std::optional<QuickFrame> desktopWorkArea(Display* display) {
    ::Window root = DefaultRootWindow(display);
    // Reads up to `length` 32-bit numbers of a root window property; empty when it is missing, of
    // another type or of another format.
    auto read = [&](const char* name, unsigned long length) {
        std::vector<long> values;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, XInternAtom(display, name, False), 0, static_cast<long>(length), False,
                               XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
            data) {
            // Xlib hands format 32 items over as C longs, even where a long has 64 bits, so the
            // array is read as long and not as a 32-bit type.
            if (format == 32) values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
            XFree(data);
        }
        return values;
    };
    auto current = read("_NET_CURRENT_DESKTOP", 1);
    // Without a published current desktop the first one is taken.
    std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(current[0]);
    // Each desktop has four numbers: x, y, width, height. For desktop 2, twelve are asked for and
    // 8 to 11 used.
    auto areas = read("_NET_WORKAREA", 4 * (desktop + 1));
    // A list too short for the current desktop gives no area instead of reading past its end.
    if (areas.size() < 4 * (desktop + 1)) return std::nullopt;
    const long* a = &areas[4 * desktop];
    return QuickFrame{double(a[0]), double(a[1]), double(a[2]), double(a[3])};
}

// The part of `a` inside `b`, or `a` whole when they do not overlap, so a monitor never ends up
// with an empty work area. Monitor 0,0 1920x1080 with area 0,27 3840x1053 gives 0,27 1920x1053.
QuickFrame intersect(const QuickFrame& a, const QuickFrame& b) {
    double x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    double right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= x || bottom <= y) return a;
    return {x, y, right - x, bottom - y};
}

}  // namespace

// Asks RandR first and falls back to GDK's list only when RandR names no monitor.
std::vector<QuickPlacement::Monitor> monitors() {
    std::vector<QuickPlacement::Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return out;
    // RandR's monitors as the server has them now: GDK keeps its list from
    // its last screen change, and monitors set by `xrandr --setmonitor`
    // (one wide screen split in two) never reach it.
    Display* x11 = gdk_x11_display_get_xdisplay(display);
    int count = 0;
    if (XRRMonitorInfo* list = XRRGetMonitors(x11, DefaultRootWindow(x11), True, &count)) {
        // The work area spans the whole desktop, so it is read once and cut to each monitor;
        // without one, the full monitor counts as its work area.
        auto area = desktopWorkArea(x11);
        for (int i = 0; i < count; ++i) {
            QuickFrame g{double(list[i].x), double(list[i].y), double(list[i].width), double(list[i].height)};
            out.push_back({g, area ? intersect(g, *area) : g, list[i].primary != 0});
        }
        XRRFreeMonitors(list);
        if (!out.empty()) return out;
    }
    // Here GDK supplies a work area for each monitor, so no cutting is needed.
    GListModel* list = gdk_display_get_monitors(display);
    GdkMonitor* primary = gdk_x11_display_get_primary_monitor(display);
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
        auto* monitor = GDK_MONITOR(g_list_model_get_item(list, i));
        GdkRectangle g{}, w{};
        gdk_monitor_get_geometry(monitor, &g);
        gdk_x11_monitor_get_workarea(monitor, &w);
        out.push_back({{double(g.x), double(g.y), double(g.width), double(g.height)},
                       {double(w.x), double(w.y), double(w.width), double(w.height)},
                       monitor == primary});
        // g_list_model_get_item returned a reference of our own; it is dropped once the pointer
        // has been compared with primary.
        g_object_unref(monitor);
    }
    return out;
}

std::optional<QuickPlacement::Point> pointer() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
    Display* x11 = gdk_x11_display_get_xdisplay(display);
    ::Window root = DefaultRootWindow(x11), rootReturn = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // False means the pointer is on another X screen, where its coordinates would say nothing
    // about this root window.
    if (!XQueryPointer(x11, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    return QuickPlacement::Point{double(rx), double(ry)};
}

bool moveTo(Gtk::Window& window, double x, double y) {
    GdkSurface* surface = x11Surface(window);
    if (!surface) return false;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    // The casts cut fractions off towards zero: 100.9 becomes 100.
    XMoveWindow(display, gdk_x11_surface_get_xid(surface), static_cast<int>(x), static_cast<int>(y));
    XFlush(display);
    return true;
}

std::optional<QuickPlacement::Point> position(Gtk::Window& window) {
    GdkSurface* surface = x11Surface(window);
    if (!surface) return std::nullopt;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    ::Window child = 0;
    int x = 0, y = 0;
    // Translates the window's own 0,0 to the root window. Its plain X geometry would be relative
    // to its parent, which is often a frame the window manager put around it.
    if (!XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0, &x, &y,
                               &child))
        return std::nullopt;
    return QuickPlacement::Point{double(x), double(y)};
}

bool resizeTo(Gtk::Window& window, int width, int height) {
    GdkSurface* surface = x11Surface(window);
    // X rejects a zero size as an error, and a negative one would turn huge in the unsigned casts
    // below.
    if (!surface || width < 1 || height < 1) return false;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    XResizeWindow(display, gdk_x11_surface_get_xid(surface), static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display);
    return true;
}

bool lower(Gtk::Window& window) {
    GdkSurface* surface = x11Surface(window);
    if (!surface) return false;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    XLowerWindow(display, gdk_x11_surface_get_xid(surface));
    XFlush(display);
    return true;
}

// Reads the list from the root window, up to 4096 ids; empty when the window manager publishes
// none.
std::vector<unsigned long> stacking() {
    std::vector<unsigned long> out;
    GdkDisplay* gdisplay = gdk_display_get_default();
    if (!gdisplay || !GDK_IS_X11_DISPLAY(gdisplay)) return out;
    Display* display = gdk_x11_display_get_xdisplay(gdisplay);
    Atom property = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4096, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success && data) {
        if (format == 32) {
            // Window ids are unsigned longs in Xlib, so the format 32 data can be copied as it is.
            auto* windows = reinterpret_cast<unsigned long*>(data);
            out.assign(windows, windows + count);
        }
        XFree(data);
    }
    return out;
}

// 0 is never the id of a window, so it can stand for none.
unsigned long xid(Gtk::Window& window) {
    GdkSurface* surface = x11Surface(window);
    return surface ? gdk_x11_surface_get_xid(surface) : 0;
}

// Goes on past top-levels that are unmapped or have no X11 surface, so the first usable one wins,
// not simply the first listed.
unsigned long firstMappedWindow() {
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* item = static_cast<GtkWindow*>(g_list_model_get_item(windows, i));
        unsigned long id = 0;
        // Read from the C window: any window of the process is listed (the
        // toolkit's file chooser too), and a gtkmm wrapper made here for one
        // made in C would outlive it.
        if (gtk_widget_get_mapped(GTK_WIDGET(item)))
            if (GdkSurface* surface = x11Surface(item)) id = gdk_x11_surface_get_xid(surface);
        // Releases the reference from g_list_model_get_item before the return below, so a hit does
        // not leak it.
        g_object_unref(item);
        if (id) return id;
    }
    return 0;
}

namespace {

// The name under which the window object holds its KeptAspect.
constexpr const char* aspectKey = "orlen-quick-aspect";

// What a window keeps while an aspect is asked for: it watches the window's
// WM_NORMAL_HINTS and writes the aspect again whenever they lose it.
struct KeptAspect {
    QuickSize aspect;
    ::Window xid = 0;
    GdkDisplay* display = nullptr;
    gulong handler = 0;
    // The handler sits on the display, which outlives the window; left connected, it would be
    // called with a freed record.
    ~KeptAspect() {
        if (display && handler) g_signal_handler_disconnect(display, handler);
    }
};

// The aspect now in the window's hints, none when the flag is unset. Reading the minimum is
// enough, as writeAspect sets minimum and maximum alike.
std::optional<std::pair<int, int>> hintRatio(Display* display, ::Window xid) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, xid, &hints, &supplied) || !(hints.flags & PAspect) || hints.min_aspect.y == 0)
        return std::nullopt;
    return std::make_pair(hints.min_aspect.x, hints.min_aspect.y);
}

// Hints hold whole numbers, so two decimals are kept by scaling: 853.33x480 becomes 85333:48000.
std::pair<int, int> wholeRatio(QuickSize aspect) {
    return {static_cast<int>(std::lround(aspect.width * 100)), static_cast<int>(std::lround(aspect.height * 100))};
}

// Reads the hints, changes only the aspect and writes them back, so that size limits the toolkit
// put there survive.
void writeAspect(Display* display, ::Window xid, std::optional<QuickSize> aspect) {
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(display, xid, &hints, &supplied);
    if (aspect) {
        auto [w, h] = wholeRatio(*aspect);
        hints.flags |= PAspect;
        hints.min_aspect.x = hints.max_aspect.x = w;
        hints.min_aspect.y = hints.max_aspect.y = h;
    } else {
        hints.flags &= ~PAspect;
    }
    XSetWMNormalHints(display, xid, &hints);
    XFlush(display);
}

}  // namespace

void keepAspect(Gtk::Window& window, std::optional<QuickSize> aspect) {
    // Deletes the previous record and so disconnects its handler first; otherwise it would answer
    // the write below by restoring the old aspect.
    window.set_data(aspectKey, nullptr);
    GdkSurface* surface = x11Surface(window);
    if (!surface) return;
    GdkDisplay* gdkDisplay = gdk_surface_get_display(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    ::Window xid = gdk_x11_surface_get_xid(surface);
    if (!aspect || aspect->width <= 0 || aspect->height <= 0) {
        writeAspect(display, xid, std::nullopt);
        return;
    }
    auto* kept = new KeptAspect{*aspect, xid, gdkDisplay, 0};
    // The signal brings the whole display's events, hence the filter on window and property. Our
    // own write also raises a PropertyNotify; comparing the ratio before writing ends that loop.
    // FALSE lets GDK handle the event as usual.
    kept->handler = g_signal_connect(
        gdkDisplay, "xevent", G_CALLBACK(+[](GdkX11Display* d, gpointer event, gpointer data) -> gboolean {
            auto* x = static_cast<XEvent*>(event);
            auto* k = static_cast<KeptAspect*>(data);
            if (x->type != PropertyNotify || x->xproperty.window != k->xid) return FALSE;
            Display* dpy = gdk_x11_display_get_xdisplay(GDK_DISPLAY(d));
            if (x->xproperty.atom != XA_WM_NORMAL_HINTS) return FALSE;
            // The toolkit wrote the hints afresh: put the aspect back.
            if (hintRatio(dpy, k->xid) != wholeRatio(k->aspect)) writeAspect(dpy, k->xid, k->aspect);
            return FALSE;
        }),
        kept);
    // The window owns the record from here on: it is deleted with the window or by the next
    // keepAspect.
    window.set_data(aspectKey, kept, [](void* data) { delete static_cast<KeptAspect*>(data); });
    writeAspect(display, xid, *aspect);
}

// Returns the hint's scaled numbers, so 1920x1080 comes back as 192000x108000; only their ratio
// has meaning.
std::optional<QuickSize> aspect(Gtk::Window& window) {
    GdkSurface* surface = x11Surface(window);
    if (!surface) return std::nullopt;
    auto ratio = hintRatio(gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)),
                           gdk_x11_surface_get_xid(surface));
    if (!ratio) return std::nullopt;
    return QuickSize{double(ratio->first), double(ratio->second)};
}

}  // namespace orlen::QuickX11Window
