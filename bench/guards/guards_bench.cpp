// bench_guards evaluate | idle | card
//   evaluate: one battery guard evaluation (a probe reading above the warning
//             level, television mode on), median and 99th percentile of 10,000.
//   idle:     1,000 ordinary idle ticks, then 1,000 that read this machine's
//             route and neighbour tables again (the place taken as stale).
//   card:     a UPower charge change on a private bus to the card in the
//             overlay, median of 20 (needs a display and python3-dbusmock).
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/overlay.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "OrlenApp/Television/BatteryGuard.hpp"
#include "OrlenApp/Television/IdleQuit.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Stands in for the program around the guard with fixed answers. The overlay pointer is borrowed:
// evaluate() leaves it null, while card() points it at its own overlay before the guard is made.
// The lid call does nothing, so a run changes no lid setting through this host.
struct GuardHost : BatteryGuardHost {
    Gtk::Overlay* overlay = nullptr;
    bool televisionActive() const override { return true; }
    Gtk::Overlay* cardOverlay() override { return overlay; }
    void restoreLidSetting(int, int) override {}
};

// Answers as a program out of sight: not frontmost, last input 3600 seconds ago, an empty library,
// no live work and nothing served. The answers are constants, so differences between ticks don't
// come from here.
struct IdleHost : IdleQuitHost {
    bool frontmost() const override { return false; }
    std::optional<double> ownInputAgo() const override { return 3600; }
    Library library() const override { return {}; }
    LiveWork liveWork() const override { return {}; }
    std::optional<double> servingAgo() const override { return std::nullopt; }
    bool televisionActive() const override { return false; }
    void quit() override {}
};

// The process id in the name keeps two benches running at once apart. A second call in the same
// process gives the same folder, since create_directories accepts one that exists. The caller
// removes it.
fs::path scratch() {
    fs::path p = fs::temp_directory_path() / ("orlen-bench-guards-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
}

int evaluate() {
    const fs::path dir = scratch();
    Defaults defaults("bench", dir, Defaults::Mode::Memory);
    GuardHost host;
    BatteryGuard::Options o;
    // With a fixed level the figures don't depend on the charge of the machine running the bench.
    o.fixedLevel = 50;
    o.logFolder = dir;
    // Names a socket inside the scratch folder that nothing here creates, so this address leads to
    // no real bus.
    o.busAddress = "unix:path=" + (dir / "no-bus").string();
    NotificationCenter notifications;
    BatteryGuard guard(defaults, host, notifications, Timeline::system(), std::move(o));
    std::vector<double> us;
    // Each call is timed by itself rather than the loop as a whole, because the 99th percentile
    // needs the single samples. Milliseconds times 1000 gives microseconds.
    for (int i = 0; i < 10000; ++i) {
        const auto t0 = Steady::now();
        guard.evaluate("tick");
        us.push_back(bench::elapsedMs(t0, Steady::now()) * 1000);
    }
    std::printf("evaluate_us %.2f us\n", bench::median(us));
    std::printf("evaluate_us_p99 %.2f us\n", bench::percentile(us, 0.99));
    // The limit is only printed beside the figures. Nothing here compares them, so a slow run
    // still returns 0.
    std::printf("evaluate_us_limit 100 us\n");
    fs::remove_all(dir);
    return 0;
}

int idle() {
    const fs::path dir = scratch();
    Defaults defaults("bench", dir, Defaults::Mode::Memory);
    IdleHost host;
    // Time moves only when the loop below advances it, so 1,000 ticks cover minutes or days of
    // timeline without waiting.
    auto time = std::make_shared<ManualTimeline>();
    IdleQuit::Options o;
    o.logFolder = dir;
    // Never quits, home or away, so every tick runs whole.
    defaults.set(ChannelKeysSettings::autoQuitIdleMinutes.key(), 0);
    defaults.set(ChannelKeysSettings::autoQuitIdleMinutesAway.key(), 0);
    IdleQuit quit(defaults, host, time, std::move(o));
    // The ordinary tick (the place read less than 300 s ago), then the tick
    // that reads the route and neighbour tables again.
    for (const bool reread : {false, true}) {
        // Made anew for each pass, so ordinary and rereading ticks never share a median.
        std::vector<double> us;
        for (int i = 0; i < 1000; ++i) {
            // Ordinary steps add up to 1000 × 0.25 = 250 s, which stays under the 300 s named
            // above, so the place doesn't go stale midway. A rereading step is one second longer
            // than the freshness span, so each tick finds it stale. The advance comes before t0
            // and isn't timed.
            time->advance(reread ? IdleQuit::placeFreshFor + 1 : 0.25);
            const auto t0 = Steady::now();
            quit.tick();
            us.push_back(bench::elapsedMs(t0, Steady::now()) * 1000);
        }
        const char* name = reread ? "idle_tick_reread_us" : "idle_tick_us";
        std::printf("%s %.2f us\n", name, bench::median(us));
        std::printf("%s_p99 %.2f us\n", name, bench::percentile(us, 0.99));
    }
    std::printf("idle_tick_us_limit 200 us\n");
    fs::remove_all(dir);
    return 0;
}

// Drops one GObject reference. GVariant is not a GObject, so variants in this file are released by
// hand with g_variant_unref.
struct Unref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref>;

// Ends its process when it goes, also when the run stops on an error.
struct Ended {
    // Borrowed, not owned: the GPtr holding the process must be declared before this object, so
    // that it is destroyed after it.
    GSubprocess* process;
    ~Ended() {
        g_subprocess_send_signal(process, SIGTERM);
        // Blocks until the child has really exited, so no later cleanup runs beside a process
        // still shutting down.
        g_subprocess_wait(process, nullptr, nullptr);
    }
};

// Starts a child and returns the owned handle, never null, as a failed start throws. The bus
// address goes into the child's environment only; this process keeps its own.
GPtr<GSubprocess> spawn(const std::vector<const char*>& argv, GSubprocessFlags flags, const char* busAddress = nullptr) {
    GPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(flags));
    if (busAddress) g_subprocess_launcher_setenv(launcher.get(), "DBUS_SYSTEM_BUS_ADDRESS", busAddress, TRUE);
    std::vector<const char*> args = argv;
    // spawnv takes a C array that ends in a null pointer, hence the copy with one more entry.
    args.push_back(nullptr);
    GError* error = nullptr;
    GPtr<GSubprocess> p(g_subprocess_launcher_spawnv(launcher.get(), args.data(), &error));
    if (!p) throw std::runtime_error(error ? error->message : "cannot start");
    return p;
}

// Makes a blocking call to the UPower name with a 5000 ms timeout. The result is never null, as
// errors throw, and the caller must unref it. A floating params variant is consumed by the call.
GVariant* call(GDBusConnection* bus, const char* path, const char* interface, const char* method, GVariant* params) {
    GError* error = nullptr;
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.UPower", path, interface, method, params, nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!r) throw std::runtime_error(std::string(method) + ": " + (error ? error->message : ""));
    return r;
}

// config is the whole option, "--config-file=FILE", and goes to dbus-daemon unchanged.
int card(const char* config) {
    if (!gtk_init_check()) throw std::runtime_error("no display");
    Gtk::init_gtkmm_internals();
    // --nofork keeps the daemon as our direct child, so the signal sent at the end reaches it. Its
    // address arrives on the piped stdout.
    auto daemon = spawn({"/usr/bin/dbus-daemon", config, "--nofork", "--print-address"},
                        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    Ended daemonEnds{daemon.get()};
    GPtr<GDataInputStream> out(g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon.get())));
    gchar* line = g_data_input_stream_read_line(out.get(), nullptr, nullptr, nullptr);
    if (!line) throw std::runtime_error("dbus-daemon printed no address");
    const std::string address = line;
    g_free(line);
    auto mock = spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "upower", "--parameters",
                       R"({"OnBattery": true})"},
                      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                      address.c_str());
    // Destroyed before daemonEnds, so the mock stops while its bus is still up.
    Ended mockEnds{mock.get()};
    GError* error = nullptr;
    GPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!bus) throw std::runtime_error("cannot reach the private bus");
    // Wait for the mock's name.
    MainQueue::runUntil(
        [&] {
            GVariant* r = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", "org.freedesktop.UPower"), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            // A failed query leaves this FALSE, which simply means another try.
            gboolean owned = FALSE;
            if (r) g_variant_get(r, "(b)", &owned), g_variant_unref(r);
            return owned == TRUE;
        },
        30);
    // The cast matters: "x" reads a 64-bit integer from the variable arguments, and a plain int
    // would not match it.
    GVariant* added = call(bus.get(), "/org/freedesktop/UPower", "org.freedesktop.DBus.Mock", "AddDischargingBattery",
                           g_variant_new("(ssdx)", "BAT0", "Bench battery", 40.0, gint64(3600)));
    const gchar* device = nullptr;
    // "&s" lends a pointer into the variant, so the path is copied before the unref.
    g_variant_get(added, "(&s)", &device);
    const std::string path = device;
    g_variant_unref(added);

    const fs::path dir = scratch();
    Defaults defaults("bench", dir, Defaults::Mode::Memory);
    Gtk::Overlay overlay;
    GuardHost host;
    host.overlay = &overlay;
    BatteryGuard::Options o;
    o.logFolder = dir;
    // No fixed level here: readings have to come over the private bus.
    o.busAddress = address;
    NotificationCenter notifications;
    BatteryGuard guard(defaults, host, notifications, Timeline::system(), std::move(o));
    guard.start();
    MainQueue::runUntil([&] { return guard.reading().has_value(); }, 30);
    auto setPercent = [&](double p) {
        g_variant_unref(call(bus.get(), path.c_str(), "org.freedesktop.DBus.Properties", "Set",
                             g_variant_new("(ssv)", "org.freedesktop.UPower.Device", "Percentage",
                                           g_variant_new_double(p))));
    };
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
        setPercent(40);
        // The old card must be gone before the clock starts, or the wait below would be met at
        // once by the card of the previous round.
        MainQueue::runUntil([&] { return !guard.card(); }, 10);
        const auto t0 = Steady::now();
        // The sample includes the round trip of this Set call, and ends when the guard holds a
        // card, not when a frame is painted; the overlay sits in no window.
        setPercent(15);
        if (!MainQueue::runUntil([&] { return guard.card().has_value(); }, 10)) throw std::runtime_error("no card");
        ms.push_back(bench::elapsedMs(t0, Steady::now()));
    }
    std::printf("signal_to_card_ms %.2f ms\n", bench::median(ms));
    std::printf("signal_to_card_ms_limit 50 ms\n");
    fs::remove_all(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // Catching here makes sure the stack unwinds, so the Ended objects stop their children when
    // card() throws. Exit codes are 0 for a finished run, 1 for an error and 2 for wrong usage,
    // including card without its option.
    try {
        if (mode == "evaluate") return evaluate();
        if (mode == "idle") return idle();
        if (mode == "card" && argc > 2) return card(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_guards: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: bench_guards evaluate | idle | card --config-file=FILE\n");
    return 2;
}
