#include "Platform/LidSwitchHold.hpp"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "Platform/FileDescriptor.hpp"
#include "Platform/SystemBus.hpp"

namespace orlen {

namespace {
constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr int kFactsTimeoutMs = 5000;

std::optional<std::vector<LidSwitchHold::Inhibitor>> parseInhibitors(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(a(ssssuu))"))) return std::nullopt;
    std::vector<LidSwitchHold::Inhibitor> out;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(ssssuu))", &iter);
    const gchar *what, *who, *why, *mode;
    guint32 uid, pid;
    while (g_variant_iter_next(iter, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid))
        out.push_back({what, who, why, mode, uid, pid});
    g_variant_iter_free(iter);
    return out;
}

std::string text(GVariant* dictionary, const char* name) {
    auto v = bus::lookup(dictionary, name);
    return v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_STRING) ? g_variant_get_string(v.get(), nullptr) : "";
}
}  // namespace

struct LidSwitchHold::Impl {
    bus::GPtr<GDBusConnection> connection;
    std::string error;
    FileDescriptor fd;
    // A release while a request is out voids the request's answer.
    unsigned long generation = 0;
};

LidSwitchHold::LidSwitchHold(std::string busAddress) : impl_(std::make_shared<Impl>()) {
    impl_->connection = bus::connect(busAddress, impl_->error);
}

LidSwitchHold::~LidSwitchHold() { release(); }

bool LidSwitchHold::held() const { return bool(impl_->fd); }

std::string LidSwitchHold::error() const { return impl_->error; }

void LidSwitchHold::release() {
    ++impl_->generation;
    impl_->fd.reset();
}

void LidSwitchHold::take(Done done) {
    if (!impl_->connection) {
        done(impl_->error.empty() ? std::string("not connected to the system bus") : impl_->error);
        return;
    }
    struct Request {
        std::weak_ptr<Impl> impl;
        unsigned long generation;
        Done done;
    };
    auto* request = new Request{impl_, ++impl_->generation, std::move(done)};
    g_dbus_connection_call_with_unix_fd_list(
        impl_->connection.get(), kLogin, kLoginPath, kManager, "Inhibit",
        g_variant_new("(ssss)", "handle-lid-switch", who, why, "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            GUnixFDList* fds = nullptr;
            GError* raw = nullptr;
            bus::VariantPtr reply(
                g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &fds, result, &raw));
            bus::ErrorPtr error(raw);
            bus::GPtr<GUnixFDList> list(fds);
            FileDescriptor fd;
            if (reply && list) {
                gint32 index = -1;
                g_variant_get(reply.get(), "(h)", &index);
                GError* fdError = nullptr;
                fd.reset(g_unix_fd_list_get(list.get(), index, &fdError));  // a close-on-exec duplicate
                if (fdError) g_error_free(fdError);
            }
            auto impl = request->impl.lock();
            if (!impl || impl->generation != request->generation) return;  // released or gone meanwhile
            if (fd) {
                impl->fd = std::move(fd);
                request->done(std::nullopt);
                return;
            }
            std::string message;
            if (error) {
                g_dbus_error_strip_remote_error(error.get());
                message = error->message ? error->message : "";
            } else if (reply) {
                message = "logind handed no descriptor";
            }
            request->done(message.empty() ? std::string("cancelled") : message);
        },
        request);
}

std::optional<std::vector<LidSwitchHold::Inhibitor>> LidSwitchHold::inhibitors(int timeoutMs) const {
    if (!impl_->connection) return std::nullopt;
    bus::VariantPtr reply(g_dbus_connection_call_sync(impl_->connection.get(), kLogin, kLoginPath, kManager,
                                                      "ListInhibitors", nullptr, nullptr,
                                                      G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, nullptr));
    return parseInhibitors(reply.get());
}

void LidSwitchHold::readFacts(std::function<void(Facts)> done) const {
    struct Pending {
        Facts facts;
        int left = 2;
        std::function<void(Facts)> done;
        void one() {
            if (--left == 0) done(std::move(facts));
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    bus::call(impl_->connection.get(), kLogin, kLoginPath, kManager, "ListInhibitors", nullptr, kFactsTimeoutMs,
              [pending](GVariant* reply, const std::optional<bus::CallError>&) {
                  pending->facts.inhibitors = parseInhibitors(reply);
                  pending->one();
              });
    bus::call(impl_->connection.get(), kLogin, kLoginPath, "org.freedesktop.DBus.Properties", "GetAll",
              g_variant_new("(s)", kManager), kFactsTimeoutMs,
              [pending](GVariant* reply, const std::optional<bus::CallError>& error) {
                  if (!error && reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(a{sv})"))) {
                      bus::VariantPtr props(g_variant_get_child_value(reply, 0));
                      auto& f = pending->facts;
                      f.handleLidSwitch = text(props.get(), "HandleLidSwitch");
                      f.handleLidSwitchDocked = text(props.get(), "HandleLidSwitchDocked");
                      f.handleLidSwitchExternalPower = text(props.get(), "HandleLidSwitchExternalPower");
                      if (auto v = bus::lookup(props.get(), "Docked");
                          v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN))
                          f.docked = g_variant_get_boolean(v.get());
                  }
                  pending->one();
              });
}

unsigned LidSwitchHold::ownPid() { return unsigned(::getpid()); }

}  // namespace orlen
