/*
 * Builds the list of attached screens and marks which one is the computer's own. read() takes the
 * monitors from RandR or the toolkit, build() turns the raw sources into entries, and
 * markComputer() runs last because it needs the finished list, mirrored flags included. Connector
 * names tie the steps together: they give the id, find the kernel's EDID and stand in for a
 * missing name or key. Nothing is cached between reads.
 */
#include "Shell/DisplayRoster.hpp"

#include "ChannelKeys/BigScreenArrival.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gdk/x11/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

namespace orlen {

// Edges are half-open: a screen ending at x 1920 and one starting at 1920 touch but do not
// intersect. An empty rectangle intersects nothing.
bool ScreenRect::intersects(const ScreenRect& o) const {
    return !empty() && !o.empty() && x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
}

std::string ScreenRect::text() const {
    return "{{" + std::to_string(x) + ", " + std::to_string(y) + "}, {" + std::to_string(width) + ", " +
           std::to_string(height) + "}}";
}

bool DisplayRoster::builtinConnector(const std::string& connector) {
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (connector.rfind(prefix, 0) == 0) return true;
    return false;
}

std::string DisplayRoster::kernelConnector(const std::string& connector) {
    // "HDMI-1" passes and becomes "HDMI-A-1"; a name already in the kernel's form is left alone.
    // The size test guards the read of character 5.
    if (connector.rfind("HDMI-", 0) == 0 && connector.rfind("HDMI-A-", 0) != 0 && connector.size() > 5 &&
        std::isdigit(static_cast<unsigned char>(connector[5])))
        return "HDMI-A-" + connector.substr(5);
    return connector;
}

std::uint32_t DisplayRoster::idOf(const std::string& connector) {
    // FNV-1a over the name's bytes, so the id depends on the connector alone and survives a
    // restart. A hash of 0 becomes 1, which keeps 0 free for Entry's unset id.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : connector) h = (h ^ c) * 16777619u;
    return h == 0 ? 1 : h;
}

std::optional<std::string> DisplayRoster::edidKey(const std::vector<std::uint8_t>& e) {
    return BigScreenArrival::edidKey(e);
}

std::optional<std::string> DisplayRoster::edidName(const std::vector<std::uint8_t>& e) {
    // The base block's four 18-byte descriptors; the display name is tag 0xFC.
    if (e.size() < 128 || !edidKey(e)) return std::nullopt;
    for (std::size_t at : {54u, 72u, 90u, 108u}) {
        // Three zero bytes mark a display descriptor rather than a timing; the last one ends at
        // byte 125, inside the 128 checked above.
        if (e[at] != 0 || e[at + 1] != 0 || e[at + 2] != 0 || e[at + 3] != 0xFC) continue;
        std::string name;
        // The text is at most 13 bytes and ends early at a line feed. Unprintable bytes turn into
        // spaces, and a name left blank after trimming lets the next descriptor try.
        for (std::size_t i = at + 5; i < at + 18 && e[i] != 0x0A; ++i)
            name += (e[i] >= 0x20 && e[i] < 0x7F) ? char(e[i]) : ' ';
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> DisplayRoster::kernelEdid(const std::string& connector) const {
    std::error_code ec;
    const std::string suffix = "-" + kernelConnector(connector);
    for (std::filesystem::directory_iterator it(drmRoot_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string dir = it->path().filename().string();
        if (dir.rfind("card", 0) != 0 || dir.size() <= suffix.size() ||
            dir.compare(dir.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // "card0-HDMI-A-1", never "card0-HDMI-A-10".
        if (dir.find('-') != dir.size() - suffix.size()) continue;
        std::ifstream in(it->path() / "edid", std::ios::binary);
        if (!in) continue;
        std::vector<std::uint8_t> bytes;
        char c;
        while (bytes.size() < 32768 && in.get(c)) bytes.push_back(static_cast<std::uint8_t>(c));
        // An empty file does not end the search: another card may have a connector of the same
        // name.
        if (!bytes.empty()) return bytes;
    }
    return {};
}

std::vector<DisplayRoster::Entry> DisplayRoster::build(const std::vector<Source>& sources) const {
    std::vector<Entry> out;
    for (auto& s : sources) {
        Entry e;
        e.connector = s.connector;
        e.id = idOf(s.connector);
        e.builtin = builtinConnector(s.connector);
        e.frame = s.frame;
        e.monitor = s.monitor;
        auto edid = s.edid.empty() ? kernelEdid(s.connector) : s.edid;
        // Name by preference: EDID, then the toolkit's model, then the connector, so it is blank
        // only when all three are.
        if (auto n = edidName(edid)) e.name = *n;
        else if (!s.model.empty()) e.name = s.model;
        else e.name = s.connector;
        auto key = edidKey(edid);
        // The "conn:" prefix marks a key that follows the socket, not the screen plugged into it.
        e.key = key ? *key : "conn:" + s.connector;
        e.television = TelevisionScreenChoice::saysTelevision(edid, e.name, s.connector);
        out.push_back(std::move(e));
    }
    // Only identical frames count as mirroring, and every entry of such a group is flagged;
    // screens that merely overlap are not.
    for (auto& e : out)
        for (auto& o : out)
            if (&e != &o && e.frame == o.frame) e.mirrored = true;
    return out;
}

namespace {

ScreenRect geometryOf(GdkMonitor* m) {
    GdkRectangle r{};
    gdk_monitor_get_geometry(m, &r);
    return {r.x, r.y, r.width, r.height};
}

std::vector<std::uint8_t> outputEdid(Display* dpy, RROutput output) {
    std::vector<std::uint8_t> bytes;
    // True means the atom is only looked up, not created; None then says that no client has ever
    // named such a property.
    Atom edid = XInternAtom(dpy, RR_PROPERTY_RANDR_EDID, True);
    if (edid == None || output == None) return bytes;
    unsigned char* data = nullptr;
    Atom type;
    int format;
    unsigned long n = 0, rest = 0;
    // The length is counted in 32-bit units, so 8192 allows 32768 bytes, the same cap as the
    // kernel copy.
    if (XRRGetOutputProperty(dpy, output, edid, 0, 8192, False, False, AnyPropertyType, &type, &format, &n, &rest,
                             &data) == Success &&
        data) {
        if (format == 8) bytes.assign(data, data + n);
        XFree(data);
    }
    return bytes;
}

}  // namespace

std::vector<DisplayRoster::Entry> DisplayRoster::read() const {
    auto entries = readMonitors();
    GtkWindow* window = mainWindow_ ? mainWindow_() : nullptr;
    GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
    // Without a mapped window nothing tells where the application is showing, so the entries go
    // back with no computer screen marked.
    if (!surface || !gtk_widget_get_mapped(GTK_WIDGET(window))) return entries;
    GdkDisplay* display = gdk_surface_get_display(surface);
    std::optional<ScreenRect> frame;
    if (GDK_IS_X11_SURFACE(surface)) {
        Display* dpy = gdk_x11_display_get_xdisplay(display);
        int x = 0, y = 0;
        ::Window child = 0;
        // Translating the surface's origin to the root window gives desktop coordinates, the space
        // the monitor frames use.
        if (XTranslateCoordinates(dpy, gdk_x11_surface_get_xid(surface), DefaultRootWindow(dpy), 0, 0, &x, &y, &child))
            frame = ScreenRect{x, y, gdk_surface_get_width(surface), gdk_surface_get_height(surface)};
    }
    markComputer(entries, gdk_display_get_monitor_at_surface(display, surface), frame);
    return entries;
}

std::vector<DisplayRoster::Entry> DisplayRoster::readMonitors() const {
    std::vector<Source> sources;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return {};
    GListModel* monitors = gdk_display_get_monitors(display);
    std::vector<GdkMonitor*> gdkMonitors;
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        auto* m = GDK_MONITOR(g_list_model_get_item(monitors, i));
        g_object_unref(m);  // the list keeps it
        gdkMonitors.push_back(m);
    }
    if (GDK_IS_X11_DISPLAY(display)) {
        Display* dpy = gdk_x11_display_get_xdisplay(display);
        int count = 0;
        // True asks for active monitors only.
        XRRMonitorInfo* list = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count);
        for (int i = 0; list && i < count; ++i) {
            Source s;
            char* name = XGetAtomName(dpy, list[i].name);
            s.connector = name ? name : "";
            if (name) XFree(name);
            s.frame = {list[i].x, list[i].y, list[i].width, list[i].height};
            // A monitor drawn by hand may have no output; its EDID stays empty here and build()
            // tries the kernel's copy.
            if (list[i].noutput > 0) s.edid = outputEdid(dpy, list[i].outputs[0]);
            // RandR and toolkit monitors are paired by equal geometry. Without a match, monitor
            // stays null and markComputer() has to go by the window's frame.
            for (auto* m : gdkMonitors)
                if (geometryOf(m) == s.frame) {
                    s.monitor = m;
                    // A model that only repeats the connector is dropped, since build() falls back
                    // to the connector anyway.
                    if (const char* model = gdk_monitor_get_model(m); model && s.connector != model) s.model = model;
                }
            sources.push_back(std::move(s));
        }
        if (list) XRRFreeMonitors(list);
        // An empty RandR list falls through to the toolkit's monitors.
        if (!sources.empty()) return build(sources);
    }
    for (auto* m : gdkMonitors) {
        Source s;
        const char* connector = gdk_monitor_get_connector(m);
        const char* model = gdk_monitor_get_model(m);
        s.connector = connector ? connector : "";
        s.model = model ? model : "";
        s.frame = geometryOf(m);
        s.monitor = m;
        sources.push_back(std::move(s));
    }
    return build(sources);
}

std::vector<TelevisionScreenChoice::Display> DisplayRoster::displays(const std::vector<Entry>& entries) {
    std::vector<TelevisionScreenChoice::Display> out;
    // Order and count match the entries, so an index into one list is valid in the other;
    // markComputer() relies on this.
    for (auto& e : entries) out.push_back({e.id, e.builtin, e.name, e.computer, e.television});
    return out;
}

void DisplayRoster::markComputer(std::vector<Entry>& entries, GdkMonitor* windowMonitor,
                                 const std::optional<ScreenRect>& window) {
    // Old marks are cleared first, so at most one entry is marked afterwards.
    for (auto& e : entries) e.computer = false;
    std::optional<std::size_t> showing;
    for (std::size_t i = 0; i < entries.size() && windowMonitor; ++i)
        if (entries[i].monitor == windowMonitor && !entries[i].mirrored) {
            showing = i;
            break;
        }
    if (!showing && window) {
        // The screen holding the most of the window (a monitor the toolkit
        // does not list, drawn by hand with RandR).
        long best = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& f = entries[i].frame;
            const long w = std::min(f.x + f.width, window->x + window->width) - std::max(f.x, window->x);
            const long h = std::min(f.y + f.height, window->y + window->height) - std::max(f.y, window->y);
            // A window at x 1500, 1000 wide and 600 high, across two 1920-wide screens side by
            // side covers 420 × 600 of the first and 580 × 600 of the second, so the second wins.
            // On a tie the earlier entry stays.
            if (w > 0 && h > 0 && w * h > best) {
                best = w * h;
                showing = i;
            }
        }
    }
    const auto computer = TelevisionScreenChoice::computerScreen(displays(entries), showing);
    // A built-in panel is never flagged here, because builtin already says it is the computer's
    // own.
    if (computer && !entries[*computer].builtin) entries[*computer].computer = true;
}

// The pointer refers into `entries` and is valid only while that vector is alive and unchanged.
const DisplayRoster::Entry* DisplayRoster::named(const std::vector<Entry>& entries, const std::string& name) {
    for (auto& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

const DisplayRoster::Entry* DisplayRoster::find(const std::vector<Entry>& entries, std::uint32_t id,
                                                const std::string& name) {
    for (auto& e : entries)
        if (e.id == id && e.name == name) return &e;
    // Reached when a screen has moved to another connector: its id changed, its name did not.
    return named(entries, name);
}

}  // namespace orlen
