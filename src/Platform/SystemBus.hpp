#pragma once
// The small shared part of this layer's D-Bus clients (GDBus): owning handles
// for GLib objects, variants and errors, a connection of the client's own to
// the system bus or to a given bus address, and an asynchronous call whose
// reply comes back on the thread-default main context of the caller.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlen::bus {

struct Unref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref>;

struct VariantUnref {
    void operator()(GVariant* v) const {
        if (v) g_variant_unref(v);
    }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct ErrorFree {
    void operator()(GError* e) const {
        if (e) g_error_free(e);
    }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// A connection of our own to `address`, or to the system bus when it is
// empty; nothing, with `error` set, when it cannot be made.
GPtr<GDBusConnection> connect(const std::string& address, std::string& error);

struct CallError {
    std::string name;     // "org.freedesktop.login1.OperationInProgress", or the bus's own
    std::string message;  // the service's text, without the error name
};
using Reply = std::function<void(GVariant* reply, const std::optional<CallError>& error)>;

// Calls without starting the service; the reply runs on the caller's main
// context, also when the connection is missing (as a disconnection).
void call(GDBusConnection* connection, const char* service, const std::string& path, const char* interface,
          const char* method, GVariant* params, int timeoutMs, Reply reply);

// A property value of an a{sv} dictionary, or nothing.
VariantPtr lookup(GVariant* dictionary, const char* name);

}  // namespace orlen::bus
