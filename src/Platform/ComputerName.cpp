/*
 * Asks the hostname1 service for the pretty name over a bus connection, either the system bus or
 * one opened for a given address, and falls back to gethostname whenever that yields an empty
 * string.
 */
#include "Platform/ComputerName.hpp"

#include <gio/gio.h>
#include <unistd.h>

namespace orlen {

namespace {

// hostname1's pretty name on `bus`; empty when it has none. Releases `bus`.
std::string prettyHostname(GDBusConnection* bus) {
    std::string name;
    if (!bus) return name;
    // The 500 ms timeout bounds the wait; a timeout, an error or a reply not of type (v) gives
    // null and leaves the name empty.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.hostname1", "/org/freedesktop/hostname1", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.hostname1", "PrettyHostname"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 500, nullptr, nullptr);
    if (reply) {
        GVariant* inner = nullptr;
        g_variant_get(reply, "(v)", &inner);
        // The string belongs to `inner`, so it is copied before the unref.
        if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING)) name = g_variant_get_string(inner, nullptr);
        if (inner) g_variant_unref(inner);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return name;
}

}  // namespace

std::string computerName() {
    std::string name = prettyHostname(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr));
    return name.empty() ? hostName() : name;
}

std::string computerName(const std::string& busAddress) {
    std::string name = prettyHostname(g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    return name.empty() ? hostName() : name;
}

std::string hostName() {
    // Zero-filled and read one byte short, so the name stays terminated even when cut at 255
    // bytes.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    return host;
}

}  // namespace orlen
