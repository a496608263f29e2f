/*
 * Opens private bus connections and turns GLib's asynchronous calls into one-shot C++ callbacks. A
 * reply gets either a value or an error, and the error carries a D-Bus name even for failures
 * without one of their own.
 */
#include "Platform/SystemBus.hpp"

namespace orlen::bus {

GPtr<GDBusConnection> connect(const std::string& given, std::string& error) {
    GError* raw = nullptr;
    std::string address = given;
    if (address.empty()) {
        if (gchar* system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw)) {
            address = system;
            g_free(system);
        }
    }
    GPtr<GDBusConnection> connection;
    if (!address.empty())
        connection.reset(g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &raw));
    // Either GLib call above may have filled raw, but not both: when the address lookup fails, the
    // address stays empty and no connection is tried.
    ErrorPtr failure(raw);
    if (failure) error = failure->message;
    else if (!connection) error = "no system bus";
    // Losing the bus must not end the process.
    if (connection) g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    return connection;
}

void call(GDBusConnection* connection, const char* service, const std::string& path, const char* interface,
          const char* method, GVariant* params, int timeoutMs, Reply reply) {
    if (!connection) {
        // Variants are usually passed in floating, for the call to consume. Sinking and releasing
        // frees one here, where no call takes it over.
        if (params) g_variant_unref(g_variant_ref_sink(params));
        // On this path the reply runs before call returns, so a caller must be ready for it by
        // then.
        reply(nullptr, CallError{"org.freedesktop.DBus.Error.Disconnected", "not connected to the system bus"});
        return;
    }
    // The box outlives this function; the completion callback takes it back and deletes it after
    // the reply has run.
    auto* box = new Reply(std::move(reply));
    g_dbus_connection_call(
        connection, service, path.c_str(), interface, method, params, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        timeoutMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Reply> done(static_cast<Reply*>(data));
            GError* raw = nullptr;
            // The value is released when the callback ends, so a reply that wants to keep it must
            // take its own reference.
            VariantPtr value(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
            ErrorPtr error(raw);
            if (!error) return (*done)(value.get(), std::nullopt);
            CallError failure;
            // The name has to be read before the strip below, which removes the
            // "GDBus.Error:name:" prefix from the message.
            if (gchar* remote = g_dbus_error_get_remote_error(error.get())) {
                failure.name = remote;
                g_free(remote);
            } else {
                failure.name = "org.freedesktop.DBus.Error.Failed";
            }
            g_dbus_error_strip_remote_error(error.get());
            failure.message = error->message;
            (*done)(nullptr, failure);
        },
        box);
}

VariantPtr lookup(GVariant* dictionary, const char* name) {
    if (!dictionary || !g_variant_is_of_type(dictionary, G_VARIANT_TYPE_VARDICT)) return nullptr;
    // The caller owns the result, already unwrapped from its variant; a missing key gives null.
    return VariantPtr(g_variant_lookup_value(dictionary, name, nullptr));
}

}  // namespace orlen::bus
