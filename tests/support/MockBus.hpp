#pragma once
// A D-Bus daemon of the test's own with python-dbusmock services on it (the
// upower and logind templates, or bare mock objects): the system's power,
// sleep and session services stand in without touching the machine's. Every
// process it starts ends with it, and with the test program.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/MainQueue.hpp"
#include "Platform/SystemBus.hpp"
#include "support/PrivateBus.hpp"
#include "support/TestEnv.hpp"

namespace orlen::test {

using bus::GPtr;
using bus::VariantPtr;

inline constexpr double kWait = 30;
inline constexpr const char* kUPower = "org.freedesktop.UPower";
inline constexpr const char* kUPowerPath = "/org/freedesktop/UPower";
inline constexpr const char* kLogin = "org.freedesktop.login1";
inline constexpr const char* kLoginPath = "/org/freedesktop/login1";
inline constexpr const char* kMock = "org.freedesktop.DBus.Mock";

// A bus of its own with dbusmock templates on it; every process it started is
// ended with it.
class MockBus {
public:
    MockBus() : control_(bus_.connection()) {}
    ~MockBus() { stop(); }

    const std::string& address() const { return bus_.address(); }

    // Starts `python3 -m dbusmock --system --template NAME` with its JSON
    // parameters and waits until it owns `service`.
    void start(const char* name, const char* service, const std::string& parameters = "{}") {
        spawn(service, {"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", name, "--parameters",
                        parameters.c_str()});
    }
    // Starts a bare mock object `path` with `interface` under the bus name
    // `service` (methods added later through AddMethod).
    void startObject(const char* service, const char* path, const char* interface) {
        spawn(service, {"/usr/bin/python3", "-m", "dbusmock", "--system", service, path, interface});
    }

private:
    void spawn(const char* service, std::vector<const char*> argv) {
        argv.push_back(nullptr);
        GPtr<GSubprocessLauncher> launcher(
            g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
        g_subprocess_launcher_set_child_setup(launcher.get(), PrivateBus::endWithTheTest, nullptr, nullptr);
        g_subprocess_launcher_setenv(launcher.get(), "DBUS_SYSTEM_BUS_ADDRESS", address().c_str(), TRUE);
        GError* raw = nullptr;
        GSubprocess* mock = g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &raw);
        bus::ErrorPtr error(raw);
        if (!mock) throw std::runtime_error(std::string("dbusmock: ") + error->message);
        mocks_.emplace_back(mock);
        const bool up = MainQueue::runUntil(
            [&] {
                VariantPtr r(g_dbus_connection_call_sync(control_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "NameHasOwner",
                                                         g_variant_new("(s)", service), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                         -1, nullptr, nullptr));
                gboolean owned = FALSE;
                if (r) g_variant_get(r.get(), "(b)", &owned);
                return owned == TRUE;
            },
            kWait);
        if (!up) throw std::runtime_error(std::string("dbusmock did not take ") + service);
    }

public:

    // Ends the mocks started so far.
    void stop() {
        for (auto& p : mocks_) PrivateBus::end(p.get());
        mocks_.clear();
    }

    // A blocking call on the mock; fails the test on an error.
    VariantPtr call(const char* service, const char* path, const char* interface, const char* method, GVariant* params) {
        GError* raw = nullptr;
        VariantPtr r(g_dbus_connection_call_sync(control_, service, path, interface, method, params, nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
        bus::ErrorPtr error(raw);
        EXPECT_FALSE(error) << method << ": " << (error ? error->message : "");
        return r;
    }

    std::string addBattery(const char* name, double percentage) {
        auto r = call(kUPower, kUPowerPath, kMock, "AddDischargingBattery",
                      g_variant_new("(ssdx)", name, "Test battery", percentage, gint64(3600)));
        const gchar* path = nullptr;
        g_variant_get(r.get(), "(&s)", &path);
        return path;
    }
    void setPercentage(const std::string& device, double percentage) {
        call(kUPower, device.c_str(), "org.freedesktop.DBus.Properties", "Set",
             g_variant_new("(ssv)", "org.freedesktop.UPower.Device", "Percentage", g_variant_new_double(percentage)));
    }
    void setOnBattery(bool on) {
        call(kUPower, kUPowerPath, "org.freedesktop.DBus.Properties", "Set",
             g_variant_new("(ssv)", kUPower, "OnBattery", g_variant_new_boolean(on)));
    }
    void emitPrepareForSleep(bool going) {
        call(kLogin, kLoginPath, kMock, "EmitSignal",
             g_variant_new("(sss@av)", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                           g_variant_new_parsed(going ? "[<true>]" : "[<false>]")));
    }
    int suspendCalls() {
        auto r = call(kLogin, kLoginPath, kMock, "GetMethodCalls", g_variant_new("(s)", "Suspend"));
        return r ? int(g_variant_n_children(g_variant_get_child_value(r.get(), 0))) : -1;
    }

private:
    PrivateBus bus_;
    GDBusConnection* control_;
    std::vector<GPtr<GSubprocess>> mocks_;
};

}  // namespace orlen::test
