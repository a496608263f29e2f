/*
 * Gives a mirrored television a place of its own on the desktop. standard() returns a function
 * that asks GNOME's compositor first: mutter() reads the current layout, mutterPlan() turns it
 * into a complete new one without touching the bus, and mutter() sends that back. Only when the
 * compositor gives no answer, which is an empty optional, does x11() try through RandR; a refusal
 * is final. Callers pass kernel connector names, so both ways translate the names they meet with
 * DisplayRoster::kernelConnector before comparing.
 */
#include "Television/ScreenUnmirror.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gdk/gdk.h>
#include <gdk/x11/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "Shell/DisplayRoster.hpp"

namespace orlen {

namespace {

constexpr const char* kMutter = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kMutterPath = "/org/gnome/Mutter/DisplayConfig";
// Each call blocks its thread for up to this many milliseconds, and one unmirror can wait twice,
// once to read and once to apply.
constexpr int kCallMs = 5000;

struct Mode {
    std::string id;
    int width = 0, height = 0;
    double preferredScale = 1;
    bool current = false, preferred = false;
};

bool flag(GVariant* properties, const char* name) {
    auto v = bus::lookup(properties, name);
    return v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v.get());
}

// preferredFirst is true for the television and false for the screens that stay, which keep their
// current mode. Without either mark the first listed mode is taken; an empty list gives null. The
// pointer leads into `modes`, which must outlive it and stay unchanged.
const Mode* pick(const std::vector<Mode>& modes, bool preferredFirst) {
    const Mode* current = nullptr;
    const Mode* preferred = nullptr;
    for (const auto& m : modes) {
        if (m.current && !current) current = &m;
        if (m.preferred && !preferred) preferred = &m;
    }
    if (preferredFirst) return preferred ? preferred : current ? current : modes.empty() ? nullptr : &modes.front();
    return current ? current : preferred ? preferred : modes.empty() ? nullptr : &modes.front();
}

}  // namespace

ScreenUnmirror::Plan ScreenUnmirror::mutterPlan(GVariant* state, const std::string& connector) {
    Plan plan;
    // g_variant_get needs a value of the type its format names, so any other reply ends here with
    // an unknown plan.
    if (!state || !g_variant_is_of_type(state, G_VARIANT_TYPE("(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})")))
        return plan;
    guint32 serial = 0;
    GVariantIter *monitorsIter = nullptr, *logicalIter = nullptr;
    GVariant* properties = nullptr;
    g_variant_get(state, "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})@a{sv})", &serial, &monitorsIter,
                  &logicalIter, &properties);
    // The "@" in the format hands over a reference of its own, released by this holder. The
    // iterators are allocated too, so every way out from here on must free logicalIter.
    bus::VariantPtr propertiesHeld(properties);

    // Every monitor's modes, by the compositor's connector name.
    std::vector<std::pair<std::string, std::vector<Mode>>> monitors;
    std::string tv;
    {
        GVariant* monitor = nullptr;
        while ((monitor = g_variant_iter_next_value(monitorsIter))) {
            bus::VariantPtr held(monitor);
            // "&s" strings point into the variant, so `held` must live as long as `name`; the
            // copies made below outlast it.
            const gchar* name = nullptr;
            GVariantIter* modesIter = nullptr;
            g_variant_get(monitor, "((&s&s&s&s)a(siiddada{sv})@a{sv})", &name, nullptr, nullptr, nullptr,
                          &modesIter, nullptr);
            std::vector<Mode> modes;
            GVariant* mode = nullptr;
            while ((mode = g_variant_iter_next_value(modesIter))) {
                bus::VariantPtr m(mode);
                const gchar* id = nullptr;
                Mode out;
                GVariant* props = nullptr;
                g_variant_get(mode, "(&siidd@ad@a{sv})", &id, &out.width, &out.height, nullptr, &out.preferredScale,
                              nullptr, &props);
                bus::VariantPtr p(props);
                out.id = id;
                out.current = flag(props, "is-current");
                out.preferred = flag(props, "is-preferred");
                modes.push_back(std::move(out));
            }
            g_variant_iter_free(modesIter);
            const std::string n = name;
            // The caller's name may be the compositor's own or the kernel's. `tv` keeps the
            // compositor's spelling, since the request sent back must use it.
            if (n == connector || DisplayRoster::kernelConnector(n) == connector) tv = n;
            monitors.emplace_back(n, std::move(modes));
        }
        g_variant_iter_free(monitorsIter);
    }
    auto modesOf = [&](const std::string& name) -> const std::vector<Mode>* {
        for (const auto& [n, modes] : monitors)
            if (n == name) return &modes;
        return nullptr;
    };
    // Looked up only once `monitors` is complete, because these pointers would not survive the
    // vector growing.
    const std::vector<Mode>* tvModes = tv.empty() ? nullptr : modesOf(tv);
    const Mode* tvMode = tvModes ? pick(*tvModes, true) : nullptr;
    if (!tvMode) {
        g_variant_iter_free(logicalIter);
        return plan;
    }
    plan.known = true;

    // Sizes in the layout's space: divided by the scale when logical monitors
    // are laid out in logical pixels (GNOME on Wayland, and the default).
    guint32 layoutMode = 1;
    if (auto v = bus::lookup(properties, "layout-mode"); v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32))
        layoutMode = g_variant_get_uint32(v.get());
    // With layout mode 1, a mode 3840 pixels wide at scale 2 takes up 1920 units; in other layout
    // modes it counts as 3840.
    auto extent = [&](int pixels, double scale) {
        return layoutMode == 1 && scale > 0 ? static_cast<int>(std::lround(pixels / scale)) : pixels;
    };

    struct Logical {
        int x, y;
        double scale;
        guint32 transform;
        bool primary;
        std::vector<std::string> monitors;
    };
    std::vector<Logical> logical;
    {
        GVariant* lm = nullptr;
        while ((lm = g_variant_iter_next_value(logicalIter))) {
            bus::VariantPtr held(lm);
            Logical l{};
            gboolean primary = FALSE;
            GVariantIter* specs = nullptr;
            g_variant_get(lm, "(iidub@a(ssss)@a{sv})", &l.x, &l.y, &l.scale, &l.transform, &primary, nullptr, nullptr);
            GVariant* list = g_variant_get_child_value(lm, 5);
            bus::VariantPtr listHeld(list);
            specs = g_variant_iter_new(list);
            const gchar* name = nullptr;
            while (g_variant_iter_next(specs, "(&s&s&s&s)", &name, nullptr, nullptr, nullptr)) l.monitors.push_back(name);
            g_variant_iter_free(specs);
            l.primary = primary;
            logical.push_back(std::move(l));
        }
        g_variant_iter_free(logicalIter);
    }
    // Already on its own: there is nothing to ask for, and mutter() reports success.
    for (const auto& l : logical)
        if (l.monitors.size() == 1 && l.monitors.front() == tv) {
            plan.alone = true;
            return plan;
        }

    // The logical monitors as they are, less the television; one left empty
    // goes. Every monitor keeps its current mode.
    GVariantBuilder lms;
    g_variant_builder_init(&lms, G_VARIANT_TYPE("a(iiduba(ssa{sv}))"));
    int right = 0, top = 0;
    bool primarySeen = false, anyKept = false;
    std::vector<Logical> kept;
    for (auto l : logical) {
        // Where a laptop and the television share one logical monitor, the laptop stays in it. A
        // television that is switched off is in none, so the others pass unchanged.
        std::erase(l.monitors, tv);
        if (l.monitors.empty()) continue;
        kept.push_back(std::move(l));
    }
    for (const auto& l : kept) primarySeen = primarySeen || l.primary;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto& l = kept[i];
        GVariantBuilder specs;
        g_variant_builder_init(&specs, G_VARIANT_TYPE("a(ssa{sv})"));
        int width = 0;
        for (const auto& name : l.monitors) {
            const auto* modes = modesOf(name);
            const Mode* mode = modes ? pick(*modes, false) : nullptr;
            if (!mode) continue;
            g_variant_builder_add(&specs, "(ss@a{sv})", name.c_str(), mode->id.c_str(),
                                  g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
            // Odd transforms are the quarter turns, with or without a flip, so width and height
            // swap: 1920x1080 turned takes 1080 across.
            const bool turned = l.transform % 2 == 1;
            width = std::max(width, extent(turned ? mode->height : mode->width, l.scale));
        }
        const bool primary = l.primary || (!primarySeen && i == 0);
        if (primary) top = l.y;
        // Ends as the rightmost edge: a laptop at x 0, 1920 wide, and a screen at x 1920, 1280
        // wide, give 3200 as the television's x.
        right = std::max(right, l.x + width);
        anyKept = true;
        g_variant_builder_add(&lms, "(iidub@a(ssa{sv}))", l.x, l.y, l.scale, l.transform, primary,
                              g_variant_builder_end(&specs));
    }
    // The television: its preferred mode, its preferred scale, right of
    // everything, level with the primary; the primary when it is alone.
    GVariantBuilder tvSpec;
    g_variant_builder_init(&tvSpec, G_VARIANT_TYPE("a(ssa{sv})"));
    g_variant_builder_add(&tvSpec, "(ss@a{sv})", tv.c_str(), tvMode->id.c_str(),
                          g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
    const double tvScale = tvMode->preferredScale > 0 ? tvMode->preferredScale : 1.0;
    g_variant_builder_add(&lms, "(iidub@a(ssa{sv}))", right, top, tvScale, guint32(0), !anyKept,
                          g_variant_builder_end(&tvSpec));
    // The serial is the one that came with the state, which lets the compositor reject a layout
    // worked out from an outdated state. g_variant_ref_sink takes over the floating reference, so
    // the plan owns the parameters and the D-Bus call does not consume them.
    plan.parameters.reset(g_variant_ref_sink(g_variant_new("(uu@a(iiduba(ssa{sv}))@a{sv})", serial, guint32(1),
                                                           g_variant_builder_end(&lms),
                                                           g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0))));
    return plan;
}

std::optional<bool> ScreenUnmirror::mutter(GDBusConnection* bus, const std::string& connector, std::string* why) {
    if (!bus || connector.empty()) return std::nullopt;
    GError* raw = nullptr;
    bus::VariantPtr state(g_dbus_connection_call_sync(bus, kMutter, kMutterPath, kMutter, "GetCurrentState", nullptr,
                                                      nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallMs, nullptr,
                                                      &raw));
    bus::ErrorPtr error(raw);
    if (error) {
        // Nobody there: not GNOME, or not this session's compositor.
        if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
            g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
            g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
            g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT))
            return std::nullopt;
        // Other errors, a timeout among them, count as a refusal, so RandR is not tried after
        // them.
        if (why) *why = error->message;
        return false;
    }
    auto plan = mutterPlan(state.get(), connector);
    if (!plan.known) return std::nullopt;
    if (plan.alone) return true;
    // `raw` is still null here, as the call needs: a failed first call has already returned.
    bus::VariantPtr reply(g_dbus_connection_call_sync(bus, kMutter, kMutterPath, kMutter, "ApplyMonitorsConfig",
                                                      plan.parameters.get(), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                      kCallMs, nullptr, &raw));
    error.reset(raw);
    if (error) {
        if (why) *why = error->message;
        return false;
    }
    return true;
}

Unmirror ScreenUnmirror::standard(std::function<void(const std::string&)> log) {
    return [log = std::move(log)](const BigScreenArrival::Screen&, const std::string& connector) -> std::optional<bool> {
        // Null without a session bus, which mutter() answers with none, so RandR gets its turn.
        GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        std::string why;
        const auto asked = mutter(session, connector, &why);
        if (session) g_object_unref(session);
        if (!why.empty() && log) log("the compositor refused the layout: " + why);
        if (asked) return asked;
        return x11(connector);
    };
}

std::optional<bool> ScreenUnmirror::x11(const std::string& connector) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display) || connector.empty()) return std::nullopt;
    Display* d = gdk_x11_display_get_xdisplay(display);
    const Window root = DefaultRootWindow(d);
    // The "Current" call takes what the server already knows and does not probe the outputs, which
    // can be slow.
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
    if (!res) return std::nullopt;
    // Stays empty when no output matches or the match has no modes; past that point each path sets
    // true or false.
    std::optional<bool> result;
    RROutput output = None;
    XRROutputInfo* info = nullptr;
    for (int i = 0; i < res->noutput && !info; ++i) {
        XRROutputInfo* o = XRRGetOutputInfo(d, res, res->outputs[i]);
        if (o && DisplayRoster::kernelConnector(std::string(o->name, o->nameLen)) == connector) {
            output = res->outputs[i];
            info = o;
        } else if (o) {
            XRRFreeOutputInfo(o);
        }
    }
    if (info && info->nmode > 0) {
        // Right of everything shown now; a CRTC this output can use that
        // drives nothing else.
        int right = 0, bottom = 0;
        RRCrtc free = None;
        for (int i = 0; i < res->ncrtc; ++i) {
            XRRCrtcInfo* c = XRRGetCrtcInfo(d, res, res->crtcs[i]);
            if (!c) continue;
            if (c->noutput > 0 && !std::count(c->outputs, c->outputs + c->noutput, output)) {
                right = std::max(right, c->x + static_cast<int>(c->width));
                bottom = std::max(bottom, c->y + static_cast<int>(c->height));
            } else if (free == None && std::count(info->crtcs, info->crtcs + info->ncrtc, res->crtcs[i]) &&
                       (c->noutput == 0 || (c->noutput == 1 && c->outputs[0] == output))) {
                // An idle CRTC will do, and so will the one this output already has to itself. The
                // first found is kept.
                free = res->crtcs[i];
            }
            XRRFreeCrtcInfo(c);
        }
        // RandR lists an output's preferred modes first, so entry 0 is a preferred one whenever
        // there is one.
        const RRMode mode = info->modes[0];
        unsigned width = 0, height = 0;
        // The output info holds mode ids only; the sizes are in the shared resource list. A mode
        // not found there leaves 0 by 0, which ends as a refusal.
        for (int m = 0; m < res->nmode; ++m)
            if (res->modes[m].id == mode) {
                width = res->modes[m].width;
                height = res->modes[m].height;
            }
        if (free != None && width && height) {
            int minW, minH, maxW, maxH;
            XRRGetScreenSizeRange(d, root, &minW, &minH, &maxW, &maxH);
            // The television starts at y 0, so the height is the taller of the two, not the sum:
            // right 1920 and bottom 1080 with a 3840x2160 mode need a desktop of 5760x2160.
            const int w = right + static_cast<int>(width), h = std::max(bottom, static_cast<int>(height));
            if (w <= maxW && h <= maxH) {
                // The grab keeps other clients from acting between the two changes. The desktop
                // must grow first, as RandR refuses a CRTC that reaches outside it; it is never
                // made smaller here.
                XGrabServer(d);
                if (w > DisplayWidth(d, DefaultScreen(d)) || h > DisplayHeight(d, DefaultScreen(d)))
                    XRRSetScreenSize(d, root, std::max(w, DisplayWidth(d, DefaultScreen(d))),
                                     std::max(h, DisplayHeight(d, DefaultScreen(d))),
                                     DisplayWidthMM(d, DefaultScreen(d)), DisplayHeightMM(d, DefaultScreen(d)));
                RROutput outputs[] = {output};
                result = XRRSetCrtcConfig(d, res, free, CurrentTime, right, 0, mode, RR_Rotate_0, outputs, 1) ==
                         RRSetConfigSuccess;
                XUngrabServer(d);
                // The ungrab sits in Xlib's buffer until sent; XSync sends it and waits until the
                // server has handled it.
                XSync(d, False);
            } else {
                result = false;
            }
        } else {
            result = false;
        }
    }
    if (info) XRRFreeOutputInfo(info);
    XRRFreeScreenResources(res);
    return result;
}

}  // namespace orlen
