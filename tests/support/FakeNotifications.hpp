#pragma once
// A second client of the test's session bus, which can own a desktop
// service's name, and a desktop notification service of the test's own on
// it: it records what is shown and withdrawn, and can press an action.
#include <string>
#include <vector>

#include <gio/gio.h>

#include "Platform/GObjectOwner.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::test {

// A second client of the test bus that can own a service's name (a screenshot tool's, the notifications').
struct ToolClient {
    ToolClient() {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        connection.reset(g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
        g_free(address);
    }
    void call(const char* method, const char* name) {
        GVariant* reply = g_dbus_connection_call_sync(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", method,
                                                      std::string(method) == "RequestName"
                                                          ? g_variant_new("(su)", name, 4u)
                                                          : g_variant_new("(s)", name),
                                                      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }
    GObjectOwner<GDBusConnection> connection;
};

// A desktop notification service of the test's own on the test bus: it
// records what is shown and withdrawn, and can press an action.
struct FakeNotifications {
    FakeNotifications() {
        static const char* xml =
            "<node><interface name='org.freedesktop.Notifications'>"
            "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
            "<arg type='u' direction='out'/></method>"
            "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
            "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
            "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
            "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
            "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
            "</interface></node>";
        info = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable{
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
                auto* self = static_cast<FakeNotifications*>(data);
                const std::string name = method;
                if (name == "Notify") {
                    const gchar *summary = nullptr, *body = nullptr;
                    GVariant* actions = nullptr;
                    g_variant_get(parameters, "(&su&s&s&s@asa{sv}i)", nullptr, nullptr, nullptr, &summary, &body,
                                  &actions, nullptr, nullptr);
                    self->summary = summary;
                    gsize n = 0;
                    const gchar** list = g_variant_get_strv(actions, &n);
                    self->actions.assign(list, list + n);
                    g_free(list);
                    g_variant_unref(actions);
                    ++self->shown;
                    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
                } else if (name == "CloseNotification") {
                    ++self->closed;
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                } else if (name == "GetCapabilities") {
                    const gchar* caps[] = {"actions", "body", nullptr};
                    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
                } else {
                    g_dbus_method_invocation_return_value(invocation,
                                                          g_variant_new("(ssss)", "fake", "orlen", "1", "1.2"));
                }
            },
            nullptr, nullptr, {}};
        registration = g_dbus_connection_register_object(client.connection.get(), "/org/freedesktop/Notifications",
                                                         info->interfaces[0], &vtable, this, nullptr, nullptr);
        client.call("RequestName", "org.freedesktop.Notifications");
    }
    ~FakeNotifications() {
        client.call("ReleaseName", "org.freedesktop.Notifications");
        g_dbus_connection_unregister_object(client.connection.get(), registration);
        g_dbus_node_info_unref(info);
    }
    // Waits until what the service has answered `from` has arrived there: a
    // later answer of the same service comes after it.
    bool settle(GDBusConnection* from) {
        bool answered = false;
        g_dbus_connection_call(
            from, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
            "GetCapabilities", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; }, &answered);
        return test::waitFor([&] { return answered; });
    }
    // The user presses the action called `key` of the notification shown.
    void press(const std::string& key) {
        g_dbus_connection_emit_signal(client.connection.get(), nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "ActionInvoked",
                                      g_variant_new("(us)", 7u, key.c_str()), nullptr);
    }

    ToolClient client;
    GDBusNodeInfo* info = nullptr;
    guint registration = 0;
    int shown = 0, closed = 0;
    std::string summary;
    std::vector<std::string> actions;
};

}  // namespace orlen::test
