/*
 * Ties one D-Bus subscription to the lifetime of an object and passes each matching signal on to
 * the callback given at construction.
 */
#include "UpdaterService/UpdateCheckSignal.hpp"

namespace qx {

UpdateCheckSignal::UpdateCheckSignal(GDBusConnection* bus, const std::string& appKey, std::function<void()> heard)
    : bus_(bus), heard_(std::move(heard)) {
    if (!bus_) return;
    g_object_ref(bus_);
    // arg0 matching: only the signal naming this app key reaches us.
    id_ = g_dbus_connection_signal_subscribe(bus_, nullptr, kInterface, kMember, kPath, appKey.c_str(),
                                             G_DBUS_SIGNAL_FLAGS_NONE, &UpdateCheckSignal::onSignal, this, nullptr);
}

UpdateCheckSignal::~UpdateCheckSignal() {
    if (!bus_) return;
    // Unsubscribing comes before the reference is dropped: the subscription holds a raw `this`,
    // and the call still needs the connection.
    if (id_) g_dbus_connection_signal_unsubscribe(bus_, id_);
    g_object_unref(bus_);
}

void UpdateCheckSignal::onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                 gpointer self) {
    auto* signal = static_cast<UpdateCheckSignal*>(self);
    if (signal->heard_) signal->heard_();
}

}  // namespace qx
