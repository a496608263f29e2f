#pragma once
// A session manager of the test's own on the session bus, which must be the
// program's own (WmDisplay::withOwnSessionBus): it answers Inhibit and
// Uninhibit and records each call (method, reason, flags, cookie).
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include "Platform/MainQueue.hpp"
#include "support/Waits.hpp"

namespace orlen::test {

// org.gnome.SessionManager on a connection and thread of its own, so the
// toolkit's synchronous calls from the main thread are answered.
class SessionManager {
public:
    struct Call {
        std::string method;
        std::string reason;
        unsigned flags = 0;
        unsigned cookie = 0;
    };

    // False without a session bus or when another owns the name.
    bool start() {
        const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address) return false;
        thread_ = std::thread([this, addr = std::string(address)] { run(addr); });
        return MainQueue::runUntil([&] { return ready_.load() || failed_.load(); }, test::waitCeiling) && ready_;
    }
    ~SessionManager() {
        // A source rather than a direct quit: the thread may not be inside
        // its loop yet, and a quit before the run would be lost.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(quit, +[](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, loop_, nullptr);
        g_source_attach(quit, context_);
        g_source_unref(quit);
        if (thread_.joinable()) thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    std::vector<Call> calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }

private:
    void run(const std::string& address) {
        g_main_context_push_thread_default(context_);
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!connection) {
            g_main_context_pop_thread_default(context_);
            failed_ = true;
            return;
        }
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.gnome.SessionManager'>"
            "<method name='Inhibit'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='u' direction='out'/></method>"
            "<method name='Uninhibit'><arg type='u' direction='in'/></method>"
            "<method name='IsInhibited'><arg type='u' direction='in'/><arg type='b' direction='out'/></method>"
            "</interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer self) {
                static_cast<SessionManager*>(self)->handle(method, parameters, invocation);
            },
            nullptr, nullptr, {}};
        guint registration = g_dbus_connection_register_object(connection, "/org/gnome/SessionManager",
                                                               info->interfaces[0], &vtable, this, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.gnome.SessionManager", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        // Ready only as the name's owner: a session manager already on the
        // bus would otherwise take every call the test counts.
        guint32 result = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
        }
        if (result == 1) {
            ready_ = true;
            g_main_loop_run(loop_);
        } else {
            failed_ = true;
        }
        g_dbus_connection_unregister_object(connection, registration);
        // Closed here, not whenever the last reference goes: the name is free
        // for the next test's stand-in once this one has ended.
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        g_object_unref(connection);
        g_main_context_pop_thread_default(context_);
    }

    void handle(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        std::lock_guard guard(lock_);
        if (method == "Inhibit") {
            const gchar *app = nullptr, *reason = nullptr;
            guint32 xid = 0, flags = 0;
            g_variant_get(parameters, "(&su&su)", &app, &xid, &reason, &flags);
            unsigned cookie = ++nextCookie_;
            calls_.push_back({method, reason, flags, cookie});
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
        } else if (method == "Uninhibit") {
            guint32 cookie = 0;
            g_variant_get(parameters, "(u)", &cookie);
            calls_.push_back({method, "", 0, cookie});
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        }
    }

    std::thread thread_;
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
    std::atomic<bool> ready_{false}, failed_{false};
    std::mutex lock_;
    std::vector<Call> calls_;
    unsigned nextCookie_ = 40;
};

}  // namespace orlen::test
