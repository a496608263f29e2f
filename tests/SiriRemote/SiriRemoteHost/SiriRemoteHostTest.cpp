// A phone pairs an Apple TV remote through the remote host and the
// application's own binding of the two: "pair" over TLS
// on loopback starts the wizard, the state answers follow it, the tests' BlueZ
// shows a new Apple device that the wizard connects, its input node appears,
// a centre press binds it, "confirmMoved" confirms, and its Down moves the
// home grid's cursor as a phone's would.
#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ControlNetwork/ControlClient.hpp"
#include "Home/HomeGridKeys.hpp"
#include "App/SiriRemoteBinding.hpp"
#include "OrlenApp/SiriRemote/SiriRemotePairing.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "SiriRemote/FakeBluez.hpp"
#include "support/HidFixture.hpp"
#include "support/RemoteHooks.hpp"
#include "support/Waits.hpp"
#include "support/WallNow.hpp"
#include "Support/OrlenLiveWork.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using test::FakeBluez;

// The phone's calls block until the host answers, and the host does its work on this thread's main
// loop. So fn runs on a second thread while this one keeps the loop turning; calling it directly
// would leave both sides waiting for each other.
template <class F>
auto whileLooping(F fn) {
    auto future = std::async(std::launch::async, std::move(fn));
    // A wait of zero only polls the future, so the loop is never held up by the check. Running out
    // of time records a failure but does not return: get() below still waits for fn and rethrows
    // what it threw.
    EXPECT_TRUE(MainQueue::runUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30));
    return future.get();
}


struct Granted : HidAccess {
    bool granted() const override { return true; }
    bool hwdbInstalled() const override { return true; }
};

TEST(SiriRemoteHost, APhonePairsARemoteThatThenDrivesHome) {
    const fs::path root = test::freshFolder("siri-host");
    FakeBluez bluez;
    bluez.addAdapter("/org/bluez/hci0", true);
    test::HidTree tree;
    auto timeline = std::make_shared<ManualTimeline>();
    auto access = std::make_shared<Granted>();
    Defaults defaults("siri-host", root, Defaults::Mode::Memory);
    ChannelState channels(std::nullopt, defaults);
    ChannelPresence presence(defaults, {}, ChannelPresence::LiveSetup{{}, std::make_shared<ManualClock>()});
    const auto visible = presence.visible();
    // The cursor starts at index 1 and goes down twice in a grid of three columns, 1 to 4 to 7, so
    // index 7 has to exist.
    ASSERT_GE(visible.size(), 8u);
    channels.showingChannels = true;
    channels.gridColumns = 3;
    channels.cursor = visible[1].id;

    std::vector<std::string> lines;
    auto log = [&lines](const std::string& line) { lines.push_back(line); };
    RemoteControl::Environment env;
    env.support = root / "support";
    env.defaults = &defaults;
    env.logFolder = root / "logs";
    env.clock = Clock::system();  // the phone signs on real time
    env.loopbackOnly = true;
    env.testInstance = true;
    env.relayInTest = true;
    env.pairingLinkFile = root / "link";
    env.commands.visible = [&] { return presence.visible(); };
    env.commands.gridKey = HomeGridKeys::hook(channels, presence);
    test::withoutPages(env.commands);
    // The application's own binding of listener, Bluetooth, wizard and host,
    // on the fixture nodes and the tests' BlueZ, wired to the host as the
    // root wires it.
    SiriRemoteBinding* made = nullptr;
    // The hooks go into env before the host is built, and the binding can only be built from a
    // finished host. The lambda breaks that circle: it captures the pointer by reference, gives
    // null until the binding's address is stored in it, and the live binding from then on.
    SiriRemoteBinding::wire(env.commands, [&made] { return made; });
    NotificationCenter notifications;
    OrlenLiveWork liveWork;
    RemoteControl host(env, notifications, liveWork);

    BluetoothPaneAutomation::Options options;
    options.note = log;
    // Tests the pointer first, because this option is handed to the binding's own constructor and
    // so exists before `made` is set.
    options.hasRemoteNode = [&made](const std::string& a) { return made && made->input().remotes->contains(a); };
    // Access is granted here: the wizard is never asked.
    struct NoWizard final : RemoteAccessWizard {
        void configure(bool) override {}
        void present(bool) override {}
    } wizard;
    SiriRemoteBinding binding(
        host, wizard, SiriRemoteBinding::Setup{defaults, timeline, access,
                                       [&](HidRemoteSource::Listener& l) {
                                           return std::make_unique<HidRemoteSource>(
                                               tree.paths, HidDeviceWatch::folder(tree.paths), timeline, l);
                                       },
                                       FakeBluez::busAddress(), log, options});
    made = &binding;
    SiriRemoteInput& input = binding.input();
    BluetoothControl& bluetooth = binding.bluetooth();
    SiriRemotePairing& pairing = binding.pairing();
    host.start(&channels);
    ASSERT_TRUE(host.running()) << host.failure.get().value_or("");
    // The link file is read after the host has started. It supplies what the phone needs to
    // connect: the control URL, the pairing code and the certificate fingerprint.
    auto link = PairingLink::fromURL(*AtomicFile::read(root / "link"));
    ASSERT_TRUE(link);
    ControlClient phone(link->controlURL(), "5E6F7A8B-phone", "Phone", std::nullopt, link->fingerprint(), nullptr, test::wallNow());
    // Names this one pairing attempt. The state answers echo it, "confirmMoved" has to carry it,
    // and the cancel at the end is refused because it carries another.
    const std::string op = "1234abcd-5678-4e9f-8a0b-112233445566";

    auto started = whileLooping([&] {
        phone.pair(link->code());
        // A braced list is evaluated from left to right, so started[0] is the answer to "pair" and
        // started[1] a state asked for after it.
        return std::vector<ControlState>{phone.send(ControlRequest::Command::SiriRemote{"pair", op}), phone.state()};
    });
    EXPECT_EQ(started[0].note, "pairing started");
    ASSERT_TRUE(started[1].siriRemote);
    EXPECT_EQ(started[1].siriRemote->stage, "holdButtons");
    EXPECT_EQ(started[1].siriRemote->rung, "clickConnect");
    EXPECT_EQ(started[1].siriRemote->op, op);

    // The timeline stands still unless advanced, so the wizard's looks happen only here. Draining
    // afterwards runs what the tick put on the main loop.
    auto second = [&] {
        timeline->advance(1.0);
        test::drainMainLoop();
    };
    second();
    second();  // the snapshot look
    // Added after the snapshot look, so that it counts as a new device. Vendor 004C and product
    // 0266 in the Modalias are the ids the input node carries further down.
    bluez.addDevice("/org/bluez/hci0/dev_A4_83_E7_10_20_3F", "/org/bluez/hci0",
                    {{"Address", g_variant_new_string("A4:83:E7:10:20:3F")},
                     {"Alias", g_variant_new_string("A4-83-E7-10-20-3F")},
                     {"Modalias", g_variant_new_string("bluetooth:v004Cp0266d0001")}});
    // The fake BlueZ answers from its own thread, so its news of the device arrives some time
    // later. Advancing the clock before the client knows the device would spend the next looks on
    // an empty list.
    ASSERT_TRUE(MainQueue::runUntil([&] { return bluetooth.device("/org/bluez/hci0/dev_A4_83_E7_10_20_3F").has_value(); }, 30));
    second();
    second();  // the agreeing look connects it
    ASSERT_TRUE(MainQueue::runUntil([&] { return bluez.called("Connect /org/bluez/hci0/dev_A4_83_E7_10_20_3F"); }, 15));
    // The node appears only once Connect has been called, as with a real remote, and carries the
    // address of the device just connected.
    tree.add("hidraw1", "0005:0000004C:00000266", "A4:83:E7:10:20:3F", test::remoteDescriptor(), 1);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !input.remotes->empty(); }, 30));
    second();
    EXPECT_EQ(pairing.stageName(), "pressToConfirm");

    // The centre press binds it; its Down is the test press.
    auto press = [&](std::uint8_t usage) {
        // Press and release are drained separately, so the press has been handled before the
        // report with usage 0 lets the button go.
        tree.write("hidraw1", {1, usage, 0, 0, 0});
        test::drainMainLoop();
        tree.write("hidraw1", {1, 0, 0, 0, 0});
        test::drainMainLoop();
    };
    press(0x41);
    // 32 steps of 0.05 s make 1.6 s, which gives the binding time to settle. Small steps with a
    // drain after each let posted work run at about the time it fell due.
    for (int i = 0; i < 32; ++i) {
        timeline->advance(0.05);
        test::drainMainLoop();
    }
    ASSERT_EQ(pairing.stageName(), "tryIt");
    press(0x43);
    ASSERT_TRUE(MainQueue::runUntil([&] { return channels.cursor.get() == visible[4].id; }, 30))
        << "the test press moves the cursor one row down";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "siri remote: press down"), lines.end())
        << "the binding's log is the control log the press line goes to";

    auto confirmed = whileLooping([&] { return phone.send(ControlRequest::Command::SiriRemote{"confirmMoved", op}); });
    EXPECT_EQ(confirmed.note, "did confirmMoved");
    ASSERT_TRUE(confirmed.siriRemote);
    EXPECT_EQ(confirmed.siriRemote->stage, "confirmed");
    EXPECT_EQ(confirmed.siriRemote->connected, "Siri Remote (1st generation)");

    // The remote must go on driving the grid after the wizard is done: one more row down takes the
    // cursor from index 4 to 7.
    press(0x43);
    EXPECT_TRUE(MainQueue::runUntil([&] { return channels.cursor.get() == visible[7].id; }, 30));
    // A command from another attempt is refused, yet the answer still carries the remote's state,
    // with the reason in its error field.
    auto stale = whileLooping([&] { return phone.send(ControlRequest::Command::SiriRemote{"cancel", "ffffffff-0000-4000-8000-000000000000"}); });
    EXPECT_EQ(stale.note, "refused: stale attempt");
    EXPECT_EQ(stale.siriRemote->error, SiriRemotePairing::staleText);
    fs::remove_all(root);
}

}  // namespace
}  // namespace orlen
