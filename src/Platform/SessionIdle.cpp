/*
 * Measures idle time through one of two backends fixed at construction: an X display with its
 * screen-saver extension, or a D-Bus connection to GNOME's idle monitor. The constructors do the
 * connecting and leave a reason in the error text when a step fails, so a failed object still
 * exists and simply gives no readings. Each reading is a fresh synchronous query, and nothing is
 * cached between calls. Both backends report milliseconds, which become seconds here.
 */
#include "Platform/SessionIdle.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "Platform/SystemBus.hpp"
#include "Platform/XDisplayConnection.hpp"

namespace orlen {

namespace {
constexpr const char* kMutter = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kMutterPath = "/org/gnome/Mutter/IdleMonitor/Core";
// A reading is one short call on the loop's thread; a compositor that does not
// answer within this costs no more.
constexpr int kMutterTimeoutMs = 250;
}  // namespace

// Either display and info are used or bus is, never both. The mutter flag records the choice even
// when connecting failed, so the source name stays right for an unavailable object.
struct SessionIdle::Impl {
    XDisplayConnection display;
    XScreenSaverInfo* info = nullptr;
    bus::GPtr<GDBusConnection> bus;
    bool mutter = false;
    ~Impl() {
        if (info) XFree(info);
    }
};

SessionIdle::SessionIdle(const std::string& displayName) : impl_(std::make_unique<Impl>()) {
    impl_->display.reset(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
    if (!impl_->display) {
        // An empty name gives "no X display"; ":7" gives "no X display :7".
        error_ = "no X display" + (displayName.empty() ? std::string() : " " + displayName);
        return;
    }
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(impl_->display.get(), &eventBase, &errorBase)) {
        error_ = "the X server has no screen-saver extension";
        return;
    }
    // The buffer is allocated once and overwritten by each X reading, so readings on one object
    // must not overlap, although the method is const.
    impl_->info = XScreenSaverAllocInfo();
    if (!impl_->info) error_ = "out of memory for the screen-saver reading";
}

SessionIdle::SessionIdle(MutterTag, const std::string& busAddress) : impl_(std::make_unique<Impl>()) {
    impl_->mutter = true;
    // The session address has to be looked up here, because bus::connect takes an empty address to
    // mean the system bus.
    if (busAddress.empty()) {
        GError* raw = nullptr;
        // A connection of our own, so nothing else of the process shares its state.
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
        bus::ErrorPtr error(raw);
        if (!address) {
            error_ = std::string("no session bus: ") + (error ? error->message : "");
            return;
        }
        impl_->bus = bus::connect(address, error_);
        g_free(address);
    } else {
        impl_->bus = bus::connect(busAddress, error_);
    }
}

SessionIdle::~SessionIdle() = default;

// std::make_unique cannot reach the private constructor, hence the plain new.
std::unique_ptr<SessionIdle> SessionIdle::mutter(const std::string& busAddress) {
    return std::unique_ptr<SessionIdle>(new SessionIdle(MutterTag{}, busAddress));
}

std::unique_ptr<SessionIdle> SessionIdle::forSession(const std::map<std::string, std::string>& environment) {
    auto get = [&](const char* name) {
        auto it = environment.find(name);
        return it == environment.end() ? std::string() : it->second;
    };
    // XDG_CURRENT_DESKTOP may be a colon-separated list, so a substring is looked for:
    // "ubuntu:GNOME" matches.
    if (!get("WAYLAND_DISPLAY").empty() && get("XDG_CURRENT_DESKTOP").find("GNOME") != std::string::npos)
        return mutter();
    // A missing DISPLAY becomes an empty name, and Xlib then consults the process's own
    // environment rather than this map.
    return std::make_unique<SessionIdle>(get("DISPLAY"));
}

bool SessionIdle::available() const { return impl_->info != nullptr || impl_->bus != nullptr; }

const char* SessionIdle::source() const { return impl_->mutter ? "GNOME idle monitor" : "X screen saver"; }

std::optional<double> SessionIdle::secondsSinceInput() const {
    if (impl_->bus) {
        GVariant* reply = g_dbus_connection_call_sync(impl_->bus.get(), kMutter, kMutterPath, kMutter, "GetIdletime",
                                                      nullptr, G_VARIANT_TYPE("(t)"),
                                                      G_DBUS_CALL_FLAGS_NO_AUTO_START, kMutterTimeoutMs, nullptr,
                                                      nullptr);
        // No reply within the time limit, or no such service, gives nothing for this reading only;
        // the connection stays and the next call asks again.
        if (!reply) return std::nullopt;
        guint64 ms = 0;
        g_variant_get(reply, "(t)", &ms);
        g_variant_unref(reply);
        return static_cast<double>(ms) / 1000.0;
    }
    if (!impl_->info) return std::nullopt;
    if (!XScreenSaverQueryInfo(impl_->display.get(), DefaultRootWindow(impl_->display.get()), impl_->info)) return std::nullopt;
    // The server counts in milliseconds: 2500 gives 2.5.
    return impl_->info->idle / 1000.0;
}

}  // namespace orlen
