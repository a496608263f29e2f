/*
 * Converts between a widget's own coordinates and the screen's, and asks the display about
 * monitors and the pointer. A position passes through three spaces: the widget, its native window
 * widget, and the GDK surface beneath, whose offset from the native is the surface transform. On
 * X11 the surface is then placed by asking the X server, which counts device pixels, so values are
 * divided by the scale factor on the way in and multiplied on the way out. Where a step has no
 * answer the result is empty or false, and callers must be ready for that.
 */
#include "QXMenuKit/QXScreen.hpp"

#include <gtk/gtk.h>
#include <gtkmm/native.h>
#include <gtkmm/widget.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include "QXMenuKit/QXMenuStyle.hpp"

namespace qx {

namespace {

// The origin of the native's surface on the screen, in logical pixels.
std::optional<QXPoint> surfaceOrigin(GdkSurface* surface) {
#ifdef GDK_WINDOWING_X11
    if (surface && GDK_IS_X11_SURFACE(surface)) {
        GdkDisplay* display = gdk_surface_get_display(surface);
        Display* x = gdk_x11_display_get_xdisplay(display);
        Window child = 0;
        int rx = 0, ry = 0;
        Window xid = gdk_x11_surface_get_xid(surface);
        // The call fails when the two windows are on different X screens. The child window is an
        // output the function requires but nothing here uses.
        if (!XTranslateCoordinates(x, xid, DefaultRootWindow(x), 0, 0, &rx, &ry, &child)) return std::nullopt;
        const int scale = gdk_surface_get_scale_factor(surface);
        // The cast comes before the division so that halves survive: 201 device pixels at scale 2
        // are 100.5 logical ones.
        return QXPoint{static_cast<double>(rx) / scale, static_cast<double>(ry) / scale};
    }
#endif
    (void)surface;
    return std::nullopt;
}

}  // namespace

std::optional<QXRect> QXScreen::toScreen(Gtk::Widget& widget, const QXRect& rect) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    if (!native) return std::nullopt;
    GdkSurface* surface = gtk_native_get_surface(native);
    auto origin = surfaceOrigin(surface);
    // This also covers a native without a surface yet, since surfaceOrigin answers none for null.
    if (!origin) return std::nullopt;
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(rect.x), static_cast<float>(rect.y));
    graphene_point_t out;
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native), &in, &out)) return std::nullopt;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    // With the surface at 100, a transform of 12 and the point at 30 inside the native, x is 142.
    // Only the corner is converted; width and height pass through unchanged.
    return QXRect{origin->x + sx + out.x, origin->y + sy + out.y, rect.width, rect.height};
}

std::optional<QXRect> QXScreen::workArea(Gtk::Widget& widget) {
#ifdef GDK_WINDOWING_X11
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
    GdkDisplay* display = gdk_surface_get_display(surface);
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface);
    if (!monitor || !GDK_IS_X11_MONITOR(monitor)) return std::nullopt;
    GdkRectangle area{};
    gdk_x11_monitor_get_workarea(monitor, &area);
    // An empty area counts as unknown, so a caller never has to fit something into zero space.
    if (area.width <= 0 || area.height <= 0) return std::nullopt;
    return QXRect{static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
                  static_cast<double>(area.height)};
#else
    (void)widget;
    return std::nullopt;
#endif
}

std::optional<QXRect> QXScreen::windowBounds(Gtk::Widget& widget) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    if (!native) return std::nullopt;
    GtkWidget* top = GTK_WIDGET(native);
    Gtk::Widget* w = Glib::wrap(top);
    // The rectangle starts at the native widget's own corner, and toScreen adds the surface
    // transform. Shadow margins around a client-decorated window therefore stay outside the
    // bounds.
    return toScreen(*w, QXRect{0, 0, static_cast<double>(gtk_widget_get_width(top)),
                               static_cast<double>(gtk_widget_get_height(top))});
}

bool QXScreen::pointerInside(Gtk::Widget& widget) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    if (!native) return false;
    GdkSurface* surface = gtk_native_get_surface(native);
    if (!surface) return false;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return false;
    double px = 0, py = 0;
    // Fails when the pointer is not over this surface, which already means it is outside the
    // widget.
    if (!gdk_surface_get_device_position(surface, pointer, &px, &py, nullptr)) return false;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    // The reverse of toScreen: the transform is subtracted to get from surface to native
    // coordinates. A pointer at 50 with a transform of 12 is at 38 in the native, and 8 in a
    // widget that starts at 30.
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(px - sx), static_cast<float>(py - sy));
    graphene_point_t out;
    if (!gtk_widget_compute_point(GTK_WIDGET(native), widget.gobj(), &in, &out)) return false;
    // The far edges are excluded, so a widget 100 wide accepts 0 up to, but not including, 100.
    return out.x >= 0 && out.y >= 0 && out.x < gtk_widget_get_width(widget.gobj()) &&
           out.y < gtk_widget_get_height(widget.gobj());
}

std::optional<QXRect> QXScreen::workAreaUnderPointer(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
    Display* x = gdk_x11_display_get_xdisplay(display);
    Window root = DefaultRootWindow(x), rootOut = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(x, root, &rootOut, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    GListModel* monitors = gdk_display_get_monitors(display);
    const guint n = g_list_model_get_n_items(monitors);
    for (guint i = 0; i < n; ++i) {
        auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
        GdkRectangle geometry{};
        gdk_monitor_get_geometry(monitor, &geometry);
        const int scale = gdk_monitor_get_scale_factor(monitor);
        // The root position is in device pixels and is scaled anew for each monitor tested: 3000
        // at scale 2 is compared as 1500.
        const double px = static_cast<double>(rx) / scale, py = static_cast<double>(ry) / scale;
        std::optional<QXRect> found;
        // Half-open ranges give a shared edge to one monitor: with neighbours at 0 to 1920 and
        // from 1920 on, 1920 belongs to the second.
        if (px >= geometry.x && py >= geometry.y && px < geometry.x + geometry.width && py < geometry.y + geometry.height) {
            GdkRectangle area = geometry;
            if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &area);
            // Unlike workArea, an empty work area falls back to the whole monitor here.
            if (area.width <= 0 || area.height <= 0) area = geometry;
            found = QXRect{static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
                           static_cast<double>(area.height)};
        }
        // The list model returned an owned reference, so it is released before either leaving or
        // trying the next monitor.
        g_object_unref(monitor);
        if (found) return found;
    }
    return std::nullopt;
#else
    (void)display;
    return std::nullopt;
#endif
}

bool QXScreen::moveWindow(Gtk::Widget& window, QXPoint origin) {
#ifdef GDK_WINDOWING_X11
    GtkNative* native = gtk_widget_get_native(window.gobj());
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return false;
    Display* x = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const int scale = gdk_surface_get_scale_factor(surface);
    // The cast drops fractions: 100.25 at scale 2 is 200.5 and is sent as 200.
    XMoveWindow(x, gdk_x11_surface_get_xid(surface), static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale));
    XFlush(x);
    // True means the request went out to the X server; the flush does not wait for the window to
    // arrive.
    return true;
#else
    (void)window;
    (void)origin;
    return false;
#endif
}

bool QXPlatform::dismissingPressReachesAnchor(GdkDisplay* display) {
    // Measured with real clicks on X11 (GTK 4.8, see the action menu's
    // tests): the press that ends an autohide popover's grab is used up by
    // the popover and never reaches the widget under it. A Wayland compositor
    // keeps the press that ends a popup's grab as well.
    (void)display;
    return false;
}

}  // namespace qx
