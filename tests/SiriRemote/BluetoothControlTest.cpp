/*
 * Runs BluetoothControl against a bus on which FakeBluez plays the adapters and devices, then
 * checks both the answers and the calls that reached the fake. Tests set up adapters and devices
 * first and build the control afterwards. Operations report through a callback that gives no value
 * on success or a D-Bus error name on failure; Result keeps that answer while the main loop is
 * run. Property changes and removals also need the loop to turn before the control shows them.
 */
#include <gtest/gtest.h>

#include "Platform/BluetoothControl.hpp"
#include "Platform/MainQueue.hpp"
#include "SiriRemote/FakeBluez.hpp"
#include "support/LoopWaits.hpp"

using namespace orlen;
using test::FakeBluez;

namespace {

using orlen::test::bluez::kHci0;
const std::string kHci1 = "/org/bluez/hci1";
const std::string kRemoteOnHci1 = "/org/bluez/hci1/dev_A4_83_E7_10_20_3F";

// Builds manufacturer data as BlueZ publishes it, a dictionary from a 16-bit company number to
// bytes. The returned variant is floating, so the container it is put into takes ownership.
GVariant* appleBeacon() {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{qv}"));
    g_variant_builder_add(&b, "{qv}", guint16(0x004C),
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "\x02\x15", 2, 1));
    return g_variant_builder_end(&b);
}

// Collects the answer of one operation. The callback captures `this`, so a Result must stay alive
// and in place until it is called. `done` is needed because an empty `error` means success only
// once the answer is in.
struct Result {
    bool done = false;
    std::optional<std::string> error;
    BluetoothControl::Done callback() {
        return [this](std::optional<std::string> e) {
            done = true;
            error = e;
        };
    }
    // Returns false if the wait runs out, so callers assert on it before looking at `error`.
    bool wait() { return test::waitFor([this] { return done; }); }
};

}  // namespace

// No FakeBluez is created, so the bus has no BlueZ to talk to.
TEST(BluetoothControl, WithoutBluezNothingDrives) {
    BluetoothControl control(FakeBluez::busAddress());
    EXPECT_FALSE(control.canDrive());
    EXPECT_EQ(control.devices(), std::nullopt);
    Result r;
    control.remove(kRemoteOnHci1, r.callback());
    // Checked without waiting: with nothing to drive, the callback has already been called when
    // remove() returns.
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.error, "org.bluez.Error.NotReady");
}

TEST(BluetoothControl, NoBusAtAllIsReportedNotThrown) {
    BluetoothControl control("unix:path=/nonexistent/orlen-test-bus");
    EXPECT_FALSE(control.canDrive());
    EXPECT_FALSE(control.connectionError().empty());
}

// The unpowered hci0 is added first, so taking simply the first adapter would list the wrong
// device. The rest covers oversized and mistyped properties, and that the cache follows signals.
TEST(BluetoothControl, DevicesOfTheFirstPoweredAdapterFromTheCache) {
    FakeBluez bluez;
    bluez.addAdapter(kHci0, false);
    bluez.addAdapter(kHci1, true);
    bluez.addDevice("/org/bluez/hci0/dev_11_11_11_11_11_11", kHci0,
                    {{"Address", g_variant_new_string("11:11:11:11:11:11")}, {"Alias", g_variant_new_string("Other")}});
    std::string longAlias(10240, 'x');
    longAlias[5] = '\x1b';
    bluez.addDevice(kRemoteOnHci1, kHci1,
                    {{"Address", g_variant_new_string("A4:83:E7:10:20:3F")},
                     {"Alias", g_variant_new_string(longAlias.c_str())},
                     {"ManufacturerData", appleBeacon()},
                     {"Modalias", g_variant_new_string("bluetooth:v004Cp0315d0100")},
                     {"Paired", g_variant_new_boolean(TRUE)}});
    // A string where a dictionary belongs, and no alias: the device must still be listed, with no
    // companies and an empty alias.
    bluez.addDevice("/org/bluez/hci1/dev_22_22_22_22_22_22", kHci1,
                    {{"Address", g_variant_new_string("22:22:22:22:22:22")},
                     {"ManufacturerData", g_variant_new_string("not a dictionary")}});

    BluetoothControl control(FakeBluez::busAddress());
    ASSERT_TRUE(control.canDrive());
    auto devices = control.devices();
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 2u);  // hci0's device is not listed
    // The remote is second although it was added first; dev_22 sorts before dev_A4.
    const auto& remote = (*devices)[1];
    EXPECT_EQ(remote.path, kRemoteOnHci1);
    EXPECT_EQ(remote.alias.size(), BluetoothControl::kMaxAlias);
    EXPECT_EQ(remote.manufacturerCompanies, std::vector<int>{0x004C});
    EXPECT_EQ(remote.modalias, "bluetooth:v004Cp0315d0100");
    EXPECT_TRUE(remote.paired);
    EXPECT_TRUE((*devices)[0].manufacturerCompanies.empty());  // mistyped data is ignored
    EXPECT_EQ((*devices)[0].alias, "");

    // Changes arrive by signal; looking makes no call.
    for (int i = 0; i < 50; ++i) control.devices();
    bluez.setProperty(kRemoteOnHci1, "Connected", g_variant_new_boolean(TRUE));
    // The device is tested before it is dereferenced, since the lookup can come back empty.
    ASSERT_TRUE(MainQueue::runUntil([&] { return control.device(kRemoteOnHci1) && control.device(kRemoteOnHci1)->connected; },
        orlen::test::loopWaitCeiling));
    bluez.removeDevice(kRemoteOnHci1);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !control.device(kRemoteOnHci1); }, orlen::test::loopWaitCeiling));
    auto calls = bluez.calls();
    // One GetManagedObjects call has to serve the first load, the fifty looks, the property change
    // and the removal. A second one would mean that looking or updating asks BlueZ again.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.starts_with("GetManagedObjects"); }), 1);
}

// The filter must be sent before discovery starts, so the calls are compared by position. The size
// assertion comes first because indexing a shorter list would be undefined.
TEST(BluetoothControl, DiscoveryLooksOnlyForDevicesInPairingMode) {
    FakeBluez bluez;
    bluez.addAdapter(kHci1, true);
    BluetoothControl control(FakeBluez::busAddress());
    Result r;
    control.startDiscovery(r.callback());
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.error, std::nullopt);
    const auto calls = bluez.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1], "SetDiscoveryFilter " + kHci1 + " ({'Transport': <'auto'>, 'Discoverable': <true>},)");
    EXPECT_EQ(calls[2], "StartDiscovery " + kHci1);
}

// The full list of calls is compared, so an extra, missing or reordered one fails. The agent is
// registered before Pair because BlueZ asks it for authorization while pairing runs, and the
// device is marked trusted before the connection is made.
TEST(BluetoothControl, PairTrustConnectWithItsOwnAgent) {
    FakeBluez bluez;
    bluez.addAdapter(kHci1, true);
    bluez.addDevice(kRemoteOnHci1, kHci1, {{"Address", g_variant_new_string("A4:83:E7:10:20:3F")}});
    BluetoothControl control(FakeBluez::busAddress());
    Result r;
    control.pairTrustConnect(kRemoteOnHci1, r.callback());
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.error, std::nullopt);
    const std::vector<std::string> expected{
        "GetManagedObjects /",
        std::string("RegisterAgent /org/bluez ") + BluetoothControl::kAgentPath,
        "Pair " + kRemoteOnHci1,
        "Agent RequestAuthorization " + kRemoteOnHci1 + " allowed",
        "Set " + kRemoteOnHci1 + " Trusted",
        "Connect " + kRemoteOnHci1,
    };
    EXPECT_EQ(bluez.calls(), expected);  // never RequestDefaultAgent
    EXPECT_EQ(bluez.agent()[1], "NoInputNoOutput");
    EXPECT_EQ(bluez.boolProperty(kRemoteOnHci1, "Trusted"), true);
    EXPECT_EQ(bluez.boolProperty(kRemoteOnHci1, "Connected"), true);

    // Outside a pairing of its own the agent authorises nothing.
    bluez.askAgent("RequestAuthorization", kRemoteOnHci1);
    ASSERT_TRUE(MainQueue::runUntil([&] { return bluez.agentAnswer().has_value(); }, orlen::test::loopWaitCeiling));
    EXPECT_EQ(bluez.agentAnswer(), "org.bluez.Error.Rejected");
}

// The fake asks about a different device in the middle of the pairing. The agent has to compare
// the path it is asked about with the one being paired; its refusal fails Pair and ends the chain
// before Connect.
TEST(BluetoothControl, WhilePairingTheAgentRefusesAnyOtherDevice) {
    FakeBluez bluez;
    bluez.addAdapter(kHci1, true);
    bluez.addDevice(kRemoteOnHci1, kHci1, {{"Address", g_variant_new_string("A4:83:E7:10:20:3F")}});
    bluez.pairAsksAgentAbout("/org/bluez/hci1/dev_66_66_66_66_66_66");
    BluetoothControl control(FakeBluez::busAddress());
    Result r;
    control.pairTrustConnect(kRemoteOnHci1, r.callback());
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.error, "org.bluez.Error.AuthenticationRejected");
    EXPECT_TRUE(bluez.called("Agent RequestAuthorization /org/bluez/hci1/dev_66_66_66_66_66_66 refused"));
    EXPECT_FALSE(bluez.called("Connect " + kRemoteOnHci1));
}

TEST(BluetoothControl, AFailedStepEndsTheChainWithItsErrorName) {
    FakeBluez bluez;
    bluez.addAdapter(kHci1, true);
    bluez.addDevice(kRemoteOnHci1, kHci1, {{"Address", g_variant_new_string("A4:83:E7:10:20:3F")}});
    bluez.failWith("Pair", kRemoteOnHci1, "org.bluez.Error.AuthenticationFailed");
    BluetoothControl control(FakeBluez::busAddress());
    Result r;
    control.pairTrustConnect(kRemoteOnHci1, r.callback());
    ASSERT_TRUE(r.wait());
    // BlueZ's error name reaches the caller unchanged.
    EXPECT_EQ(r.error, "org.bluez.Error.AuthenticationFailed");
    EXPECT_FALSE(bluez.called("Connect " + kRemoteOnHci1));
    // The pairing path is emptied on the failing route too, so no pairing is left marked as
    // running.
    EXPECT_EQ(control.pairingPath(), "");

    // A device gone before the press.
    Result gone;
    // Which error comes back is left open; what counts is that the callback is called, and with an
    // error.
    control.pairTrustConnect("/org/bluez/hci1/dev_00_00_00_00_00_00", gone.callback());
    ASSERT_TRUE(gone.wait());
    EXPECT_TRUE(gone.error.has_value());
}

// In BlueZ a device is removed by its adapter, with the device's path as the argument, so the
// control has to find the adapter that the device belongs to.
TEST(BluetoothControl, RemoveGoesThroughTheAdapter) {
    FakeBluez bluez;
    bluez.addAdapter(kHci1, true);
    bluez.addDevice(kRemoteOnHci1, kHci1, {{"Address", g_variant_new_string("A4:83:E7:10:20:3F")}});
    BluetoothControl control(FakeBluez::busAddress());
    Result r;
    control.remove(kRemoteOnHci1, r.callback());
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_TRUE(bluez.called("RemoveDevice " + kHci1 + " " + kRemoteOnHci1));
    EXPECT_FALSE(bluez.hasDevice(kRemoteOnHci1));

    // A new Result is needed, as `done` in the first is already true and its wait would return at
    // once. Removing a device twice ends in an error, not in silence.
    Result again;
    control.remove(kRemoteOnHci1, again.callback());
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(again.error, "org.bluez.Error.DoesNotExist");
}
