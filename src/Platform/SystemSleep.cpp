/*
 * Talks to logind over a bus connection of its own: it passes PrepareForSleep signals to a handler
 * and sends suspend requests. The shared state is owned by the object, while the signal
 * subscription holds only a weak reference to it. Without a connection no signals come, and a
 * suspend reports the disconnection through its callback.
 */
#include "Platform/SystemSleep.hpp"

#include "Platform/SystemBus.hpp"

namespace orlen {

namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
// logind answers a suspend once the sleep is under way; give it time.
constexpr int kSuspendTimeoutMs = 60000;

}  // namespace

struct SystemSleep::Impl {
    bus::GPtr<GDBusConnection> connection;
    std::function<void(bool)> preparing;
    std::string error;
    guint subscription = 0;

    // This runs before the members are destroyed, so the connection is still there to unsubscribe
    // from. A nonzero subscription implies a connection.
    ~Impl() {
        if (subscription) g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
    }
};

SystemSleep::SystemSleep(std::string busAddress, std::function<void(bool)> preparing)
    : impl_(std::make_shared<Impl>()) {
    impl_->preparing = std::move(preparing);
    impl_->connection = bus::connect(busAddress, impl_->error);
    if (!impl_->connection) return;
    // A strong reference here would keep the state, and with it the subscription, alive for good.
    // GLib deletes the box through the last argument when the subscription goes.
    auto* box = new std::weak_ptr<Impl>(impl_);
    impl_->subscription = g_dbus_connection_signal_subscribe(
        impl_->connection.get(), kLogin, kManager, "PrepareForSleep", kLoginPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer data) {
            // The lock fails for a signal delivered after the owner has gone, and otherwise keeps
            // the state alive while the handler runs, even if the handler destroys the owner.
            auto self = static_cast<std::weak_ptr<Impl>*>(data)->lock();
            if (!self || !self->preparing || !g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) return;
            gboolean start = FALSE;
            g_variant_get(params, "(b)", &start);
            // logind sends true before the machine sleeps and false after it wakes.
            self->preparing(start);
        },
        box, [](gpointer data) { delete static_cast<std::weak_ptr<Impl>*>(data); });
}

SystemSleep::~SystemSleep() = default;

void SystemSleep::suspend(Done done) {
    // FALSE asks logind not to prompt the user for authorization. The callback captures only done,
    // so a reply arriving after this object has gone touches none of its state.
    bus::call(impl_->connection.get(), kLogin, kLoginPath, kManager, "Suspend", g_variant_new("(b)", FALSE),
              kSuspendTimeoutMs, [done = std::move(done)](GVariant*, const std::optional<bus::CallError>& e) {
                  if (!done) return;
                  if (e) done(e->message.empty() ? e->name : e->message);
                  else done(std::nullopt);
              });
}

std::string SystemSleep::error() const { return impl_->error; }

}  // namespace orlen
