#pragma once
// Peers of a service that answers on this process's main loop: programs
// (playerctl, gdbus) run on a private bus while the loop keeps turning, calls
// from the test's own connection whose replies the loop brings, and a record
// of the signals a bus object sends. Each wait gives up at the tests' ceiling.
#include <gio/gio.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/MainQueue.hpp"
#include "Platform/SystemBus.hpp"

namespace orlen::test {

// How long a peer or a reply may take on a machine under load.
inline constexpr double peerCeiling = 30;

struct PeerResult {
    int status = -1;  // -1 when it did not end in time
    std::string out;  // standard output and error, as the program wrote them
};

// Runs `argv` with DBUS_SESSION_BUS_ADDRESS set to `address`, turning the main
// loop until it ends.
inline PeerResult runPeer(const std::vector<std::string>& argv, const std::string& address) {
    bus::GPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE)));
    g_subprocess_launcher_setenv(launcher.get(), "DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
    std::vector<const char*> args;
    for (const auto& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    GError* raw = nullptr;
    bus::GPtr<GSubprocess> process(g_subprocess_launcher_spawnv(launcher.get(), args.data(), &raw));
    bus::ErrorPtr error(raw);
    PeerResult result;
    if (!process) {
        result.out = error ? error->message : "could not start";
        return result;
    }
    struct Box {
        bool done = false;
        std::string out;
    };
    auto box = std::make_shared<Box>();
    auto* held = new std::shared_ptr<Box>(box);
    g_subprocess_communicate_utf8_async(
        process.get(), nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            std::unique_ptr<std::shared_ptr<Box>> b(static_cast<std::shared_ptr<Box>*>(data));
            gchar* out = nullptr;
            g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), res, &out, nullptr, nullptr);
            if (out) (*b)->out = out;
            g_free(out);
            (*b)->done = true;
        },
        held);
    if (!MainQueue::runUntil([&] { return box->done; }, peerCeiling)) {
        g_subprocess_force_exit(process.get());
        // Killed: its end comes at once, and the caller finds no answer in what it wrote.
        (void)MainQueue::runUntil([&] { return box->done; }, peerCeiling);
        result.out = box->out;
        return result;
    }
    g_subprocess_wait(process.get(), nullptr, nullptr);
    result.status = g_subprocess_get_if_exited(process.get()) ? g_subprocess_get_exit_status(process.get()) : -1;
    result.out = box->out;
    while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
    return result;
}

struct CallResult {
    bus::VariantPtr reply;
    std::optional<bus::CallError> error;
};

// One method call from `connection`, its reply brought by the main loop.
inline CallResult callOn(GDBusConnection* connection, const std::string& service, const char* path,
                         const char* interface, const char* method, GVariant* params = nullptr) {
    CallResult result;
    bool done = false;
    bus::call(connection, service.c_str(), path, interface, method, params, 20000,
              [&](GVariant* reply, const std::optional<bus::CallError>& error) {
                  if (reply) result.reply.reset(g_variant_ref(reply));
                  result.error = error;
                  done = true;
              });
    (void)MainQueue::runUntil([&] { return done; }, peerCeiling);  // no reply is the answer below
    if (!done) result.error = bus::CallError{"timeout", "no reply"};
    return result;
}

// A property read through org.freedesktop.DBus.Properties.Get; none on an error.
inline bus::VariantPtr getProperty(GDBusConnection* connection, const std::string& service, const char* path,
                                   const char* interface, const char* name) {
    auto r = callOn(connection, service, path, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", interface, name));
    if (!r.reply) return nullptr;
    GVariant* inner = nullptr;
    g_variant_get(r.reply.get(), "(v)", &inner);
    return bus::VariantPtr(inner);
}

// A property as g_variant_print shows it, "(error)" when it cannot be read.
inline std::string printProperty(GDBusConnection* connection, const std::string& service, const char* path,
                                 const char* interface, const char* name) {
    auto v = getProperty(connection, service, path, interface, name);
    if (!v) return "(error)";
    gchar* text = g_variant_print(v.get(), FALSE);
    std::string out = text;
    g_free(text);
    return out;
}

// The signals one object path sends, in arrival order: each as its member
// name and its parameters.
class SignalLog {
public:
    SignalLog(GDBusConnection* connection, const char* path) : connection_(connection) {
        id_ = g_dbus_connection_signal_subscribe(
            connection, nullptr, nullptr, nullptr, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member, GVariant* params,
               gpointer data) {
                static_cast<SignalLog*>(data)->signals.push_back({member, bus::VariantPtr(g_variant_ref(params))});
            },
            this, nullptr);
        // The subscription's match rule goes to the bus on its own; a round
        // trip to the bus after it means the rule is in place before the
        // test makes anything send.
        GVariant* id = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (id) g_variant_unref(id);
    }
    ~SignalLog() { g_dbus_connection_signal_unsubscribe(connection_, id_); }
    SignalLog(const SignalLog&) = delete;
    SignalLog& operator=(const SignalLog&) = delete;

    struct Signal {
        std::string member;
        bus::VariantPtr params;
        // The names a PropertiesChanged carries, sorted.
        std::vector<std::string> changed() const {
            std::vector<std::string> names;
            if (member != "PropertiesChanged") return names;
            GVariant* dict = g_variant_get_child_value(params.get(), 1);
            GVariantIter it;
            g_variant_iter_init(&it, dict);
            const gchar* key = nullptr;
            GVariant* value = nullptr;
            while (g_variant_iter_next(&it, "{&sv}", &key, &value)) {
                names.push_back(key);
                g_variant_unref(value);
            }
            g_variant_unref(dict);
            std::sort(names.begin(), names.end());
            return names;
        }
    };
    std::vector<Signal> signals;

    std::size_t count(const std::string& member) const {
        std::size_t n = 0;
        for (const auto& s : signals) n += s.member == member;
        return n;
    }

private:
    GDBusConnection* connection_;
    guint id_ = 0;
};

}  // namespace orlen::test
