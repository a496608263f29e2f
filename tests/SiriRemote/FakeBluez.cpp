/*
 * Plays the part of BlueZ on the tests' session bus, from a thread with its own main context.
 * Tests edit a table of objects, and each edit is announced with the signal a client would expect.
 * Incoming calls go through dispatch, which logs the call, applies a planned failure if there is
 * one, and otherwise changes the same table. The test thread and the fake's thread both use the
 * table, the log, the agent and the planned failures, so mutex_ guards them and is released before
 * calling a method that takes it again. Work tied to the fake's context is passed through inFake.
 */
#include "SiriRemote/FakeBluez.hpp"

#include <future>
#include <memory>
#include <stdexcept>

namespace orlen::test {

namespace {

// The constructor picks interfaces from this text by position, 0 for ObjectManager and 3 for
// AgentManager1, so their order matters. Trusted is the one declared property, so GDBus passes
// reads and writes of that one alone to onGet and onSet. Clients learn the others from
// GetManagedObjects and the signals.
const char* kXml =
    "<node>"
    "<interface name='org.freedesktop.DBus.ObjectManager'>"
    "<method name='GetManagedObjects'><arg type='a{oa{sa{sv}}}' direction='out'/></method></interface>"
    "<interface name='org.bluez.Adapter1'>"
    "<method name='SetDiscoveryFilter'><arg type='a{sv}' direction='in'/></method>"
    "<method name='StartDiscovery'/><method name='StopDiscovery'/>"
    "<method name='RemoveDevice'><arg type='o' direction='in'/></method></interface>"
    "<interface name='org.bluez.Device1'>"
    "<method name='Pair'/><method name='Connect'/><method name='Disconnect'/>"
    "<property name='Trusted' type='b' access='readwrite'/></interface>"
    "<interface name='org.bluez.AgentManager1'>"
    "<method name='RegisterAgent'><arg type='o' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='UnregisterAgent'><arg type='o' direction='in'/></method>"
    "<method name='RequestDefaultAgent'><arg type='o' direction='in'/></method></interface>"
    "</node>";

// For the two fixed objects, whose interfaces declare no properties and so need no getter or
// setter.
const GDBusInterfaceVTable* vtable() {
    static const GDBusInterfaceVTable v{
        [](GDBusConnection* c, const gchar* s, const gchar* p, const gchar* i, const gchar* m, GVariant* a,
           GDBusMethodInvocation* inv, gpointer self) { FakeBluez::dispatch(c, s, p, i, m, a, inv, self); },
        nullptr, nullptr, {}};
    return &v;
}

}  // namespace

std::string FakeBluez::busAddress() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) throw std::runtime_error("tests need the private session bus (dbus-run-session)");
    return address;
}

// Starts the thread and returns once the bus name has been requested, so a test can use the
// service straight away. Throws when the name could not be had, which keeps a test from talking to
// some other BlueZ.
FakeBluez::FakeBluez() {
    info_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<void> ready;
    thread_ = std::thread([this, &ready] {
        // GDBus delivers calls and replies in the context that is the thread's default at the time
        // of registering or calling. This must therefore come before the connection is made and
        // the objects are registered.
        g_main_context_push_thread_default(context_);
        connection_ = g_dbus_connection_new_for_address_sync(
            busAddress().c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        // Without this, GLib would end the whole test process when the bus connection closes.
        g_dbus_connection_set_exit_on_close(connection_, FALSE);
        rootId_ = g_dbus_connection_register_object(connection_, "/", info_->interfaces[0], vtable(), this, nullptr, nullptr);
        agentManagerId_ =
            g_dbus_connection_register_object(connection_, "/org/bluez", info_->interfaces[3], vtable(), this, nullptr, nullptr);
        GVariant* r = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.bluez", 4u),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        // Stays 0 when the request itself failed, so a missing reply is treated like a name that
        // was not granted.
        guint32 reply = 0;
        if (r) {
            g_variant_get(r, "(u)", &reply);
            g_variant_unref(r);
        }
        owned_ = reply == 1;  // the primary owner
        ready.set_value();
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    // owned_ is written by the thread before it fulfils the promise, so it can be read here
    // without a lock.
    ready.get_future().wait();
    if (!owned_) {
        g_main_loop_quit(loop_);
        thread_.join();
        throw std::runtime_error("another org.bluez owns the test bus");
    }
}

// Unregisters and closes on the fake's thread while its loop still runs, then stops and joins the
// thread. The stored values are released after that, when no handler can be reading them.
FakeBluez::~FakeBluez() {
    inFake([this] {
        for (auto& [path, object] : objects_) g_dbus_connection_unregister_object(connection_, object.id);
        g_dbus_connection_unregister_object(connection_, rootId_);
        g_dbus_connection_unregister_object(connection_, agentManagerId_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    });
    g_main_loop_quit(loop_);
    thread_.join();
    g_object_unref(connection_);
    for (auto& [path, object] : objects_)
        for (auto& [name, value] : object.props) g_variant_unref(value);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    g_dbus_node_info_unref(info_);
}

// Runs fn on the fake's thread and returns when it is done. Called from another thread, the job is
// queued on the loop. Called from the fake's own thread, as when dispatch removes a device, GLib
// runs it at once, so the wait below does not block the loop on itself. The caller must not hold
// mutex_ if fn takes it.
void FakeBluez::inFake(std::function<void()> fn) {
    struct Job {
        // The job lives on the caller's stack. That works because the caller waits until it has
        // run.
        std::function<void()> fn;
        std::promise<void> done;
    } job{std::move(fn), {}};
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
            auto* j = static_cast<Job*>(data);
            j->fn();
            j->done.set_value();
            return G_SOURCE_REMOVE;
        },
        &job);
    job.done.get_future().wait();
}

// Builds the GetManagedObjects reply, from object path to interface to properties. The caller must
// hold mutex_. The result is floating, so the tuple it is put into takes ownership.
GVariant* FakeBluez::objectsLocked() const {
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a{oa{sa{sv}}}"));
    for (const auto& [path, object] : objects_) {
        GVariantBuilder props;
        g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
        for (const auto& [name, value] : object.props) g_variant_builder_add(&props, "{sv}", name.c_str(), value);
        GVariantBuilder ifaces;
        g_variant_builder_init(&ifaces, G_VARIANT_TYPE("a{sa{sv}}"));
        g_variant_builder_add(&ifaces, "{sa{sv}}", object.iface.c_str(), &props);
        g_variant_builder_add(&all, "{oa{sa{sv}}}", path.c_str(), &ifaces);
    }
    return g_variant_builder_end(&all);
}

// Must run through inFake, since the context current at registration is the one that will receive
// the calls. The object's entry is filled in beforehand, and the id is kept there for
// unregistering later. It takes mutex_ itself, so the caller must not hold it.
void FakeBluez::registerObject(const std::string& path, const std::string& iface) {
    GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(info_, iface.c_str());
    static const GDBusInterfaceVTable withProps{
        [](GDBusConnection* c, const gchar* s, const gchar* p, const gchar* i, const gchar* m, GVariant* a,
           GDBusMethodInvocation* inv, gpointer self) { FakeBluez::dispatch(c, s, p, i, m, a, inv, self); },
        &FakeBluez::onGet, &FakeBluez::onSet, {}};
    unsigned id = g_dbus_connection_register_object(connection_, path.c_str(), info, &withProps, this, nullptr, nullptr);
    std::lock_guard lock(mutex_);
    objects_[path].id = id;
}

void FakeBluez::emitAdded(const std::string& path) {
    GVariant* props;
    std::string iface;
    {
        // The properties are copied into a variant under the lock, and the signal is sent after it
        // is released.
        std::lock_guard lock(mutex_);
        const Object& object = objects_.at(path);
        iface = object.iface;
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
        for (const auto& [name, value] : object.props) g_variant_builder_add(&b, "{sv}", name.c_str(), value);
        props = g_variant_builder_end(&b);
    }
    GVariantBuilder ifaces;
    g_variant_builder_init(&ifaces, G_VARIANT_TYPE("a{sa{sv}}"));
    // The @ in the format takes a finished variant, where the plain form in objectsLocked takes a
    // builder.
    g_variant_builder_add(&ifaces, "{s@a{sv}}", iface.c_str(), props);
    g_dbus_connection_emit_signal(connection_, nullptr, "/", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded",
                                  g_variant_new("(oa{sa{sv}})", path.c_str(), &ifaces), nullptr);
}

void FakeBluez::addAdapter(const std::string& path, bool powered) {
    {
        std::lock_guard lock(mutex_);
        Object& o = objects_[path];
        o.iface = "org.bluez.Adapter1";
        // Stored values are sunk so that the table owns a reference. A floating value would be
        // taken over by the first message built from it.
        o.props["Powered"] = g_variant_ref_sink(g_variant_new_boolean(powered));
        o.props["Address"] = g_variant_ref_sink(g_variant_new_string("00:1A:7D:DA:71:13"));
    }
    // Registers before announcing, so a client that reacts to the signal at once finds an object
    // that answers.
    inFake([&] {
        registerObject(path, "org.bluez.Adapter1");
        emitAdded(path);
    });
}

// Takes over the floating values in properties. Paired, Connected and Trusted start as false and
// Adapter is filled in, then the given properties replace them. For example, passing Paired as
// true releases the default false and keeps the new value.
void FakeBluez::addDevice(const std::string& path, const std::string& adapter, std::map<std::string, GVariant*> properties) {
    {
        std::lock_guard lock(mutex_);
        Object& o = objects_[path];
        o.iface = "org.bluez.Device1";
        for (const char* b : {"Paired", "Connected", "Trusted"}) o.props[b] = g_variant_ref_sink(g_variant_new_boolean(FALSE));
        o.props["Adapter"] = g_variant_ref_sink(g_variant_new_object_path(adapter.c_str()));
        for (auto& [name, value] : properties) {
            if (auto it = o.props.find(name); it != o.props.end()) g_variant_unref(it->second);
            o.props[name] = g_variant_ref_sink(value);
        }
    }
    inFake([&] {
        registerObject(path, "org.bluez.Device1");
        emitAdded(path);
    });
}

// An unknown path does nothing and sends no signal. Otherwise the entry is taken out of the table
// under the lock, and unregistering, releasing the values and announcing the removal follow
// without it.
void FakeBluez::removeDevice(const std::string& path) {
    inFake([&] {
        Object object;
        {
            std::lock_guard lock(mutex_);
            auto it = objects_.find(path);
            if (it == objects_.end()) return;
            object = it->second;
            objects_.erase(it);
        }
        g_dbus_connection_unregister_object(connection_, object.id);
        for (auto& [name, value] : object.props) g_variant_unref(value);
        const gchar* ifaces[] = {object.iface.c_str(), nullptr};
        g_dbus_connection_emit_signal(connection_, nullptr, "/", "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved",
                                      g_variant_new("(o^as)", path.c_str(), ifaces), nullptr);
    });
}

void FakeBluez::setProperty(const std::string& path, const std::string& name, GVariant* value) {
    // This function holds its own reference while the table takes a second one. If another thread
    // replaces the property before the signal is built, the value is still alive. A value that is
    // not floating, such as one passed on by onSet, simply gains a reference here.
    g_variant_ref_sink(value);
    std::string iface;
    {
        std::lock_guard lock(mutex_);
        Object& o = objects_.at(path);
        iface = o.iface;
        if (auto it = o.props.find(name); it != o.props.end()) g_variant_unref(it->second);
        o.props[name] = g_variant_ref(value);
    }
    // Sent after the lock is released. The path must already be in the table, as at() throws for
    // one that is not.
    changed(path, iface, name, value);
    g_variant_unref(value);
}

void FakeBluez::changed(const std::string& path, const std::string& iface, const std::string& name, GVariant* value) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", name.c_str(), value);
    g_dbus_connection_emit_signal(connection_, nullptr, path.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                  g_variant_new("(sa{sv}@as)", iface.c_str(), &b, g_variant_new_strv(nullptr, 0)), nullptr);
}

void FakeBluez::failWith(const std::string& method, const std::string& path, const std::string& errorName) {
    std::lock_guard lock(mutex_);
    // Filed as method, space, path, the same form dispatch looks up. An empty method leaves a key
    // of space and path, which refuses every call on that path. The entry stays for the life of
    // the fake, so later calls fail as well.
    failures_[method + " " + path] = errorName;
}

std::vector<std::string> FakeBluez::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool FakeBluez::called(const std::string& line) const {
    std::lock_guard lock(mutex_);
    for (const auto& c : calls_)
        if (c == line) return true;
    return false;
}

bool FakeBluez::hasDevice(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return objects_.contains(path);
}

// Empty when the object or the property is missing or the value is not a boolean, so a test can
// tell absent from false.
std::optional<bool> FakeBluez::boolProperty(const std::string& path, const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto o = objects_.find(path);
    if (o == objects_.end()) return std::nullopt;
    auto p = o->second.props.find(name);
    if (p == o->second.props.end() || !g_variant_is_of_type(p->second, G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
    return g_variant_get_boolean(p->second);
}

std::vector<std::string> FakeBluez::agent() const {
    std::lock_guard lock(mutex_);
    return agent_;
}

// Calls the registered agent as BlueZ would and returns without waiting for its reply. The earlier
// answer is cleared first, so agentAnswer() stays empty until the new reply arrives. It then holds
// an empty string for acceptance, or the error name for a refusal.
void FakeBluez::askAgent(const std::string& method, const std::string& device) {
    std::vector<std::string> agent = this->agent();
    {
        std::lock_guard lock(mutex_);
        agentAnswer_.reset();
    }
    // The agent is stored as path, capability and sender, so any size other than 3 means that none
    // has registered.
    if (agent.size() != 3) throw std::runtime_error("no agent registered");
    // RequestConfirmation also takes a passkey, while the other methods are sent the device alone.
    GVariant* params = method == "RequestConfirmation" ? g_variant_new("(ou)", device.c_str(), 123456u)
                                                       : g_variant_new("(o)", device.c_str());
    // Called on the fake's thread so that the reply is delivered to its running loop, whatever the
    // calling thread is doing.
    inFake([&] {
        g_dbus_connection_call(
            connection_, agent[2].c_str(), agent[0].c_str(), "org.bluez.Agent1", method.c_str(), params, nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer self) {
                GError* error = nullptr;
                GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                std::string answer;
                if (r) g_variant_unref(r);
                if (error) {
                    gchar* name = g_dbus_error_get_remote_error(error);
                    answer = name ? name : error->message;
                    g_free(name);
                    g_error_free(error);
                }
                auto* fake = static_cast<FakeBluez*>(self);
                std::lock_guard lock(fake->mutex_);
                fake->agentAnswer_ = answer;
            },
            this);
    });
}

// Makes later pairings ask the agent about this device instead of the one being paired, to see
// whether the agent refuses a request it did not expect.
void FakeBluez::pairAsksAgentAbout(const std::string& device) {
    std::lock_guard lock(mutex_);
    pairAsks_ = device;
}

std::optional<std::string> FakeBluez::agentAnswer() const {
    std::lock_guard lock(mutex_);
    return agentAnswer_;
}

// Receives the method calls for all registered objects, on the fake's thread. Each path through it
// answers the call once, and Pair with an agent does so later, from a callback. Methods without a
// branch of their own, such as StartDiscovery or Disconnect, are logged and answered with success.
void FakeBluez::dispatch(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar* method,
                         GVariant* params, GDBusMethodInvocation* inv, gpointer data) {
    auto* self = static_cast<FakeBluez*>(data);
    const std::string m(method), p(path);
    std::unique_lock lock(self->mutex_);
    // Log lines read as method and path, and some add an argument. Removing a device gives
    // "RemoveDevice", the adapter's path and the device's path, which is the text tests pass to
    // called().
    std::string line = m + " " + p;
    if (m == "RemoveDevice" || m == "RegisterAgent") {
        const gchar* target = nullptr;
        g_variant_get_child(params, 0, "&o", &target);
        line += std::string(" ") + target;
    }
    if (m == "SetDiscoveryFilter") {
        gchar* printed = g_variant_print(params, FALSE);
        line += std::string(" ") + printed;
        g_free(printed);
    }
    // Logged before the failure check, so a refused call still shows up in calls().
    self->calls_.push_back(line);
    // Tries the exact method first and then the entry for the whole path. The extra argument is
    // not part of the key, so a failing RemoveDevice applies to every device of that adapter.
    for (const std::string& key : {m + " " + p, " " + p}) {
        if (auto f = self->failures_.find(key); f != self->failures_.end()) {
            // Copied because the entry may no longer be used once the lock is released.
            const std::string error = f->second;
            lock.unlock();
            g_dbus_method_invocation_return_dbus_error(inv, error.c_str(), "refused by the test");
            return;
        }
    }
    if (m == "GetManagedObjects") {
        GVariant* all = self->objectsLocked();
        lock.unlock();
        g_dbus_method_invocation_return_value(inv, g_variant_new_tuple(&all, 1));
        return;
    }
    if (m == "RegisterAgent") {
        const gchar* agentPath = nullptr;
        const gchar* capability = nullptr;
        g_variant_get(params, "(&o&s)", &agentPath, &capability);
        // The sender is the caller's name on the bus, needed later to call the agent back. A new
        // registration replaces the previous one.
        self->agent_ = {agentPath, capability, sender};
    }
    // What follows calls hasDevice, agent, setProperty and removeDevice, and each of them takes
    // mutex_ itself.
    lock.unlock();
    if (m == "RemoveDevice") {
        const gchar* target = nullptr;
        g_variant_get_child(params, 0, "&o", &target);
        const std::string device(target);
        if (!self->hasDevice(device)) {
            g_dbus_method_invocation_return_dbus_error(inv, "org.bluez.Error.DoesNotExist", "no such device");
            return;
        }
        // As BlueZ does: the device is gone (and its removal signalled) before
        // the call returns, so a caller that sees the answer sees it gone.
        self->removeDevice(device);
        g_dbus_method_invocation_return_value(inv, nullptr);
        return;
    }
    if (m == "Pair" && self->agent().size() == 3) {
        // As BlueZ does: the pairing agent is asked first, and a refusal fails the pairing.
        const auto agent = self->agent();
        // By default the agent is asked about the device being paired. Only the question changes
        // when pairAsks_ is set, as Paired is still set on the device from the call.
        std::string asked = p;
        {
            std::lock_guard lock(self->mutex_);
            if (!self->pairAsks_.empty()) asked = self->pairAsks_;
        }
        // Carries what the callback needs to finish the call after dispatch has returned. The
        // callback takes ownership of it and answers inv in both outcomes.
        struct Pending {
            FakeBluez* self;
            std::string path, asked;
            GDBusMethodInvocation* inv;
        };
        g_dbus_connection_call(
            self->connection_, agent[2].c_str(), agent[0].c_str(), "org.bluez.Agent1", "RequestAuthorization",
            g_variant_new("(o)", asked.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                GError* error = nullptr;
                GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (r) g_variant_unref(r);
                {
                    std::lock_guard lock(pending->self->mutex_);
                    // The agent's verdict goes into the same log, so tests can check its place
                    // among the other calls.
                    pending->self->calls_.push_back("Agent RequestAuthorization " + pending->asked + (error ? " refused" : " allowed"));
                }
                if (error) {
                    g_error_free(error);
                    g_dbus_method_invocation_return_dbus_error(pending->inv, "org.bluez.Error.AuthenticationRejected",
                                                               "the agent refused");
                    return;
                }
                // The property signal goes out before the reply on the same connection, so a
                // client hears of the pairing before its Pair call returns.
                pending->self->setProperty(pending->path, "Paired", g_variant_new_boolean(TRUE));
                g_dbus_method_invocation_return_value(pending->inv, nullptr);
            },
            new Pending{self, p, asked, inv});
        return;
    }
    // Reached when no agent is registered, in which case pairing succeeds without a question.
    if (m == "Pair") self->setProperty(p, "Paired", g_variant_new_boolean(TRUE));
    if (m == "Connect") self->setProperty(p, "Connected", g_variant_new_boolean(TRUE));
    g_dbus_method_invocation_return_value(inv, nullptr);
}

GVariant* FakeBluez::onGet(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name, GError** error,
                           gpointer data) {
    auto* self = static_cast<FakeBluez*>(data);
    std::lock_guard lock(self->mutex_);
    auto o = self->objects_.find(path);
    // GDBus releases the value it is handed, so it gets a reference of its own and the table keeps
    // its copy.
    if (o != self->objects_.end())
        if (auto p = o->second.props.find(name); p != o->second.props.end()) return g_variant_ref(p->second);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", name);
    return nullptr;
}

gboolean FakeBluez::onSet(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name, GVariant* value,
                          GError**, gpointer data) {
    // Logs the write as "Set", path and property name, without the value. The lock ends before
    // setProperty, which takes it again, stores the value and signals the change.
    auto* self = static_cast<FakeBluez*>(data);
    {
        std::lock_guard lock(self->mutex_);
        self->calls_.push_back(std::string("Set ") + path + " " + name);
    }
    self->setProperty(path, name, value);
    return TRUE;
}

}  // namespace orlen::test
