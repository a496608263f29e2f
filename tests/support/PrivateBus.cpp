/*
 * Runs a dbus-daemon for the test and keeps one control connection to it, through which names are
 * claimed and signals sent. The constructor either leaves both ready or throws.
 */
#include "support/PrivateBus.hpp"

#include <sys/prctl.h>

#include <csignal>
#include <stdexcept>

#include "support/TestEnv.hpp"

namespace orlen::test {

// Runs in the child before its exec; the kernel then sends it SIGTERM when its parent dies, even
// if no destructor ran.
void PrivateBus::endWithTheTest(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

// Waiting after the signal means the process is gone on return.
void PrivateBus::end(GSubprocess* process) {
    if (!process) return;
    g_subprocess_send_signal(process, SIGTERM);
    g_subprocess_wait(process, nullptr, nullptr);
}

PrivateBus::PrivateBus() {
    bus::GPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
    g_subprocess_launcher_set_child_setup(launcher.get(), endWithTheTest, nullptr, nullptr);
    const std::string config = "--config-file=" + (sourceDir() / "scripts/dbus-test-session.conf").string();
    GError* raw = nullptr;
    // `--nofork` keeps the daemon in the launched process, the one end() signals and waits for.
    daemon_.reset(g_subprocess_launcher_spawn(launcher.get(), &raw, "/usr/bin/dbus-daemon", config.c_str(), "--nofork",
                                              "--print-address", nullptr));
    bus::ErrorPtr error(raw);
    if (!daemon_) throw std::runtime_error(std::string("dbus-daemon: ") + error->message);
    bus::GPtr<GDataInputStream> out(g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get())));
    // Blocks until the daemon prints its address; null means its output ended first.
    gchar* line = g_data_input_stream_read_line(out.get(), nullptr, nullptr, nullptr);
    if (!line) throw std::runtime_error("dbus-daemon printed no address");
    address_ = line;
    g_free(line);
    std::string why;
    control_ = bus::connect(address_, why);
    if (!control_) throw std::runtime_error("cannot reach the test bus: " + why);
}

PrivateBus::~PrivateBus() {
    // The connection is let go before its daemon is stopped.
    control_.reset();
    end(daemon_.get());
}

// With flags 0 a taken name queues this connection, which answers 2 and so gives false.
bool PrivateBus::own(const char* name) {
    bus::VariantPtr reply(g_dbus_connection_call_sync(control_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", name, 0u), G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    if (!reply) return false;
    guint32 result = 0;
    g_variant_get(reply.get(), "(u)", &result);
    return result == 1;  // primary owner
}

void PrivateBus::emit(const char* path, const char* interface, const char* signal, GVariant* params) {
    g_dbus_connection_emit_signal(control_.get(), nullptr, path, interface, signal, params, nullptr);
    // Emitting only queues the signal; the flush waits until it is written out.
    g_dbus_connection_flush_sync(control_.get(), nullptr, nullptr);
}

}  // namespace orlen::test
