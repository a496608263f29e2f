// The UPower and logind clients against python-dbusmock's upower and logind
// services on a private bus of the test's own.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cmath>

#include "Platform/MainQueue.hpp"
#include "Platform/PowerSource.hpp"
#include "Platform/SystemBus.hpp"
#include "Platform/SystemSleep.hpp"
#include "support/MockBus.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using test::MockBus;
using test::kWait;
using test::kUPower;
using test::kUPowerPath;
using test::kLogin;
using test::kLoginPath;
using test::kMock;

using Reading = PowerSource::Reading;

// Each test starts a mock service, builds a client on the mock's address and runs the main queue
// until the client shows the expected state, because changes reach it as bus traffic. PowerSource
// is steered by altering the mock's devices and read through reading() and drainPerHour(), both
// empty when there is nothing sound to report. SystemSleep is driven the other way: suspend()
// sends a call and answers through a callback, while sleep signals arrive through the callback
// given to the constructor.
TEST(PowerSource, ReadsTheFirstPresentBatteryAndFollowsItsChanges) {
    MockBus mock;
    mock.start("upower", kUPower, R"({"OnBattery": true})");
    const std::string battery = mock.addBattery("BAT0", 42.5);
    int changes = 0;
    PowerSource power(mock.address(), [&] { ++changes; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return power.reading().has_value(); }, kWait)) << power.error();
    // Rounding halves to the nearest even number would give 42 here.
    EXPECT_EQ(power.reading(), (Reading{43, true})) << "42.5 rounds away from zero";

    // Several callbacks may have come while the first reading was put together, so the test
    // compares with a snapshot and not with a fixed count.
    const int before = changes;
    mock.setPercentage(battery, 19.4);
    ASSERT_TRUE(MainQueue::runUntil([&] { return power.reading() == Reading{19, true}; }, kWait));
    EXPECT_GT(changes, before);

    mock.setOnBattery(false);
    ASSERT_TRUE(MainQueue::runUntil([&] { return power.reading() == Reading{19, false}; }, kWait));

    // The service itself keeps running; losing its one battery is enough to empty the reading.
    mock.call(kUPower, kUPowerPath, kMock, "RemoveDevice", g_variant_new("(o)", battery.c_str()));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !power.reading(); }, kWait)) << "no battery, no reading";
}

// The figure is percent of a full battery per hour: rate divided by full energy, times 100. A draw
// of 15.8 W on 100 Wh gives 15.8, and on 50 Wh it gives 31.6. The charge level of 80 plays no
// part.
TEST(PowerSource, TheDrainIsTheEnergyRateOverTheFullEnergyWhileOnBattery) {
    MockBus mock;
    mock.start("upower", kUPower, R"({"OnBattery": true})");
    const std::string battery = mock.addBattery("BAT0", 80);  // full energy 100 Wh
    PowerSource power(mock.address());
    ASSERT_TRUE(MainQueue::runUntil([&] { return power.reading().has_value(); }, kWait)) << power.error();
    EXPECT_EQ(power.drainPerHour(), std::nullopt) << "no draw reported";
    auto set = [&](const char* name, double value) {
        mock.call(kUPower, battery.c_str(), "org.freedesktop.DBus.Properties", "Set",
                  g_variant_new("(ssv)", "org.freedesktop.UPower.Device", name, g_variant_new_double(value)));
    };
    // The mock's discharging battery has no rate of its own until one is added.
    mock.call(kUPower, battery.c_str(), kMock, "AddProperty",
              g_variant_new("(ssv)", "org.freedesktop.UPower.Device", "EnergyRate", g_variant_new_double(0)));
    set("EnergyRate", 15.8);
    ASSERT_TRUE(MainQueue::runUntil([&] { return power.drainPerHour().has_value(); }, kWait));
    EXPECT_NEAR(*power.drainPerHour(), 15.8, 1e-9);
    set("EnergyFull", 50);
    // A figure of 15.8 is already there, so waiting for a value to exist would end at once. The
    // wait has to look for the new number, within a tolerance since it is a computed double.
    ASSERT_TRUE(MainQueue::runUntil([&] { return power.drainPerHour() && std::abs(*power.drainPerHour() - 31.6) < 1e-9; },
                                    kWait));
    set("EnergyFull", 0);
    // Zero is a divisor here, so it must yield no figure and not infinity.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !power.drainPerHour(); }, kWait)) << "no full energy, no figure";
    set("EnergyFull", 50);
    // The full energy was restored first, so the missing figure below can be put down to the
    // charger alone.
    mock.setOnBattery(false);
    ASSERT_TRUE(MainQueue::runUntil([&] { return power.reading() && !power.reading()->onBattery; }, kWait));
    EXPECT_EQ(power.drainPerHour(), std::nullopt) << "on the charger";
}

TEST(PowerSource, ABatteryThatReportsNonsenseIsPassedOver) {
    // One value above the range, one below it, and NaN, which compares false with everything and
    // so slips through a check that merely asks for below 0 or above 100.
    for (const double bad : {150.0, -3.0, std::nan("")}) {
        MockBus mock;
        mock.start("upower", kUPower, R"({"OnBattery": true})");
        // A mains adapter is a device as well, and must not be taken for the first battery.
        mock.call(kUPower, kUPowerPath, kMock, "AddAC", g_variant_new("(ss)", "AC", "Mains"));
        const std::string first = mock.addBattery("BAT0", bad);
        mock.addBattery("BAT1", 64);
        PowerSource power(mock.address());
        // BAT0 is present but unusable, so the reading falls through to BAT1 without an error
        // taking its place.
        EXPECT_TRUE(MainQueue::runUntil([&] { return power.reading() == Reading{64, true}; }, kWait)) << bad;
        // Once it reads sensibly it is the first battery again.
        mock.setPercentage(first, 30);
        EXPECT_TRUE(MainQueue::runUntil([&] { return power.reading() == Reading{30, true}; }, kWait)) << bad;
    }
}

TEST(PowerSource, FollowsUPowerComingAndGoing) {
    MockBus mock;
    // Built before any UPower is on the bus, so the reading further down shows that the client
    // notices a service that starts later.
    PowerSource power(mock.address());
    EXPECT_EQ(power.reading(), std::nullopt) << "no UPower, no reading";

    mock.start("upower", kUPower, R"({"OnBattery": true})");
    mock.addBattery("BAT0", 55);
    ASSERT_TRUE(MainQueue::runUntil([&] { return power.reading() == Reading{55, true}; }, kWait)) << power.error();
    mock.stop();
    // The last reading was 55 on battery; keeping it would show a stale charge for as long as
    // UPower is away.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !power.reading(); }, kWait)) << "what a gone UPower said is void";
}

TEST(SystemSleep, SuspendWaitsForLogindAndReportsARefusal) {
    MockBus mock;
    mock.start("logind", kLogin);
    // Collects the flag of each PrepareForSleep signal in order: true before going to sleep, false
    // after waking.
    std::vector<bool> prepared;
    SystemSleep sleep(mock.address(), [&](bool going) { prepared.push_back(going); });

    // The outer optional tells whether the callback has run, the inner one holds the failure text,
    // if any.
    std::optional<std::optional<std::string>> answer;
    sleep.suspend([&](const std::optional<std::string>& failure) { answer = failure; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return answer.has_value(); }, kWait));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(mock.suspendCalls(), 1);
    auto calls = mock.call(kLogin, kLoginPath, kMock, "GetMethodCalls", g_variant_new("(s)", "Suspend"));
    g_autofree gchar* printed = g_variant_print(calls.get(), FALSE);
    // Looks into the mock's log of recorded calls, since the argument sent cannot be seen from the
    // answer.
    EXPECT_NE(std::string(printed).find("false"), std::string::npos) << "Suspend(false): no interactive authentication";

    // From here on the mock's Suspend raises, so the same client meets a refusal on its second
    // call.
    mock.call(kLogin, kLoginPath, kMock, "AddMethod",
              g_variant_new("(sssss)", "org.freedesktop.login1.Manager", "Suspend", "b", "",
                            "raise dbus.exceptions.DBusException('Operation denied due to active block inhibitor', "
                            "name='org.freedesktop.login1.OperationInProgress')"));
    // Without this reset the wait below would be satisfied by the first answer.
    answer.reset();
    sleep.suspend([&](const std::optional<std::string>& failure) { answer = failure; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return answer.has_value(); }, kWait));
    EXPECT_EQ(*answer, std::optional<std::string>("Operation denied due to active block inhibitor"));

    // The mock takes signal arguments as an array of variants, hence the parsed list around one
    // boolean.
    mock.call(kLogin, kLoginPath, kMock, "EmitSignal",
              g_variant_new("(sss@av)", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                            g_variant_new_parsed("[<true>]")));
    mock.call(kLogin, kLoginPath, kMock, "EmitSignal",
              g_variant_new("(sss@av)", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                            g_variant_new_parsed("[<false>]")));
    // Waits for both signals before comparing, so the check covers their order as well as their
    // values.
    ASSERT_TRUE(MainQueue::runUntil([&] { return prepared.size() == 2; }, kWait));
    EXPECT_EQ(prepared, (std::vector<bool>{true, false}));
}

TEST(SystemSleep, NoBusIsAFailureNotASleep) {
    SystemSleep sleep("unix:path=/nonexistent/bus");
    EXPECT_FALSE(sleep.error().empty());
    std::optional<std::optional<std::string>> answer;
    // The main queue is not run before the check below, so with no bus the callback must be called
    // before suspend() returns.
    sleep.suspend([&](const std::optional<std::string>& failure) { answer = failure; });
    ASSERT_TRUE(answer.has_value());
    // The inner optional must be filled: nullopt would mean that the machine had been told to
    // sleep.
    EXPECT_TRUE(answer->has_value());
}

}  // namespace
}  // namespace orlen
