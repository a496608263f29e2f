/*
 * Answers questions about pointer devices, remotes and the accessibility bus from the stored
 * environment and paths, working each one out again on every call. The pointer answers build on
 * one another: a grant counts as recorded when the rule file matches byte for byte or the uinput
 * probe reports a pending group. The bus check opens a connection of its own and drops it before
 * returning.
 */
#include "Platform/DeviceAccess.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gio/gio.h>

#include "Platform/FileDescriptor.hpp"
#include "Platform/HidAccess.hpp"
#include "Platform/SystemBus.hpp"

namespace orlen {

namespace {

bool nonEmpty(const EnvMap& environment, const char* name) {
    auto value = lookup(environment, name);
    return value && !value->empty();
}

// The whole file when it is no larger than `limit` bytes.
std::optional<std::string> smallFile(const std::filesystem::path& path, std::size_t limit) {
    // O_NONBLOCK keeps a FIFO at this path from holding up the open.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::nullopt;
    std::string bytes;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // An oversized file yields nullopt, not a cut prefix: with a limit of 4096, byte 4097 ends
        // the read.
        if (bytes.size() > limit) return std::nullopt;
    }
    return bytes;
}

}  // namespace

// `hid_` reads the members, not the moved-from parameter, so `paths_` must stay declared before
// it.
DeviceAccess::DeviceAccess(EnvMap environment, DeviceAccessPaths paths)
    : environment_(std::move(environment)), paths_(std::move(paths)), hid_(paths_.hid, paths_.etc) {}

bool DeviceAccess::isX11(const EnvMap& environment) {
    // DISPLAY is tested last because Wayland sessions commonly set it too, for Xwayland.
    if (lookup(environment, "XDG_SESSION_TYPE") == std::optional<std::string>("wayland")) return false;
    if (nonEmpty(environment, "WAYLAND_DISPLAY")) return false;
    return nonEmpty(environment, "DISPLAY");
}

bool DeviceAccess::isSandboxed(const EnvMap& environment) {
    return nonEmpty(environment, "FLATPAK_ID") || nonEmpty(environment, "SNAP");
}

bool DeviceAccess::pointerRoute() const { return uinput().writable || x11(); }

bool DeviceAccess::pointerRuleInstalled() const {
    auto bytes = smallFile(pointerRulesFile(), 4096);
    // Even a missing final newline makes the rule count as not installed.
    return bytes && *bytes == pointerRule;
}

bool DeviceAccess::pointerGrantRecorded() const { return pointerRuleInstalled() || uinput().groupPending; }

bool DeviceAccess::remoteGranted() const { return hid_.granted(); }

bool DeviceAccess::accessibilityBusAnswers(int timeoutMs) const {
    GError* raw = nullptr;
    std::string address = paths_.sessionBus;
    if (address.empty()) {
        gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
        bus::ErrorPtr failed(raw);
        if (!session) return false;
        address = session;
        g_free(session);
    }
    // GIO expects the error pointer to be null on entry to each call.
    raw = nullptr;
    bus::GPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw));
    bus::ErrorPtr failed(raw);
    if (!connection) return false;
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    raw = nullptr;
    // NO_AUTO_START means that asking does not start the launcher; if it is not running, the call
    // fails.
    bus::VariantPtr reply(g_dbus_connection_call_sync(connection.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                      "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                      G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, &raw));
    bus::ErrorPtr callFailed(raw);
    if (!reply) return false;
    const gchar* a11y = nullptr;
    // "&s" borrows the string from `reply`, so it is not freed and must be used while `reply`
    // lives.
    g_variant_get(reply.get(), "(&s)", &a11y);
    return a11y && *a11y;
}

}  // namespace orlen
