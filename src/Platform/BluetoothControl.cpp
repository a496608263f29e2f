#include "Platform/BluetoothControl.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <map>

#include "I18n/Graphemes.hpp"
#include "Platform/SystemBus.hpp"

namespace orlen {

namespace {

constexpr const char* kBluez = "org.bluez";
constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kAgentManager = "org.bluez.AgentManager1";
constexpr int kPairTimeoutMs = 60000;
constexpr int kCallTimeoutMs = 25000;

using bus::ErrorPtr;
using bus::GPtr;
using bus::VariantPtr;

// The D-Bus name of an error: BlueZ's own ("org.bluez.Error.Failed"), or the
// bus's for one that never reached it.
std::string errorName(GError* error) {
    if (gchar* remote = g_dbus_error_get_remote_error(error)) {
        std::string name(remote);
        g_free(remote);
        return name;
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return "org.freedesktop.DBus.Error.NoReply";
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) return "org.freedesktop.DBus.Error.Disconnected";
    return "org.freedesktop.DBus.Error.Failed";
}

VariantPtr cached(GDBusProxy* proxy, const char* name) {
    return VariantPtr(proxy ? g_dbus_proxy_get_cached_property(proxy, name) : nullptr);
}

std::string stringProperty(GDBusProxy* proxy, const char* name) {
    auto v = cached(proxy, name);
    if (!v) return {};
    if (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v.get(), G_VARIANT_TYPE_OBJECT_PATH))
        return g_variant_get_string(v.get(), nullptr);
    return {};
}

bool boolProperty(GDBusProxy* proxy, const char* name) {
    auto v = cached(proxy, name);
    return v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v.get());
}

GPtr<GDBusProxy> interfaceOf(GDBusObject* object, const char* name) {
    return GPtr<GDBusProxy>(reinterpret_cast<GDBusProxy*>(g_dbus_object_get_interface(object, name)));
}

constexpr const char* kAgentXml =
    "<node><interface name='org.bluez.Agent1'>"
    "<method name='Release'/>"
    "<method name='RequestPinCode'><arg type='o' direction='in'/><arg type='s' direction='out'/></method>"
    "<method name='DisplayPinCode'><arg type='o' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='RequestPasskey'><arg type='o' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='DisplayPasskey'><arg type='o' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='q' direction='in'/></method>"
    "<method name='RequestConfirmation'><arg type='o' direction='in'/><arg type='u' direction='in'/></method>"
    "<method name='RequestAuthorization'><arg type='o' direction='in'/></method>"
    "<method name='AuthorizeService'><arg type='o' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='Cancel'/>"
    "</interface></node>";

}  // namespace

struct BluetoothControl::Impl : std::enable_shared_from_this<Impl> {
    GPtr<GDBusConnection> connection;
    GPtr<GDBusObjectManager> manager;
    std::string error;
    std::string pairing;  // the one device the agent may authorise
    unsigned agentId = 0;
    bool agentRegistered = false;
    GDBusNodeInfo* agentInfo = nullptr;

    ~Impl() {
        if (connection && agentId) g_dbus_connection_unregister_object(connection.get(), agentId);
        if (agentInfo) g_dbus_node_info_unref(agentInfo);
    }

    bool bluezAnswers() const {
        if (!manager) return false;
        gchar* owner = g_dbus_object_manager_client_get_name_owner(G_DBUS_OBJECT_MANAGER_CLIENT(manager.get()));
        const bool answers = owner != nullptr;
        g_free(owner);
        return answers;
    }

    // The first powered adapter in object-path order, or empty.
    std::string adapterPath() const {
        if (!bluezAnswers()) return {};
        std::vector<std::string> powered;
        GList* objects = g_dbus_object_manager_get_objects(manager.get());
        for (GList* l = objects; l; l = l->next) {
            auto* object = G_DBUS_OBJECT(l->data);
            auto adapter = interfaceOf(object, kAdapter);
            if (adapter && boolProperty(adapter.get(), "Powered")) powered.emplace_back(g_dbus_object_get_object_path(object));
        }
        g_list_free_full(objects, g_object_unref);
        if (powered.empty()) return {};
        return *std::min_element(powered.begin(), powered.end());
    }

    static BluetoothDevice read(GDBusObject* object, GDBusProxy* proxy) {
        BluetoothDevice d;
        d.path = g_dbus_object_get_object_path(object);
        d.address = stringProperty(proxy, "Address");
        const std::string alias = stringProperty(proxy, "Alias");
        d.alias = std::string(unicode::graphemePrefix(alias, kMaxAlias));
        d.modalias = stringProperty(proxy, "Modalias");
        d.paired = boolProperty(proxy, "Paired");
        d.connected = boolProperty(proxy, "Connected");
        d.trusted = boolProperty(proxy, "Trusted");
        // a{qv}; anything else is a device that said nothing usable.
        if (auto data = cached(proxy, "ManufacturerData"); data && g_variant_is_of_type(data.get(), G_VARIANT_TYPE("a{qv}"))) {
            GVariantIter iter;
            g_variant_iter_init(&iter, data.get());
            guint16 company = 0;
            GVariant* value = nullptr;
            while (g_variant_iter_next(&iter, "{qv}", &company, &value)) {
                d.manufacturerCompanies.push_back(company);
                g_variant_unref(value);
            }
        }
        return d;
    }

    std::optional<std::vector<BluetoothDevice>> devices() const {
        const std::string adapter = adapterPath();
        if (adapter.empty()) return std::nullopt;
        std::vector<BluetoothDevice> out;
        GList* objects = g_dbus_object_manager_get_objects(manager.get());
        for (GList* l = objects; l; l = l->next) {
            auto* object = G_DBUS_OBJECT(l->data);
            auto proxy = interfaceOf(object, kDevice);
            if (!proxy || stringProperty(proxy.get(), "Adapter") != adapter) continue;
            out.push_back(read(object, proxy.get()));
        }
        g_list_free_full(objects, g_object_unref);
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
        return out;
    }

    using Reply = std::function<void(GVariant* reply, std::optional<std::string> error)>;

    void call(const std::string& path, const char* iface, const char* method, GVariant* params, int timeoutMs,
              Reply reply) {
        if (!connection) {
            if (params) g_variant_unref(g_variant_ref_sink(params));
            reply(nullptr, std::string("org.freedesktop.DBus.Error.Disconnected"));
            return;
        }
        auto* box = new Reply(std::move(reply));
        g_dbus_connection_call(
            connection.get(), kBluez, path.c_str(), iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
            timeoutMs, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Reply> done(static_cast<Reply*>(data));
                GError* raw = nullptr;
                VariantPtr value(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
                ErrorPtr error(raw);
                if (error) (*done)(nullptr, errorName(error.get()));
                else (*done)(value.get(), std::nullopt);
            },
            box);
    }

    void ensureAgent(std::function<void(std::optional<std::string>)> then) {
        if (agentRegistered) return then(std::nullopt);
        if (!agentId) {
            agentInfo = g_dbus_node_info_new_for_xml(kAgentXml, nullptr);
            static const GDBusInterfaceVTable vtable{&Impl::agentCall, nullptr, nullptr, {}};
            // The agent lives on this connection, so only our own pairing asks it.
            agentId = g_dbus_connection_register_object(connection.get(), kAgentPath, agentInfo->interfaces[0], &vtable,
                                                        this, nullptr, nullptr);
        }
        std::weak_ptr<Impl> weak = weak_from_this();
        call("/org/bluez", kAgentManager, "RegisterAgent", g_variant_new("(os)", kAgentPath, "NoInputNoOutput"),
             kCallTimeoutMs, [weak, then](GVariant*, std::optional<std::string> error) {
                 auto self = weak.lock();
                 if (!self) return;
                 // Registered before (by an earlier pairing of this connection) counts as registered.
                 if (!error || *error == "org.bluez.Error.AlreadyExists") self->agentRegistered = true;
                 then(self->agentRegistered ? std::nullopt : error);
             });
    }

    static void agentCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                          GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const std::string name(method);
        if (name == "Release" || name == "Cancel") {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        const gchar* device = nullptr;
        g_variant_get_child(params, 0, "&o", &device);
        const bool ours = !self->pairing.empty() && device && self->pairing == device;
        if (!ours) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.bluez.Error.Rejected",
                                                       "only the device being paired is authorised");
            return;
        }
        // A remote has no display and no keys: "just works" pairing only.
        if (name == "RequestConfirmation" || name == "RequestAuthorization" || name == "AuthorizeService" ||
            name == "DisplayPinCode" || name == "DisplayPasskey") {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        g_dbus_method_invocation_return_dbus_error(invocation, "org.bluez.Error.Rejected",
                                                   "no code can be entered on this device");
    }
};

BluetoothControl::BluetoothControl(std::string busAddress) : impl_(std::make_shared<Impl>()) {
    // A connection of our own, so the pairing agent answers only our calls.
    impl_->connection = bus::connect(busAddress, impl_->error);
    if (!impl_->connection) return;
    GError* raw = nullptr;
    impl_->manager.reset(g_dbus_object_manager_client_new_sync(
        impl_->connection.get(), G_DBUS_OBJECT_MANAGER_CLIENT_FLAGS_DO_NOT_AUTO_START, kBluez, "/", nullptr, nullptr,
        nullptr, nullptr, &raw));
    ErrorPtr error(raw);
    if (error) impl_->error = error->message;
}

BluetoothControl::~BluetoothControl() {
    if (impl_->connection && impl_->agentRegistered)
        g_dbus_connection_call(impl_->connection.get(), kBluez, "/org/bluez", kAgentManager, "UnregisterAgent",
                               g_variant_new("(o)", kAgentPath), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                               nullptr, nullptr);
}

bool BluetoothControl::canDrive() const { return !impl_->adapterPath().empty(); }

std::optional<std::vector<BluetoothDevice>> BluetoothControl::devices() const { return impl_->devices(); }

std::optional<BluetoothDevice> BluetoothControl::device(const std::string& path) const {
    if (!impl_->manager) return std::nullopt;
    GPtr<GDBusObject> object(g_dbus_object_manager_get_object(impl_->manager.get(), path.c_str()));
    if (!object) return std::nullopt;
    auto proxy = interfaceOf(object.get(), kDevice);
    if (!proxy) return std::nullopt;
    return Impl::read(object.get(), proxy.get());
}

std::string BluetoothControl::connectionError() const { return impl_->error; }

std::string BluetoothControl::pairingPath() const { return impl_->pairing; }

void BluetoothControl::startDiscovery(Done done) {
    const std::string adapter = impl_->adapterPath();
    if (adapter.empty()) return done(std::string("org.bluez.Error.NotReady"));
    GVariantBuilder filter;
    g_variant_builder_init(&filter, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&filter, "{sv}", "Transport", g_variant_new_string("auto"));
    g_variant_builder_add(&filter, "{sv}", "Discoverable", g_variant_new_boolean(TRUE));
    std::weak_ptr<Impl> weak = impl_;
    impl_->call(adapter, kAdapter, "SetDiscoveryFilter", g_variant_new("(a{sv})", &filter), kCallTimeoutMs,
                [weak, adapter, done](GVariant*, std::optional<std::string> error) {
                    auto self = weak.lock();
                    if (!self) return;
                    if (error) return done(error);
                    self->call(adapter, kAdapter, "StartDiscovery", nullptr, kCallTimeoutMs,
                               [done](GVariant*, std::optional<std::string> error) {
                                   // Already discovering is what was asked for.
                                   if (error == "org.bluez.Error.InProgress") error.reset();
                                   done(error);
                               });
                });
}

void BluetoothControl::stopDiscovery() {
    const std::string adapter = impl_->adapterPath();
    if (adapter.empty()) return;
    impl_->call(adapter, kAdapter, "StopDiscovery", nullptr, kCallTimeoutMs, [](GVariant*, std::optional<std::string>) {});
}

void BluetoothControl::pairTrustConnect(const std::string& path, Done done) {
    std::weak_ptr<Impl> weak = impl_;
    impl_->pairing = path;
    auto finish = [weak, done](std::optional<std::string> error) {
        if (auto self = weak.lock()) self->pairing.clear();
        done(error);
    };
    impl_->ensureAgent([weak, path, finish](std::optional<std::string> error) {
        auto self = weak.lock();
        if (!self) return;
        if (error) return finish(error);
        self->call(path, kDevice, "Pair", nullptr, kPairTimeoutMs, [weak, path, finish](GVariant*, std::optional<std::string> error) {
            auto self = weak.lock();
            if (!self) return;
            if (error && *error != "org.bluez.Error.AlreadyExists") return finish(error);
            self->call(path, "org.freedesktop.DBus.Properties", "Set",
                       g_variant_new("(ssv)", kDevice, "Trusted", g_variant_new_boolean(TRUE)), kCallTimeoutMs,
                       [weak, path, finish](GVariant*, std::optional<std::string> error) {
                           auto self = weak.lock();
                           if (!self) return;
                           if (error) return finish(error);
                           self->call(path, kDevice, "Connect", nullptr, kPairTimeoutMs,
                                      [finish](GVariant*, std::optional<std::string> error) { finish(error); });
                       });
        });
    });
}

void BluetoothControl::remove(const std::string& path, Done done) {
    const std::string adapter = impl_->adapterPath();
    if (adapter.empty()) return done(std::string("org.bluez.Error.NotReady"));
    impl_->call(adapter, kAdapter, "RemoveDevice", g_variant_new("(o)", path.c_str()), kCallTimeoutMs,
                [done](GVariant*, std::optional<std::string> error) { done(error); });
}

}  // namespace orlen
