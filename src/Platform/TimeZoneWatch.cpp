/*
 * Subscribes to timedated's PropertiesChanged signal and turns those that name the time zone into
 * a call of `changed`. The constructor connects, keeps the error text if that fails, and otherwise
 * subscribes; each signal is then filtered by its parameters. The subscription reaches the shared
 * state through a weak reference, so a signal handled after the object is gone does nothing.
 */
#include "Platform/TimeZoneWatch.hpp"

#include <cstring>

#include "Platform/SystemBus.hpp"

namespace orlen {

namespace {

constexpr const char* kTimedate = "org.freedesktop.timedate1";
constexpr const char* kTimedatePath = "/org/freedesktop/timedate1";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// Whether a PropertiesChanged of timedated names "Timezone", changed or
// invalidated.
bool namesTimezone(GVariant* params) {
    // g_variant_get needs a format that fits the value, so a signal with other parameters is
    // turned away first.
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) return false;
    const gchar* iface = nullptr;
    GVariantIter* changed = nullptr;
    GVariantIter* invalidated = nullptr;
    g_variant_get(params, "(&sa{sv}as)", &iface, &changed, &invalidated);
    bool found = false;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // The loop frees the previous `value` when it steps on, so it runs to its end: a break at the
    // first match would leak one.
    while (g_variant_iter_loop(changed, "{&sv}", &key, &value))
        if (std::strcmp(key, "Timezone") == 0) found = true;
    const gchar* name = nullptr;
    while (g_variant_iter_loop(invalidated, "&s", &name))
        if (std::strcmp(name, "Timezone") == 0) found = true;
    g_variant_iter_free(changed);
    g_variant_iter_free(invalidated);
    return found;
}

}  // namespace

struct TimeZoneWatch::Impl {
    bus::GPtr<GDBusConnection> connection;
    std::function<void()> changed;
    std::string error;
    guint subscription = 0;

    ~Impl() {
        if (subscription) g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
    }
};

TimeZoneWatch::TimeZoneWatch(std::string busAddress, std::function<void()> changed) : impl_(std::make_shared<Impl>()) {
    impl_->changed = std::move(changed);
    impl_->connection = bus::connect(busAddress, impl_->error);
    if (!impl_->connection) return;
    // The subscription owns this box and deletes it through the last argument. A strong pointer
    // here would keep Impl alive, and its destructor, which unsubscribes, would not run.
    auto* box = new std::weak_ptr<Impl>(impl_);
    impl_->subscription = g_dbus_connection_signal_subscribe(
        impl_->connection.get(), nullptr, kProperties, "PropertiesChanged", kTimedatePath, kTimedate,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer data) {
            auto self = static_cast<std::weak_ptr<Impl>*>(data)->lock();
            if (!self || !self->changed || !namesTimezone(params)) return;
            self->changed();
        },
        box, [](gpointer data) { delete static_cast<std::weak_ptr<Impl>*>(data); });
}

TimeZoneWatch::~TimeZoneWatch() = default;

std::string TimeZoneWatch::error() const { return impl_->error; }

}  // namespace orlen
