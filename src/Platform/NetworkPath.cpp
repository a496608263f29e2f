#include "Platform/NetworkPath.hpp"

#include <gio/gio.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <pthread.h>

#include <algorithm>
#include <future>
#include <thread>

namespace orlen {

const char* NetworkPath::name(Status status) {
    switch (status) {
    case Status::satisfied: return "satisfied";
    case Status::requiresConnection: return "requires connection";
    case Status::unsatisfied: break;
    }
    return "unsatisfied";
}

std::string NetworkPath::signature() const {
    std::string out = name(status);
    out += '|';
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        if (i) out += ',';
        out += interfaces[i];
    }
    return out;
}

NetworkPath::Status NetworkPath::statusOf(bool available, Connectivity connectivity) {
    if (!available) return Status::unsatisfied;
    switch (connectivity) {
    case Connectivity::full:
    case Connectivity::limited: return Status::satisfied;
    case Connectivity::portal: return Status::requiresConnection;
    case Connectivity::local: break;
    }
    return Status::unsatisfied;
}

std::vector<std::string> NetworkPath::upInterfaces() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        if (std::find(out.begin(), out.end(), a->ifa_name) == out.end()) out.emplace_back(a->ifa_name);
    }
    ::freeifaddrs(list);
    return out;
}

namespace {

NetworkPath readPath(GNetworkMonitor* monitor) {
    NetworkPath::Connectivity connectivity = NetworkPath::Connectivity::local;
    switch (g_network_monitor_get_connectivity(monitor)) {
    case G_NETWORK_CONNECTIVITY_FULL: connectivity = NetworkPath::Connectivity::full; break;
    case G_NETWORK_CONNECTIVITY_LIMITED: connectivity = NetworkPath::Connectivity::limited; break;
    case G_NETWORK_CONNECTIVITY_PORTAL: connectivity = NetworkPath::Connectivity::portal; break;
    case G_NETWORK_CONNECTIVITY_LOCAL: break;
    }
    NetworkPath path;
    path.status = NetworkPath::statusOf(g_network_monitor_get_network_available(monitor), connectivity);
    path.interfaces = NetworkPath::upInterfaces();
    return path;
}

}  // namespace

// GIO's default monitor is one object for the process, tied to the thread
// that made it first (the main loop's, where the web engine uses it too). The
// monitor here is an instance of the same kind of its own, made on the
// monitor's thread so its changes are heard there.
struct NetworkPathMonitor::Impl {
    Handler handler;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::string error;
    std::thread thread;

    static void changed(GNetworkMonitor* monitor, gboolean, gpointer data) {
        static_cast<Impl*>(data)->handler(readPath(monitor));
    }
    static void connectivityChanged(GObject* monitor, GParamSpec*, gpointer data) {
        static_cast<Impl*>(data)->handler(readPath(G_NETWORK_MONITOR(monitor)));
    }

    void run(GType type, const std::string& label, std::promise<std::string> started) {
        (void)label;
        g_main_context_push_thread_default(context);
        GError* raw = nullptr;
        auto* monitor = static_cast<GNetworkMonitor*>(g_initable_new(type, nullptr, &raw, nullptr));
        if (!monitor) {
            started.set_value(raw ? raw->message : "the network monitor could not be made");
            if (raw) g_error_free(raw);
            g_main_context_pop_thread_default(context);
            return;
        }
        g_signal_connect(monitor, "network-changed", G_CALLBACK(changed), this);
        g_signal_connect(monitor, "notify::connectivity", G_CALLBACK(connectivityChanged), this);
        started.set_value({});
        handler(readPath(monitor));
        g_main_loop_run(loop);
        g_signal_handlers_disconnect_by_data(monitor, this);
        g_object_unref(monitor);
        g_main_context_pop_thread_default(context);
    }
};

NetworkPathMonitor::NetworkPathMonitor(std::string label, Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    const GType type = G_OBJECT_TYPE(g_network_monitor_get_default());
    impl_->context = g_main_context_new();
    impl_->loop = g_main_loop_new(impl_->context, FALSE);
    std::promise<std::string> started;
    auto result = started.get_future();
    impl_->thread = std::thread([impl = impl_.get(), type, label, started = std::move(started)]() mutable {
        // The system shows at most 15 characters of a thread's name: the end
        // of the label is the part that tells.
        const std::string shown = label.size() > 15 ? label.substr(label.size() - 15) : label;
        pthread_setname_np(pthread_self(), shown.c_str());
        impl->run(type, label, std::move(started));
    });
    impl_->error = result.get();
}

NetworkPathMonitor::~NetworkPathMonitor() {
    if (impl_->thread.joinable()) {
        // A source of the thread's own context, so the quit comes from inside
        // its loop even when the loop has not begun to run yet.
        GSource* stop = g_idle_source_new();
        g_source_set_callback(stop, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, impl_->loop, nullptr);
        g_source_attach(stop, impl_->context);
        g_source_unref(stop);
        impl_->thread.join();
    }
    g_main_loop_unref(impl_->loop);
    g_main_context_unref(impl_->context);
}

std::string NetworkPathMonitor::error() const { return impl_->error; }

}  // namespace orlen
