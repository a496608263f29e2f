/*
 * Decides whether the session's keyring may be touched, and drives a password-protected collection
 * on it and a bus name that stays silent. Nothing in PasswordCollection checks whose session it is
 * talking to, so keyringUnusable has to come back empty before one is made. Creating and unlocking
 * go through busCall with a secret encoded by libsecret, while locking, deleting and reading the
 * lock state go through libsecret's own proxies; the object path kept at creation ties the two
 * together. SilentBusName works apart from these, on a connection of its own.
 */
#include "support/Keyring.hpp"

#include <cstdlib>

#include <unistd.h>

#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

namespace orlen::test {

namespace {
// Owns the GError a GLib call may leave behind, so early returns need no cleanup. A GError must be
// null when its address is passed in, hence the initial value.
struct ErrorSlot {
    GError* error = nullptr;
    ~ErrorSlot() {
        if (error) g_error_free(error);
    }
    std::string message() const { return error ? error->message : ""; }
};
struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using Ref = std::unique_ptr<T, Unref>;
}  // namespace

// The caller owns the reply and must unref it. `error` is written only on failure, so text from an
// earlier call stays in it after a success.
GVariant* busCall(const char* destination, const char* path, const char* interface, const char* method,
                  GVariant* parameters, std::string& error) {
    Ref<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) {
        error = "no session bus";
        // With no call to consume the parameters they are released here: sinking turns a floating
        // reference into a real one, which the unref then drops.
        if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    ErrorSlot e;
    // Without auto-start, asking for an absent service fails instead of launching it. The wait is
    // limited to 10000 ms.
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), destination, path, interface, method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &e.error);
    if (!reply) error = e.message();
    return reply;
}

// Why this process must leave the session's keyring alone, or empty when it
// may use it: only the suite's private session bus (which offers no activatable
// services) with its throwaway keyring will do, never a user's own session.
std::string keyringUnusable() {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return "no session bus (scripts/test runs the suite on a private one)";
    std::string error;
    GVariant* names = busCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "ListActivatableNames", nullptr, error);
    if (!names) return "the session bus does not answer: " + error;
    GVariantIter* iter = nullptr;
    const char* name = nullptr;
    // The bus lists its own name among the activatable ones, so that entry alone still counts as
    // private. One more, say org.freedesktop.secrets, turns this false.
    bool privateBus = true;
    g_variant_get(names, "(as)", &iter);
    while (g_variant_iter_loop(iter, "&s", &name))
        if (std::string(name) != "org.freedesktop.DBus") privateBus = false;
    g_variant_iter_free(iter);
    g_variant_unref(names);
    if (!privateBus) return "this is a user's session bus, not the suite's private one: its keyring is left alone";
    // Asked only once the bus has passed as private. A failed call leaves `has` FALSE and is
    // reported like a missing service.
    GVariant* owned = busCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                              g_variant_new("(s)", "org.freedesktop.secrets"), error);
    gboolean has = FALSE;
    if (owned) {
        g_variant_get(owned, "(b)", &has);
        g_variant_unref(owned);
    }
    if (!has) return "no Secret Service on the session bus (scripts/test-session starts gnome-keyring-daemon)";
    return {};
}


SilentBusName::SilentBusName() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) return;
    ErrorSlot e;
    // A separate connection rather than the shared one of g_bus_get_sync, so the filter below
    // drops no calls meant for other code in this process. The message bus flag makes GDBus
    // register with the daemon, which is needed before a name can be requested.
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e.error);
    if (!connection_) return;
    // Every incoming method call is dropped here, before GDBus could answer
    // it with an error.
    filter_ = g_dbus_connection_add_filter(
        connection_,
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) -> GDBusMessage* {
            // The filter owns the message it is handed: it must either pass it on or unref it and
            // return null. Replies pass through, or the RequestName call below would never see its
            // answer.
            if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
                g_object_unref(message);
                return nullptr;
            }
            return message;
        },
        nullptr, nullptr);
    // The process id keeps test programs running side by side apart: process 4242 asks for
    // org.orlen.test.Silent4242. A second object in the same process asks for the same name and is
    // refused while the first holds it.
    name_ = "org.orlen.test.Silent" + std::to_string(::getpid());
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", name_.c_str(), 4u /* do not queue */),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
                                                  &e.error);
    if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        // 1 is the bus's answer for primary owner. Any other answer, or a failed call, leaves
        // owned_ false although name_ is already set.
        owned_ = result == 1;
        g_variant_unref(reply);
    }
}

// Closing the connection makes the bus release the name. The filter goes first, while the
// connection is still open.
SilentBusName::~SilentBusName() {
    if (!connection_) return;
    if (filter_) g_dbus_connection_remove_filter(connection_, filter_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

namespace {

constexpr const char* kCollectionPassword = "orlen-test-collection";
constexpr const char* kInternal = "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";

// Opens a session along with the service, because secrets can only be encoded for transfer within
// one.
Ref<SecretService> sessionService(ErrorSlot& e) {
    return Ref<SecretService>(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &e.error));
}

}  // namespace

// Encodes the fixed password for the current session, or returns null when the service cannot be
// reached. The -1 lets libsecret measure the null-terminated text.
GVariant* PasswordCollection::password() {
    ErrorSlot e;
    auto service = sessionService(e);
    if (!service) return nullptr;
    SecretValue* value = secret_value_new(kCollectionPassword, -1, "text/plain");
    GVariant* encoded = secret_service_encode_dbus_secret(service.get(), value);
    secret_value_unref(value);
    return encoded;
}

// Failure does not throw: path_ stays empty and error_ holds the reason, so callers check path()
// before using the collection.
PasswordCollection::PasswordCollection(const std::string& label) {
    GVariant* secret = password();
    if (!secret) {
        error_ = "no Secret Service";
        return;
    }
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                          g_variant_new_string(label.c_str()));
    GVariant* made = busCall("org.freedesktop.secrets", "/org/freedesktop/secrets", kInternal,
                             "CreateWithMasterPassword",
                             g_variant_new("(@a{sv}@(oayays))", g_variant_builder_end(&properties), secret), error_);
    if (!made) return;
    const char* madePath = nullptr;
    // `&o` borrows the string from the reply, so it is copied into path_ before the reply is
    // released.
    g_variant_get(made, "(&o)", &madePath);
    path_ = madePath;
    g_variant_unref(made);
}

// An empty path_ means nothing was created and so nothing is deleted. Errors during deletion are
// dropped.
PasswordCollection::~PasswordCollection() {
    if (path_.empty()) return;
    ErrorSlot e;
    auto service = sessionService(e);
    if (!service) return;
    Ref<SecretCollection> c(
        secret_collection_new_for_dbus_path_sync(service.get(), path_.c_str(), SECRET_COLLECTION_NONE, nullptr, &e.error));
    if (c) secret_collection_delete_sync(c.get(), nullptr, &e.error);
}

bool PasswordCollection::lock() {
    ErrorSlot e;
    auto service = sessionService(e);
    if (!service) return false;
    Ref<SecretCollection> c(
        secret_collection_new_for_dbus_path_sync(service.get(), path_.c_str(), SECRET_COLLECTION_NONE, nullptr, &e.error));
    if (!c) return false;
    // The list only borrows the collection: g_list_free releases the list cells, and `c` keeps the
    // reference.
    GList* objects = g_list_append(nullptr, c.get());
    gint locked = secret_service_lock_sync(service.get(), objects, nullptr, nullptr, &e.error);
    g_list_free(objects);
    // The call returns how many objects it locked; with one in the list, 1 is the only success.
    return locked == 1;
}

bool PasswordCollection::unlock() {
    GVariant* secret = password();
    if (!secret) return false;
    std::string error;
    // The reply carries nothing that is read here; its arrival alone means success.
    GVariant* done = busCall("org.freedesktop.secrets", "/org/freedesktop/secrets", kInternal,
                             "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", path_.c_str(), secret), error);
    if (!done) return false;
    g_variant_unref(done);
    return true;
}

bool PasswordCollection::locked() {
    ErrorSlot e;
    auto service = sessionService(e);
    if (!service) return false;
    // A new proxy is made for each question, so the state is loaded from the service rather than
    // remembered. False also covers a service or collection that could not be reached.
    Ref<SecretCollection> c(
        secret_collection_new_for_dbus_path_sync(service.get(), path_.c_str(), SECRET_COLLECTION_NONE, nullptr, &e.error));
    return c && secret_collection_get_locked(c.get());
}

}  // namespace orlen::test
