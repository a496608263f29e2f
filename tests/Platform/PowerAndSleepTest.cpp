// The UPower and logind clients against python-dbusmock's upower and logind
// services on a private bus of the test's own.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <sys/prctl.h>

#include <cmath>
#include <csignal>

#include "Platform/MainQueue.hpp"
#include "Platform/PowerSource.hpp"
#include "Platform/SystemBus.hpp"
#include "Platform/SystemSleep.hpp"
#include "support/PrivateBus.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using bus::GPtr;
using bus::VariantPtr;

constexpr double kWait = 30;
constexpr const char* kUPower = "org.freedesktop.UPower";
constexpr const char* kUPowerPath = "/org/freedesktop/UPower";
constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kMock = "org.freedesktop.DBus.Mock";

// A bus daemon of its own with dbusmock templates on it; every process it
// started is ended with it.
class MockBus {
public:
    MockBus() : control_(bus_.connection()) {}
    ~MockBus() {
        for (auto& p : mocks_) test::PrivateBus::end(p.get());
    }

    const std::string& address() const { return bus_.address(); }

    // Starts `python3 -m dbusmock --system --template NAME` with its JSON
    // parameters and waits until it owns `service`.
    void start(const char* name, const char* service, const std::string& parameters = "{}") {
        GPtr<GSubprocessLauncher> launcher(
            g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
        g_subprocess_launcher_set_child_setup(launcher.get(), test::PrivateBus::endWithTheTest, nullptr, nullptr);
        g_subprocess_launcher_setenv(launcher.get(), "DBUS_SYSTEM_BUS_ADDRESS", address().c_str(), TRUE);
        GError* raw = nullptr;
        GSubprocess* mock = g_subprocess_launcher_spawn(launcher.get(), &raw, "/usr/bin/python3", "-m", "dbusmock",
                                                        "--system", "--template", name, "--parameters",
                                                        parameters.c_str(), nullptr);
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

    // Ends the mocks started so far.
    void stop() {
        for (auto& p : mocks_) test::PrivateBus::end(p.get());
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
    int suspendCalls() {
        auto r = call(kLogin, kLoginPath, kMock, "GetMethodCalls", g_variant_new("(s)", "Suspend"));
        return r ? int(g_variant_n_children(g_variant_get_child_value(r.get(), 0))) : -1;
    }

private:
    test::PrivateBus bus_;
    GDBusConnection* control_;
    std::vector<GPtr<GSubprocess>> mocks_;
};

using Reading = PowerSource::Reading;

TEST(PowerSource, ReadsTheFirstPresentBatteryAndFollowsItsChanges) {
    MockBus mock;
    mock.start("upower", kUPower, R"({"OnBattery": true})");
    const std::string battery = mock.addBattery("BAT0", 42.5);
    int changes = 0;
    PowerSource power(mock.address(), [&] { ++changes; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return power.reading().has_value(); }, kWait)) << power.error();
    EXPECT_EQ(power.reading(), (Reading{43, true})) << "42.5 rounds away from zero";

    const int before = changes;
    mock.setPercentage(battery, 19.4);
    ASSERT_TRUE(MainQueue::runUntil([&] { return power.reading() == Reading{19, true}; }, kWait));
    EXPECT_GT(changes, before);

    mock.setOnBattery(false);
    ASSERT_TRUE(MainQueue::runUntil([&] { return power.reading() == Reading{19, false}; }, kWait));

    mock.call(kUPower, kUPowerPath, kMock, "RemoveDevice", g_variant_new("(o)", battery.c_str()));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !power.reading(); }, kWait)) << "no battery, no reading";
}

TEST(PowerSource, ABatteryThatReportsNonsenseIsPassedOver) {
    for (const double bad : {150.0, -3.0, std::nan("")}) {
        MockBus mock;
        mock.start("upower", kUPower, R"({"OnBattery": true})");
        mock.call(kUPower, kUPowerPath, kMock, "AddAC", g_variant_new("(ss)", "AC", "Mains"));
        const std::string first = mock.addBattery("BAT0", bad);
        mock.addBattery("BAT1", 64);
        PowerSource power(mock.address());
        EXPECT_TRUE(MainQueue::runUntil([&] { return power.reading() == Reading{64, true}; }, kWait)) << bad;
        // Once it reads sensibly it is the first battery again.
        mock.setPercentage(first, 30);
        EXPECT_TRUE(MainQueue::runUntil([&] { return power.reading() == Reading{30, true}; }, kWait)) << bad;
    }
}

TEST(PowerSource, FollowsUPowerComingAndGoing) {
    MockBus mock;
    PowerSource power(mock.address());
    EXPECT_EQ(power.reading(), std::nullopt) << "no UPower, no reading";

    mock.start("upower", kUPower, R"({"OnBattery": true})");
    mock.addBattery("BAT0", 55);
    ASSERT_TRUE(MainQueue::runUntil([&] { return power.reading() == Reading{55, true}; }, kWait)) << power.error();
    mock.stop();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !power.reading(); }, kWait)) << "what a gone UPower said is void";
}

TEST(SystemSleep, SuspendWaitsForLogindAndReportsARefusal) {
    MockBus mock;
    mock.start("logind", kLogin);
    std::vector<bool> prepared;
    SystemSleep sleep(mock.address(), [&](bool going) { prepared.push_back(going); });

    std::optional<std::optional<std::string>> answer;
    sleep.suspend([&](const std::optional<std::string>& failure) { answer = failure; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return answer.has_value(); }, kWait));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(mock.suspendCalls(), 1);
    auto calls = mock.call(kLogin, kLoginPath, kMock, "GetMethodCalls", g_variant_new("(s)", "Suspend"));
    EXPECT_NE(std::string(g_variant_print(calls.get(), FALSE)).find("false"), std::string::npos)
        << "Suspend(false): no interactive authentication";

    mock.call(kLogin, kLoginPath, kMock, "AddMethod",
              g_variant_new("(sssss)", "org.freedesktop.login1.Manager", "Suspend", "b", "",
                            "raise dbus.exceptions.DBusException('Operation denied due to active block inhibitor', "
                            "name='org.freedesktop.login1.OperationInProgress')"));
    answer.reset();
    sleep.suspend([&](const std::optional<std::string>& failure) { answer = failure; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return answer.has_value(); }, kWait));
    EXPECT_EQ(*answer, std::optional<std::string>("Operation denied due to active block inhibitor"));

    mock.call(kLogin, kLoginPath, kMock, "EmitSignal",
              g_variant_new("(sss@av)", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                            g_variant_new_parsed("[<true>]")));
    mock.call(kLogin, kLoginPath, kMock, "EmitSignal",
              g_variant_new("(sss@av)", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                            g_variant_new_parsed("[<false>]")));
    ASSERT_TRUE(MainQueue::runUntil([&] { return prepared.size() == 2; }, kWait));
    EXPECT_EQ(prepared, (std::vector<bool>{true, false}));
}

TEST(SystemSleep, NoBusIsAFailureNotASleep) {
    SystemSleep sleep("unix:path=/nonexistent/bus");
    EXPECT_FALSE(sleep.error().empty());
    std::optional<std::optional<std::string>> answer;
    sleep.suspend([&](const std::optional<std::string>& failure) { answer = failure; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->has_value());
}

}  // namespace
}  // namespace orlen
