/*
 * Runs the Bluetooth automation against an imitation BlueZ on the private session bus and checks
 * both its answers and the D-Bus calls it made. The fixture's tests describe devices in bluez,
 * call start() to build the control and the automation over it, then press Connect or release a
 * remote through helpers that turn the main queue until the callback fires. Log lines land in
 * notes, and nodes decides which addresses appear to have remote input. The closing tests need no
 * fake service: they check releasing without BlueZ, the choice of settings command, and the search
 * for hidraw nodes in a temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OrlenApp/SiriRemote/BluetoothPaneAutomation.hpp"
#include "OrlenApp/SiriRemote/RemoteInputNodes.hpp"
#include "Platform/MainQueue.hpp"
#include "SiriRemote/FakeBluez.hpp"
#include "support/LoopWaits.hpp"

using namespace orlen;
using test::FakeBluez;
using Automation = BluetoothPaneAutomation;

namespace {

using orlen::test::bluez::kHci0;
using orlen::test::bluez::kKeyboard;
const std::string kEarbuds = "/org/bluez/hci0/dev_22_22_22_22_22_22";
const std::string kNew = "/org/bluez/hci0/dev_A4_83_E7_10_20_3F";
using orlen::test::bluez::kOther;

using orlen::test::bluez::str;
using orlen::test::bluez::yes;
// Builds a ManufacturerData value: one dictionary entry from the company id to a single byte. The
// id is what the tests vary: 0x004C passes as Apple, 0x0006 does not. The result is floating, and
// addDevice takes it over when it stores the property.
GVariant* company(guint16 id) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{qv}"));
    g_variant_builder_add(&b, "{qv}", id, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "\x01", 1, 1));
    return g_variant_builder_end(&b);
}

// BlueZ with one powered adapter, and the automation over it.
struct BluetoothPaneAutomationTest : ::testing::Test {
    // Declared first so that it is destroyed last, after the control that talks to it.
    FakeBluez bluez;
    std::unique_ptr<BluetoothControl> control;
    std::unique_ptr<Automation> automation;
    std::vector<std::string> notes;
    std::set<std::string> nodes;  // canonical addresses with a remote input node

    void SetUp() override { bluez.addAdapter(kHci0, true); }
    // Builds the control and the automation, replacing any note and hasRemoteNode the caller put
    // in the options with ones that use the fixture's own notes and nodes. The lookup reads nodes
    // at the time of the question, so a test may still add an address after this call.
    Automation& start(Automation::Options options = {}) {
        options.note = [this](const std::string& line) { notes.push_back(line); };
        options.hasRemoteNode = [this](const std::string& a) { return nodes.contains(a); };
        // A wait of exactly 10.0 is cut to 1.0, so a test that expects no node to appear finishes
        // soon. Another value set by a test is kept.
        if (options.nodeWaitSeconds == 10.0) options.nodeWaitSeconds = 1.0;
        control = std::make_unique<BluetoothControl>(FakeBluez::busAddress());
        automation = std::make_unique<Automation>(*control, options);
        return *automation;
    }
    // Presses Connect and turns the main queue until the callback comes, for at most 15 seconds.
    // An empty result means success, but it is also what a timeout returns, so done is tracked
    // apart and a timeout fails the test by itself.
    std::optional<std::string> connect(const std::string& path) {
        bool done = false;
        std::optional<std::string> failure;
        automation->pressConnect(path, [&](std::optional<std::string> f) {
            done = true;
            failure = f;
        });
        EXPECT_TRUE(MainQueue::runUntil([&] { return done; }, 15.0));
        return failure;
    }
    // Same pattern as connect. A timeout gives an empty string, which none of the expected result
    // texts equals.
    std::string release(const std::string& key, const std::vector<std::string>& names) {
        std::optional<std::string> result;
        automation->releaseRemote(key, names, [&](std::string r) { result = r; });
        EXPECT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, 15.0));
        return result.value_or("");
    }
    // Derives the address from the object path, which must contain "dev_": a path ending in
    // dev_A4_83_E7_10_20_3F gives A4_83_E7_10_20_3F, then A4:83:E7:10:20:3F. A null manufacturer
    // leaves ManufacturerData out altogether, which differs from data with a foreign company id.
    void addRemote(const std::string& path, const std::string& alias, GVariant* manufacturer, bool paired = false) {
        const std::string address = path.substr(path.find("dev_") + 4);
        std::string colons = address;
        std::replace(colons.begin(), colons.end(), '_', ':');
        std::map<std::string, GVariant*> props{{"Address", str(colons)}, {"Alias", str(alias)}};
        if (manufacturer) props["ManufacturerData"] = manufacturer;
        if (paired) props["Paired"] = yes();
        bluez.addDevice(path, kHci0, props);
    }
};


TEST_F(BluetoothPaneAutomationTest, RowsFromDevices) {
    bluez.addDevice(kKeyboard, kHci0,
                    {{"Address", str("11:11:11:11:11:11")}, {"Alias", str("Magic Keyboard")}, {"Paired", yes()},
                     {"Connected", yes()}});
    bluez.addDevice(kEarbuds, kHci0, {{"Address", str("22:22:22:22:22:22")}, {"Alias", str("Sam's AirPods")}, {"Paired", yes()}});
    // BlueZ names a device without a name by its dashed address.
    bluez.addDevice(kNew, kHci0, {{"Address", str("A4:83:E7:10:20:3F")}, {"Alias", str("A4-83-E7-10-20-3F")}});
    auto& a = start();

    // The buttons follow from the two flags. Paired and connected offers just Forget, paired but
    // not connected offers both, and a device that is not paired has nothing to forget, so it
    // offers just Connect.
    const std::vector<BluetoothPaneSight::DeviceRow> expected{
        {"Magic Keyboard", "Connected", {Automation::kForgetLabel}},
        {"Sam's AirPods", "Not Connected", {Automation::kConnectLabel, Automation::kForgetLabel}},
        {"A4-83-E7-10-20-3F", "Not Connected", {Automation::kConnectLabel}},
    };
    EXPECT_EQ(a.deviceRows(), expected);
    EXPECT_EQ(a.snapshotTexts(), (std::set<std::string>{"Magic Keyboard", "Sam's AirPods", "A4-83-E7-10-20-3F"}));
    // Asking by button drops the connected keyboard, which has no Connect, so two of the three
    // rows remain and the new device is the second.
    auto connectRows = a.rows(Automation::kConnectLabel);
    ASSERT_TRUE(connectRows);
    ASSERT_EQ(connectRows->size(), 2u);
    EXPECT_EQ((*connectRows)[1].handle, kNew);
    EXPECT_EQ((*connectRows)[1].row, (BluetoothPaneTarget::Row{"A4-83-E7-10-20-3F", {"Connect"}}));
    EXPECT_FALSE(a.dialog());

    // What the wizard makes of this look.
    EXPECT_EQ(BluetoothPaneSight::read({}, a.deviceRows(), {"Magic Keyboard", "Sam's AirPods"}, Automation::kConnectLabel,
                                       Automation::kNotConnectedStatus),
              BluetoothPaneSight::Sighting(BluetoothPaneSight::Connectable{"A4-83-E7-10-20-3F"}));
}

TEST_F(BluetoothPaneAutomationTest, WithoutBluetoothNothingIsRead) {
    auto& a = start();
    bluez.setProperty(kHci0, "Powered", g_variant_new_boolean(FALSE));
    // The power change reaches the control as a signal, so the test waits until the control has
    // taken it in before it reads.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !control->canDrive(); }, orlen::test::loopWaitCeiling));
    // Each reader gives an empty optional and not an empty list. That difference lets the sighting
    // below say PaneUnreadable instead of reporting a pane with no devices.
    EXPECT_FALSE(a.deviceRows());
    EXPECT_FALSE(a.snapshotTexts());
    EXPECT_FALSE(a.rows(Automation::kConnectLabel));
    EXPECT_EQ(BluetoothPaneSight::read({}, a.deviceRows(), {}, "Connect", "Not Connected"),
              BluetoothPaneSight::Sighting(BluetoothPaneSight::PaneUnreadable{}));
}

TEST_F(BluetoothPaneAutomationTest, ARemoteNameWithoutAppleDataIsNeverPaired) {
    addRemote(kNew, "Siri Remote", company(0x0006));
    auto& a = start();
    EXPECT_EQ(a.connectDecision({}), BluetoothPaneTarget::Decision(BluetoothPaneTarget::Guided{BluetoothPaneTarget::notAppleReason}));
    EXPECT_EQ(connect(kNew), BluetoothPaneTarget::notAppleReason);
    // Compares the start of each recorded call, so a Pair on some other device path would fail the
    // test as well.
    for (const auto& call : bluez.calls()) EXPECT_FALSE(call.starts_with("Pair")) << call;
}

TEST_F(BluetoothPaneAutomationTest, AnAppleRemoteIsPairedTrustedConnected) {
    addRemote(kNew, "Siri Remote", company(0x004C));
    auto& a = start();
    EXPECT_EQ(a.connectDecision({}), BluetoothPaneTarget::Decision(BluetoothPaneTarget::Press{0, "Connect"}));
    // The node must be known before the press, or the device would be removed again as one without
    // remote input. The key is the lower-case form of the address, while BlueZ reports it in
    // capitals.
    nodes.insert("a4:83:e7:10:20:3f");
    EXPECT_EQ(connect(kNew), std::nullopt);
    EXPECT_TRUE(bluez.called("Pair " + kNew));
    EXPECT_EQ(bluez.boolProperty(kNew, "Trusted"), true);
    EXPECT_EQ(bluez.boolProperty(kNew, "Connected"), true);
    EXPECT_TRUE(bluez.hasDevice(kNew));
}

TEST_F(BluetoothPaneAutomationTest, AConnectedDeviceWithoutRemoteInputIsRemoved) {
    // Here the vendor comes from Modalias (v004C, p0315) and there is no ManufacturerData, yet the
    // press still gets as far as connecting. nodes stays empty, so the check for remote input
    // fails.
    bluez.addDevice(kNew, kHci0,
                    {{"Address", str("A4:83:E7:10:20:3F")}, {"Alias", str("Siri Remote")},
                     {"Modalias", str("bluetooth:v004Cp0315d0100")}});
    start();
    EXPECT_EQ(connect(kNew), "no remote input appeared, so Orlen removed the device");
    // The removal is waited for separately, so the test does not depend on it being complete when
    // the failure is reported.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !bluez.hasDevice(kNew); }, orlen::test::loopWaitCeiling));
    EXPECT_TRUE(bluez.called("RemoveDevice " + kHci0 + " " + kNew));
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](auto& n) { return n.find("no remote input appeared") != std::string::npos; }));
}

TEST_F(BluetoothPaneAutomationTest, PairingErrorsAndVanishedDevicesAreReported) {
    addRemote(kNew, "Siri Remote", company(0x004C));
    bluez.failWith("Pair", kNew, "org.bluez.Error.AuthenticationTimeout");
    start();
    EXPECT_EQ(connect(kNew), "org.bluez.Error.AuthenticationTimeout");
    // A failed Pair must end the sequence, so no Connect may follow it.
    EXPECT_FALSE(bluez.called("Connect " + kNew));

    bluez.removeDevice(kNew);
    // Waits until the control has dropped the device too. Otherwise the second press could still
    // work from the old entry and give a different error.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !control->device(kNew); }, orlen::test::loopWaitCeiling));
    EXPECT_EQ(connect(kNew), "org.bluez.Error.DoesNotExist");
}

TEST_F(BluetoothPaneAutomationTest, ReleaseByAddressBesideAnotherRemoteOfTheSameName) {
    addRemote(kOther, "Siri Remote", nullptr, true);
    addRemote(kNew, "Siri Remote", nullptr, true);
    // The name passed here equals neither alias, so the address alone has to pick between two
    // remotes with the same title.
    start();
    // The enrolled key in any accepted address form.
    EXPECT_EQ(release("a4:83:e7:10:20:3f", {"Siri Remote (2nd generation)"}), "forgot the remote on this computer");
    EXPECT_TRUE(bluez.called("RemoveDevice " + kHci0 + " " + kNew));
    EXPECT_TRUE(bluez.hasDevice(kOther));
}

TEST_F(BluetoothPaneAutomationTest, ReleaseResults) {
    addRemote(kOther, "Siri Remote", nullptr, true);
    addRemote(kNew, "Siri Remote", nullptr, true);
    // This device has no Alias and a malformed address, so the address text has to serve as its
    // title. The release by the name "not an address" below relies on that.
    bluez.addDevice(kKeyboard, kHci0, {{"Address", str("not an address")}, {"Paired", yes()}});
    start();
    // The order matters, since the releases share one set of devices. A model key carries no
    // address, so matching falls to the names: none given means nothing is enrolled, "Siri Remote"
    // fits two rows and is refused, and a title that fits one row is forgotten.
    EXPECT_EQ(release("model:004c:0315", {}), "no remote is enrolled, so there is nothing to forget");
    EXPECT_EQ(release("model:004c:0315", {"Siri Remote"}), "2 rows match the enrolled remote, so Orlen will not guess");
    EXPECT_EQ(release("model:004c:0315", {"not an address"}), "forgot the remote on this computer");
    // A key that is an address does not fall back to the names: "Siri Remote" is listed twice, yet
    // the answer is that the remote is not listed.
    EXPECT_EQ(release("11:22:33:44:55:66", {"Siri Remote"}), "the enrolled remote is not listed with Forget This Device…");
    // RemoveDevice is a method of the adapter, so the planned failure is filed under the adapter's
    // path and not the device's. It is set after the successful release above, which it would
    // otherwise refuse.
    bluez.failWith("RemoveDevice", kHci0, "org.bluez.Error.Failed");
    EXPECT_EQ(release("a4:83:e7:10:20:3f", {}), "Bluetooth did not forget the remote (org.bluez.Error.Failed)");
    EXPECT_TRUE(bluez.hasDevice(kNew));
}

TEST(BluetoothPaneRelease, WithoutBluez) {
    BluetoothControl control(FakeBluez::busAddress());
    Automation automation(control, {});
    std::string result;
    // No fake is running here, so nothing provides BlueZ. The result is checked without turning
    // the main queue, so the callback must run before releaseRemote returns.
    automation.releaseRemote("a4:83:e7:10:20:3f", {"Siri Remote"}, [&](std::string r) { result = r; });
    EXPECT_EQ(result, "Bluetooth is off or missing");
}

TEST_F(BluetoothPaneAutomationTest, HostileAliasIsCappedAndEscaped) {
    // The alias is 17 characters of name, newline and colour sequence followed by 10240 more, far
    // over the 256 that a title may hold.
    std::string alias = "Siri Remote\n\x1b[31m";
    alias += std::string(10240, 'x');
    addRemote(kNew, alias, company(0x0006));
    auto& a = start();
    auto rows = a.deviceRows();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].title.size(), 256u);  // "\n" counts as one character here
    // The foreign company id makes this press fail, and the point is the log lines it leaves. The
    // check that notes is not empty keeps the loop below from passing with nothing to look at.
    connect(kNew);
    ASSERT_FALSE(notes.empty());
    for (const auto& n : notes) {
        EXPECT_EQ(n.find('\n'), std::string::npos);
        EXPECT_EQ(n.find('\x1b'), std::string::npos);
    }
}

TEST(BluetoothPaneSettings, CommandFromSettingOrDesktopTools) {
    gchar* made = g_dir_make_tmp("orlen-bt-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    const std::filesystem::path dir(made);
    g_free(made);
    // Puts an executable script into the temporary directory. The stream is a temporary, so the
    // file is written and closed before its permissions change.
    auto tool = [&](const char* name) {
        std::ofstream(dir / name) << "#!/bin/sh\n";
        std::filesystem::permissions(dir / name, std::filesystem::perms::owner_all);
    };
    BluetoothControl control("unix:path=/nonexistent/orlen-test-bus");
    // Looks a command up on a search path made of a missing directory and the temporary one, so
    // tools installed on the machine cannot affect the result. The bus address leads nowhere, as
    // choosing a command needs no Bluetooth.
    auto command = [&](std::optional<std::string> setting) {
        Automation::Options o;
        o.settingsCommand = setting;
        o.searchPath = "/nonexistent:" + dir.string();
        return Automation(control, o).settingsCommand();
    };
    EXPECT_EQ(command(std::nullopt), std::nullopt);  // the buttons hide
    tool("blueman-manager");
    EXPECT_EQ(command(std::nullopt), (std::vector<std::string>{std::string((dir / "blueman-manager").string())}));
    tool("gnome-control-center");
    // Both desktop tools exist by now, so this also fixes their order: gnome-control-center wins
    // over blueman-manager and gets the extra argument "bluetooth".
    EXPECT_EQ(command(std::nullopt), (std::vector<std::string>{(dir / "gnome-control-center").string(), "bluetooth"}));
    tool("my-bt");
    // Split into words, never handed to a shell.
    EXPECT_EQ(command("my-bt --page 'paired devices'; rm -rf x"),
              (std::vector<std::string>{(dir / "my-bt").string(), "--page", "paired devices;", "rm", "-rf", "x"}));
    // Both desktop tools are still installed here, so a setting that cannot be used gives nothing
    // and does not fall back to them.
    EXPECT_EQ(command("not-installed"), std::nullopt);
    EXPECT_EQ(command("unbalanced 'quote"), std::nullopt);
    std::filesystem::remove_all(dir);
}

TEST(RemoteInputNodes, MatchesTheAddressOfAHidrawNode) {
    gchar* made = g_dir_make_tmp("orlen-hidraw-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    const std::filesystem::path root(made);
    g_free(made);
    // Lays out name/device/uevent under the temporary root, the shape in which sysfs describes a
    // hidraw node.
    auto node = [&](const char* name, const std::string& uevent) {
        std::filesystem::create_directories(root / name / "device");
        std::ofstream(root / name / "device" / "uevent") << uevent;
    };
    // The first node has an empty HID_UNIQ and the last a malformed one. Neither may match or stop
    // the search from finding the address in the middle one.
    node("hidraw0", "DRIVER=hid-generic\nHID_NAME=Keyboard\nHID_UNIQ=\n");
    node("hidraw1", "HID_NAME=Siri Remote\nHID_UNIQ=a4:83:e7:10:20:3f\nMODALIAS=hid:b0005g0001v0000004Cp00000315\n");
    node("hidraw2", "HID_UNIQ=garbage\n");
    RemoteInputNodes nodes(root);
    EXPECT_TRUE(nodes.has("a4:83:e7:10:20:3f"));
    EXPECT_FALSE(nodes.has("a4:83:e7:10:20:40"));
    // A root that does not exist counts as having no nodes and raises no error.
    EXPECT_FALSE(RemoteInputNodes(root / "missing").has("a4:83:e7:10:20:3f"));
    std::filesystem::remove_all(root);
}

}  // namespace
