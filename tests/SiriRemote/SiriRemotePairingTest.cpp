// The pairing wizard's engine over the real listener (fake HID nodes), the real
// Bluetooth automation (the tests' BlueZ on the private bus) and a manual
// time line: the phone's rules, the paths to a bound remote, the looks at the
// device list, the test press, the give-back, and the two mended faults.
#include "OrlenApp/SiriRemote/SiriRemotePairing.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <cmath>

#include "Platform/MainQueue.hpp"
#include "SiriRemote/FakeBluez.hpp"
#include "support/HidFixture.hpp"
#include "support/Waits.hpp"

using namespace orlen;
using orlen::test::FakeBluez;
using orlen::test::HidTree;
using Pairing = SiriRemotePairing;

namespace {

using orlen::test::FakeAccess;

// Keeps the verbs in the order they arrive, so a test can count the repeats of a hold, or clear
// the list and compare it whole after one press.
struct NoNav : SiriRemoteNavTarget {
    std::vector<std::string> verbs;
    void performLocal(const std::string& verb) override { verbs.push_back(verb); }
};

// Shows no window and counts how often it was asked to. A test reads the count to learn that
// access was requested.
struct QuietWizard : RemoteAccessWizard {
    int presented = 0;
    void configure(bool) override {}
    void present(bool) override { ++presented; }
};

using orlen::test::bluez::kHci0;
using orlen::test::bluez::kKeyboard;
// The path and the address below name the same device. The path spells it with underscores and
// capitals as BlueZ does, the address in lower case with colons as addRemote() gives it to a node.
// Change both together, or the Connect chain will not recognise the node as its remote.
const std::string kRemote = "/org/bluez/hci0/dev_A4_83_E7_10_20_3F";
const std::string kRemoteAddress = "a4:83:e7:10:20:3f";
using orlen::test::bluez::kOther;
// Also the address of the device at dev_AA_BB_CC_DD_EE_01 in the give-back tests, so the enrolled
// remote, its node and its Bluetooth entry agree.
const std::string kEnrolled = "aa:bb:cc:dd:ee:01";

using orlen::test::bluez::str;
using orlen::test::bluez::yes;
// Builds a ManufacturerData value: a dictionary from company identifier to bytes, where 0x004C is
// the Bluetooth identifier assigned to Apple. The result is a floating reference, as GLib's
// builders return it, so the container it is added to takes it over.
GVariant* apple() {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{qv}"));
    g_variant_builder_add(&b, "{qv}", guint16(0x004C), g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "\x01", 1, 1));
    return g_variant_builder_end(&b);
}

class SiriRemotePairingTest : public ::testing::Test {
protected:
    // The keyboard is in the device list of every test. It carries no ManufacturerData and is
    // already paired, so the expectations of a single candidate must hold with it present.
    void SetUp() override {
        bluez.addAdapter(kHci0, true);
        bluez.addDevice(kKeyboard, kHci0,
                        {{"Address", str("11:11:11:11:11:11")}, {"Alias", str("Magic Keyboard")}, {"Paired", yes()},
                         {"Connected", yes()}});
    }
    // The pairing holds references to the input, so it goes first. The drain then runs callbacks
    // that are still queued while the line log and the fakes exist. The automation and the control
    // are left to the members' own destruction.
    void TearDown() override {
        pairing.reset();
        input.reset();
        test::drainMainLoop();
        std::filesystem::remove_all(prefs);
    }

    // Kept out of SetUp() so that a test can withhold access or store an enrolment before the
    // objects are built. The order matters: the automation takes the control by reference, and the
    // pairing takes the input and the automation.
    void make() {
        input = std::make_unique<SiriRemoteInput>(SiriRemoteInput::Dependencies{
            defaults, timeline, access,
            [this](HidRemoteSource::Listener& l) {
                // The source and its watch look at the same fake tree, so a node made with
                // tree.add() reaches the listener like a device that has just appeared.
                return std::make_unique<HidRemoteSource>(tree.paths, HidDeviceWatch::folder(tree.paths), timeline, l);
            },
            nav, wizard, [this](const std::string& line) { lines.push_back(line); },
            [](std::function<void()> fn) { MainQueue::post(std::move(fn)); }});
        control = std::make_unique<BluetoothControl>(FakeBluez::busAddress());
        BluetoothPaneAutomation::Options options;
        options.note = [this](const std::string& line) { lines.push_back(line); };
        // Asked later, while a Connect chain runs, so it looks at the live list of remotes. The
        // check of the pointer matters because TearDown() resets the input while the automation
        // still exists.
        options.hasRemoteNode = [this](const std::string& a) { return input && input->remotes->contains(a); };
        // The chain needs time between its Connect call and the node's arrival, because the test
        // adds the node after it has seen that call.
        options.nodeWaitSeconds = 10;
        options.searchPath = "";  // no desktop tool to open
        automation = std::make_unique<BluetoothPaneAutomation>(*control, options);
        pairing = std::make_unique<Pairing>(Pairing::Dependencies{
            *input, *automation, access, timeline, [this](const std::string& line) { lines.push_back(line); },
            [this] { return "fresh-" + std::to_string(++ops); }});
    }
    // Must follow make(). The drain lets posted work run before the check. A failing ASSERT in a
    // helper like this leaves the helper and not the test that called it.
    void listen() {
        input->setEnabled(true);
        test::drainMainLoop();
        ASSERT_TRUE(input->listening());
    }
    // The wizard's ticks: whole seconds.
    void seconds(int n) {
        // Draining after each second lets the answers to one look arrive before the next look is
        // due. A single large advance would not give them that chance.
        for (int i = 0; i < n; ++i) {
            timeline->advance(1.0);
            test::drainMainLoop();
        }
    }
    // The listener's gesture ticks need small steps.
    void fine(double s) {
        // Rounds because the quotient of two doubles can land just under the whole number, and a
        // plain cast would then lose a step. For 1.6 s this makes 32 steps.
        for (int i = 0, steps = int(std::lround(s / 0.05)); i < steps; ++i) {
            timeline->advance(0.05);
            test::drainMainLoop();
        }
    }
    void addRemote(const std::string& node, const std::string& uniq, unsigned minor) {
        tree.add(node, "0005:0000004C:00000266", uniq, orlen::test::remoteDescriptor(), minor);
        // Waits for the list to grow instead of for a fixed size, so the same helper serves a
        // second remote. The callers have the listener running first, since it is the listener
        // that fills this list.
        const std::size_t before = input->remotes->size();
        ASSERT_TRUE(MainQueue::runUntil([&] { return input->remotes->size() > before; }, 30));
    }
    // Sends a press and its release: the second byte holds the usage, and zero there means nothing
    // is held. The time line does not move in here. By the verbs the tests expect, 0x42 is up,
    // 0x43 down and 0x44 left, while 0x41 is the centre.
    void send(const std::string& node, std::uint8_t usage) {
        tree.write(node, {1, usage, 0, 0, 0});
        test::drainMainLoop();
        tree.write(node, {1, 0, 0, 0, 0});
        test::drainMainLoop();
    }
    // A centre press answering the prompt, then the router's settle time.
    void centre(const std::string& node) {
        send(node, 0x41);
        fine(1.6);
    }
    // The address is cut out of the path, so the path must contain dev_. For kRemote the text
    // after it is A4_83_E7_10_20_3F, which becomes A4:83:E7:10:20:3F.
    void addAppleDevice(const std::string& path, const std::string& alias) {
        std::string colons = path.substr(path.find("dev_") + 4);
        std::replace(colons.begin(), colons.end(), '_', ':');
        bluez.addDevice(path, kHci0, {{"Address", str(colons)}, {"Alias", str(alias)}, {"ManufacturerData", apple()}});
        // A look reads what the control knows, and that arrives over the bus. Without this wait
        // the next tick could come before the device is listed.
        ASSERT_TRUE(MainQueue::runUntil([&] { return control->device(path).has_value(); }, 30));
    }
    // Compares whole lines, so a longer line with the same beginning is not counted. logged()
    // takes a part of a line for the cases where the rest varies.
    int count(const std::string& line) const { return int(std::count(lines.begin(), lines.end(), line)); }
    bool logged(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.find(part) != std::string::npos; });
    }
    // The fake notes each call as the method name followed by its arguments, separated by spaces.
    // These strings have to match that form exactly.
    int calls(const std::string& line) const {
        const auto all = bluez.calls();
        return int(std::count(all.begin(), all.end(), line));
    }
    std::string stage() const { return pairing->stageName(); }

    // Members are destroyed in reverse order, so the fakes up here outlive the input, the control,
    // the automation and the pairing declared at the end.
    FakeBluez bluez;
    HidTree tree;
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    // Has to stand before the defaults, whose initialiser uses it.
    std::filesystem::path prefs = orlen::test::freshFolder("prefs");
    Defaults defaults{"test.siripairing", prefs, Defaults::Mode::Memory};
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
    NoNav nav;
    QuietWizard wizard;
    std::vector<std::string> lines;
    // Numbers the ops made for attempts that bring none of their own. The first beginPair() of a
    // test therefore gets fresh-1, the op later taps must carry.
    int ops = 0;
    std::unique_ptr<SiriRemoteInput> input;
    std::unique_ptr<BluetoothControl> control;
    std::unique_ptr<BluetoothPaneAutomation> automation;
    std::unique_ptr<Pairing> pairing;
};


// A tap carries the op of the attempt it was made for. Steps with another op are refused before
// the step's name is even looked at, while pair and giveBack may bring a new op and make it the
// live one.
TEST_F(SiriRemotePairingTest, PhoneTapsBelongToTheLiveAttempt) {
    make();
    // Nothing live yet: every step but pair and giveBack is stale.
    EXPECT_EQ(pairing->remote("cancel", "1234abcd-0000"), "refused: stale attempt");
    // The log shows the first eight characters of the op: 1234abcd-0000 appears as 1234abcd, while
    // op-two further down is short enough to appear whole.
    EXPECT_EQ(count("siri remote pairing: refused a stale cancel (op 1234abcd, live none)"), 1);
    EXPECT_EQ(pairing->staleError.get(), Pairing::staleText);
    EXPECT_EQ(pairing->wire().error, Pairing::staleText);

    EXPECT_EQ(pairing->remote("pair", "op-one"), "pairing started");
    EXPECT_EQ(stage(), "holdButtons");
    EXPECT_FALSE(pairing->staleError.get()) << "a pairing clears the refusal";
    const auto wire = pairing->wire();
    EXPECT_EQ(wire.rung, "clickConnect");
    EXPECT_EQ(wire.op, "op-one");
    EXPECT_FALSE(wire.received);
    ASSERT_TRUE(wire.instruction);
    // rfind() with position 0 can match at the very start or nowhere, so a result of 0 means the
    // instruction begins with these words. The rest of it changes with what Bluetooth shows.
    EXPECT_EQ(wire.instruction->rfind("Unplug any Apple TV nearby. Hold Back and Volume Up (+) on the remote for 5 "
                                      "seconds. ",
                                      0),
              0u)
        << *wire.instruction;
    EXPECT_EQ(count("siri remote pairing: started Bluetooth discovery, waiting for the remote"), 1);
    ASSERT_TRUE(MainQueue::runUntil([&] { return calls("StartDiscovery " + kHci0) == 1; }, 30));

    seconds(2);  // the snapshot look
    ASSERT_TRUE(pairing->paneSnapshot());
    EXPECT_NE(pairing->instruction()->find("Bluetooth is looking"), std::string::npos) << *pairing->instruction();
    // The start time is what the wait is measured from. A repeated tap with the same op must leave
    // it alone, or tapping would keep extending the wait.
    const auto since = std::get<Pairing::HoldButtons>(pairing->stage.get()).since;
    EXPECT_EQ(pairing->remote("pair", "op-one"), "already pairing");
    EXPECT_EQ(std::get<Pairing::HoldButtons>(pairing->stage.get()).since, since);
    EXPECT_TRUE(pairing->paneSnapshot()) << "the pane state is kept";
    EXPECT_TRUE(pairing->timerRunning());

    EXPECT_EQ(pairing->remote("cancel", "op-two"), "refused: stale attempt");
    EXPECT_EQ(count("siri remote pairing: refused a stale cancel (op op-two, live op-one)"), 1);
    EXPECT_EQ(stage(), "holdButtons");
    EXPECT_EQ(pairing->remote("dance", "op-one"), "refused: unknown action");
    EXPECT_FALSE(pairing->staleError.get()) << "the right op clears the refusal even for an unknown step";

    // The manual time line stands still by itself. Without this step the new attempt would get the
    // same start time and the comparison below would fail.
    timeline->advance(0.5);
    EXPECT_EQ(pairing->remote("pair", "op-two"), "pairing started");
    EXPECT_EQ(pairing->op.get(), "op-two");
    EXPECT_FALSE(pairing->paneSnapshot()) << "a fresh pairing looks afresh";
    EXPECT_GT(std::get<Pairing::HoldButtons>(pairing->stage.get()).since, since);

    EXPECT_EQ(pairing->remote("giveBack", "op-two"), "give-back started");
    EXPECT_EQ(stage(), "returning");
    // A start still on its way when the wait is left is stopped again once
    // it lands, so a slow adapter sees two stops: at least one is the rule.
    ASSERT_TRUE(MainQueue::runUntil([&] { return calls("StopDiscovery " + kHci0) >= 1; }, 30))
        << "leaving the wait stops discovery";
    EXPECT_FALSE(pairing->wire().rung);
    EXPECT_EQ(pairing->remote("giveBack", "op-two"), "already giving back");
    EXPECT_EQ(pairing->remote("pair", "op-two"), "pairing started") << "a pairing takes over a give-back";
    EXPECT_EQ(stage(), "holdButtons");

    // Cancelling goes back to idle but keeps the op live, so a second tap from the phone is
    // accepted and logged again instead of being called stale. That is why two lines are expected.
    EXPECT_EQ(pairing->remote("cancel", "op-two"), "did cancel");
    EXPECT_EQ(stage(), "idle");
    EXPECT_EQ(pairing->remote("cancel", "op-two"), "did cancel") << "a cancelled attempt's taps still count";
    EXPECT_EQ(count("siri remote pairing: cancelled"), 2);
}

TEST_F(SiriRemotePairingTest, WithoutAccessItWaitsAndGoesOnByItself) {
    // Set before make(), so there is no moment at which the engine or the listener could have had
    // access.
    access->grant = false;
    make();
    input->enabled.set(true);
    EXPECT_EQ(pairing->remote("pair", "op-a"), "pairing started");
    EXPECT_EQ(stage(), "waitingForAccess");
    EXPECT_EQ(*pairing->instruction(),
              "On the computer, allow Orlen Player to read the Apple TV remote. Orlen continues on its own the moment "
              "it can.");
    EXPECT_EQ(wizard.presented, 1) << "the listener was on, so access is asked for";
    EXPECT_EQ(pairing->remote("pair", "op-a"), "already pairing");
    seconds(2);
    EXPECT_EQ(stage(), "waitingForAccess");
    access->grant = true;
    // One tick after the grant is enough. The wait asks again by itself, and the unchanged op
    // shows that the same attempt went on.
    seconds(1);
    EXPECT_EQ(stage(), "holdButtons");
    EXPECT_EQ(pairing->op.get(), "op-a");
    EXPECT_TRUE(input->listening());
}

TEST_F(SiriRemotePairingTest, PathsToABoundRemote) {
    make();
    listen();
    // A remote already connected: straight to the centre press, no tick.
    addRemote("hidraw1", kEnrolled, 1);
    pairing->beginPair();
    EXPECT_EQ(stage(), "pressToConfirm");
    // With a remote present there is no arrival to look for, so the engine's ticks are not needed.
    // The router takes over, and its mode must be Enrolling for the next centre press to count as
    // an answer.
    EXPECT_FALSE(pairing->timerRunning());
    EXPECT_EQ(pairing->op.get(), "fresh-1");
    EXPECT_TRUE(std::holds_alternative<SiriRemoteRouter::Enrolling>(input->router().mode()));
    EXPECT_EQ(count("siri remote pairing: asking for a center press"), 1);
    centre("hidraw1");
    ASSERT_EQ(stage(), "tryIt");
    // The true means that this remote can be told apart from another of the same model. The card
    // adds a warning when it is false. No press has been received yet, hence the empty last field.
    EXPECT_EQ(pairing->stage.get(), Pairing::Stage(Pairing::TryIt{"Siri Remote (1st generation)", true, std::nullopt}));
    EXPECT_EQ(*pairing->instruction(), "Paired. Press down on the clickpad and watch the TV.");

    // Two remotes answering at once: none is chosen and the mode comes back.
    addRemote("hidraw2", "aa:bb:cc:dd:ee:02", 2);
    pairing->beginPair();
    // send() does not advance the time line, so both presses fall at the same moment, well inside
    // the settle time that fine(1.6) then lets pass.
    send("hidraw1", 0x41);
    send("hidraw2", 0x41);
    fine(1.6);
    EXPECT_EQ(pairing->stage.get(), Pairing::Stage(Pairing::Ambiguous{2}));
    EXPECT_EQ(*pairing->instruction(),
              "2 remotes answered at once, so Orlen chose none. Try again with only your remote nearby.");
    EXPECT_TRUE(std::holds_alternative<SiriRemoteRouter::Normal>(input->router().mode()));

    // No answer within the router's window.
    pairing->beginPair();
    // Makes 3604 small steps, a little over three minutes, with no press on the way.
    fine(180.2);
    EXPECT_EQ(stage(), "confirmTimedOut");
    EXPECT_TRUE(std::holds_alternative<SiriRemoteRouter::Normal>(input->router().mode()));
}

TEST_F(SiriRemotePairingTest, TryItCountsOnlyTheBoundRemotesOwnPresses) {
    make();
    listen();
    addRemote("hidraw1", kEnrolled, 1);
    addRemote("hidraw2", "aa:bb:cc:dd:ee:02", 2);
    pairing->beginPair();
    centre("hidraw1");
    ASSERT_EQ(stage(), "tryIt");

    // The reply says that the tap was accepted for this attempt, not that the stage moved. Without
    // a received press confirmMoved leaves the test press waiting.
    EXPECT_EQ(pairing->remote("confirmMoved", "fresh-1"), "did confirmMoved");
    EXPECT_EQ(stage(), "tryIt") << "nothing was received yet";

    send("hidraw2", 0x43);  // another remote
    EXPECT_FALSE(std::get<Pairing::TryIt>(pairing->stage.get()).received);

    tree.write("hidraw1", {1, 0x42, 0, 0, 0});  // Up, held: one press, then repeats
    test::drainMainLoop();
    // Holds the key for 20 small steps. The navigation gets the repeats, while the stage keeps the
    // one verb.
    fine(1.0);
    tree.write("hidraw1", {1, 0, 0, 0, 0});
    test::drainMainLoop();
    EXPECT_GE(std::count(nav.verbs.begin(), nav.verbs.end(), "up"), 3) << "the hold repeated";
    EXPECT_EQ(std::get<Pairing::TryIt>(pairing->stage.get()).received, "up");
    send("hidraw1", 0x43);
    EXPECT_EQ(std::get<Pairing::TryIt>(pairing->stage.get()).received, "down") << "a later press replaces it";
    EXPECT_EQ(pairing->wire().received, "down");
    EXPECT_EQ(*pairing->instruction(), "Did Orlen's selection move on the TV?");

    EXPECT_EQ(pairing->remote("confirmMoved", "fresh-1"), "did confirmMoved");
    EXPECT_EQ(pairing->stage.get(), Pairing::Stage(Pairing::Confirmed{"Siri Remote (1st generation)", true}));
    EXPECT_EQ(*pairing->instruction(), "Your Siri Remote (1st generation) drives Orlen on this computer.");
    EXPECT_EQ(count("siri remote pairing: the person confirmed Orlen moved (received down)"), 1);
    // The fallback is true, so a key that was never written would fail here. Confirming has to
    // store false.
    EXPECT_EQ(defaults.boolOr("orlen.siriRemote.returnedToAppleTV", true), false);
}

// Traces the looks second by second: snapshot at 2, first proposal at 3, two candidates at 4, a
// new first proposal at 5, and the press at 6.
TEST_F(SiriRemotePairingTest, LooksAgreeTwiceBeforeConnectingOneAppleRemote) {
    make();
    listen();
    pairing->beginPair();
    seconds(1);
    EXPECT_FALSE(pairing->paneSnapshot()) << "under 2 s: no snapshot";
    seconds(1);
    ASSERT_TRUE(pairing->paneSnapshot());
    EXPECT_EQ(count("siri remote pairing: Bluetooth pane snapshot, 1 texts"), 1);

    // A new device in pairing mode: the snapshot look has passed, the next proposes it.
    addAppleDevice(kRemote, "A4-83-E7-10-20-3F");
    seconds(1);
    EXPECT_EQ(pairing->pendingTarget(), "A4-83-E7-10-20-3F");
    EXPECT_EQ(calls("Pair " + kRemote), 0);
    EXPECT_EQ(pairing->sighting.get(), BluetoothPaneSight::Sighting(BluetoothPaneSight::Connectable{"A4-83-E7-10-20-3F"}));
    EXPECT_NE(pairing->instruction()->find("Orlen is about to connect it."), std::string::npos) << *pairing->instruction();

    // A second candidate between the looks: guided, and the count starts again.
    addAppleDevice(kOther, "A4-83-E7-10-20-40");
    seconds(1);
    EXPECT_FALSE(pairing->pendingTarget());
    EXPECT_TRUE(logged("2 new remotes are showing, so Orlen will not guess (2 Connect buttons: "));
    bluez.removeDevice(kOther);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !control->device(kOther); }, 30));
    seconds(1);
    EXPECT_EQ(calls("Pair " + kRemote), 0) << "one agreeing look is not enough";
    // One line comes from the look at 3 s and one from the look at 5 s. The look between them
    // cleared the pending target, so the name had to be proposed again.
    EXPECT_EQ(count("siri remote pairing: new remote row \"A4-83-E7-10-20-3F\" (1 Connect buttons); pressing on the "
                    "next agreeing look"),
              2);

    // The second agreeing look runs the chain; its remote input appears.
    seconds(1);
    EXPECT_TRUE(pairing->pressedConnect()) << "pressed while the chain runs";
    EXPECT_NE(pairing->instruction()->find("Orlen is connecting it."), std::string::npos);
    // The node is added after this call has been seen, so the chain really waits for its remote
    // instead of finding it there from the start.
    ASSERT_TRUE(MainQueue::runUntil([&] { return calls("Connect " + kRemote) == 1; }, 30));
    // The address must be that of the device being connected, since the chain asks hasRemoteNode
    // for exactly that one.
    addRemote("hidraw1", kRemoteAddress, 1);
    ASSERT_TRUE(MainQueue::runUntil([&] { return logged("siri remote pairing: pressed Connect for"); }, 30));
    EXPECT_EQ(count("siri remote pairing: pressed Connect for \"A4-83-E7-10-20-3F\""), 1);
    EXPECT_TRUE(pairing->pressedConnect());
    // The arrival is noticed by the next tick, not by the chain's end, so the stage changes after
    // one more second.
    seconds(1);
    EXPECT_EQ(stage(), "pressToConfirm");
    EXPECT_FALSE(pairing->timerRunning());
    ASSERT_TRUE(MainQueue::runUntil([&] { return calls("StopDiscovery " + kHci0) >= 1; }, 30));
    EXPECT_EQ(calls("Pair " + kRemote), 1) << "Connect is pressed once per attempt";
}

TEST_F(SiriRemotePairingTest, AFailedChainIsTriedAgainAndADeviceThatIsNoAppleRemoteNever) {
    make();
    listen();
    pairing->beginPair();
    seconds(2);
    // Has a fitting name but no ManufacturerData. The name alone must not lead to a Pair call,
    // however many looks see it.
    bluez.addDevice(kOther, kHci0, {{"Address", str("A4:83:E7:10:20:40")}, {"Alias", str("Remote")}});
    ASSERT_TRUE(MainQueue::runUntil([&] { return control->device(kOther).has_value(); }, 30));
    seconds(3);
    EXPECT_EQ(calls("Pair " + kOther), 0);
    EXPECT_EQ(count(std::string("siri remote pairing: ") + BluetoothPaneTarget::notAppleReason +
                    " (1 Connect buttons: Remote)"),
              1)
        << "noted once however many looks repeat it";
    bluez.removeDevice(kOther);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !control->device(kOther); }, 30));

    addAppleDevice(kRemote, "Siri Remote");
    bluez.failWith("Pair", kRemote, "org.bluez.Error.AuthenticationFailed");
    // The first look proposes the device and the second presses. The failure must be in place
    // before that, or the chain would go through.
    seconds(2);
    ASSERT_TRUE(MainQueue::runUntil([&] { return logged("siri remote pairing: could not press"); }, 30));
    EXPECT_EQ(count("siri remote pairing: could not press Connect for \"Siri Remote\" "
                    "(org.bluez.Error.AuthenticationFailed)"),
              1);
    EXPECT_FALSE(pairing->pressedConnect());
    // One look is enough for the retry, because the failed press does not start the count of
    // agreeing looks again. The time line stands still during the wait below, so no further look
    // can help.
    seconds(1);
    ASSERT_TRUE(MainQueue::runUntil([&] { return calls("Pair " + kRemote) == 2; }, 30)) << "the next look retries";
}

TEST_F(SiriRemotePairingTest, TheWaitEndsAfter120Seconds) {
    make();
    listen();
    // With the adapter off no device can be driven, so the engine falls back to guiding the person
    // and the looks find the pane unreadable for the whole wait.
    bluez.setProperty(kHci0, "Powered", g_variant_new_boolean(FALSE));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !control->canDrive(); }, 30));
    pairing->beginPair();
    EXPECT_EQ(pairing->wire().rung, "guided");
    EXPECT_EQ(count("siri remote pairing: Bluetooth is off and no Bluetooth Settings could be opened, waiting for the "
                    "remote"),
              1);
    // The limit is passed, not reached: at 120 s the engine still looks, and the tick at 121 s
    // ends it.
    seconds(120);
    EXPECT_EQ(stage(), "holdButtons") << "at exactly 120 s it still looks";
    EXPECT_TRUE(pairing->timerRunning());
    seconds(1);
    const std::string words = BluetoothPaneSight::words(BluetoothPaneSight::PaneUnreadable{});
    // The stage keeps the words and the advice together, while the log line below carries the
    // words alone.
    const std::string lastSeen = words + " " + BluetoothPaneSight::nextStep(BluetoothPaneSight::PaneUnreadable{});
    EXPECT_EQ(pairing->stage.get(), Pairing::Stage(Pairing::ArrivalTimedOut{lastSeen}));
    EXPECT_EQ(*pairing->instruction(), lastSeen + " Charge the remote, unplug any Apple TV nearby, and try again.");
    EXPECT_EQ(count("siri remote pairing: no remote arrived within 120 s; last seen: " + words), 1);
    EXPECT_FALSE(pairing->timerRunning());
}

TEST_F(SiriRemotePairingTest, GiveBackReleasesOnceWhenItCan) {
    // Stored before make() so the input starts out enrolled. The numbers are decimal: 76 is 0x4C
    // and 614 is 0x266, the same as in the id addRemote() gives its nodes.
    defaults.set("orlen.siriRemote.enrolledDevice", Defaults::Value::array({kEnrolled, "76", "614"}));
    bluez.addDevice("/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01", kHci0,
                    {{"Address", str("AA:BB:CC:DD:EE:01")}, {"Alias", str("Siri Remote")}, {"Paired", yes()},
                     {"Connected", yes()}});
    make();
    listen();

    // Not on this computer: the person forgets it by hand.
    pairing->beginReturn();
    EXPECT_EQ(count("siri remote return: no automatic release (remote on this computer false, pane pressable true)"), 1);
    EXPECT_FALSE(pairing->releaseNote.get());
    EXPECT_TRUE(std::holds_alternative<SiriRemoteRouter::Suspended>(input->router().mode()));

    addRemote("hidraw1", kEnrolled, 1);
    pairing->beginReturn();
    EXPECT_TRUE(pairing->releaseTried());
    EXPECT_EQ(pairing->releaseNote.get(), Pairing::releasingText);
    // The release is held back for a moment, and it can still be cancelled during that time. At
    // 1.3 s no RemoveDevice call has gone out; at 1.4 s it is due.
    timeline->advance(1.3);
    test::drainMainLoop();
    EXPECT_EQ(pairing->releaseNote.get(), Pairing::releasingText);
    EXPECT_EQ(calls("RemoveDevice " + kHci0 + " /org/bluez/hci0/dev_AA_BB_CC_DD_EE_01"), 0);
    timeline->advance(0.1);
    ASSERT_TRUE(MainQueue::runUntil([&] { return pairing->releaseNote.get() != Pairing::releasingText; }, 30));
    EXPECT_EQ(pairing->releaseNote.get(), "forgot the remote on this computer");
    EXPECT_EQ(count("siri remote return: release attempt: forgot the remote on this computer"), 1);
    EXPECT_EQ(stage(), "returning");

    EXPECT_EQ(pairing->remote("appleTVResponds", *pairing->op.get()), "did appleTVResponds");
    EXPECT_EQ(stage(), "returnConfirmed");
    // The give-back's own hold ends here, but the stored returnedToAppleTV takes its place, so the
    // router stays suspended without a gap.
    EXPECT_FALSE(input->returning.get());
    EXPECT_TRUE(defaults.boolOr("orlen.siriRemote.returnedToAppleTV", false));
    EXPECT_TRUE(std::holds_alternative<SiriRemoteRouter::Suspended>(input->router().mode())) << "stays suspended";
    EXPECT_TRUE(logged("siri remote return: the person confirmed the Apple TV responds (on this computer: "));
}

TEST_F(SiriRemotePairingTest, APairingDuringAGiveBackEndsItsHold) {
    make();
    listen();
    pairing->beginReturn(std::string("op-r"));
    ASSERT_TRUE(input->returning.get());
    addRemote("hidraw1", kEnrolled, 1);
    // The op is the same as the give-back's, yet this is not a repeated tap, because the live
    // attempt was no pairing. The hold has to end first, or the centre press could not be heard.
    EXPECT_EQ(pairing->remote("pair", "op-r"), "pairing started");
    EXPECT_FALSE(input->returning.get());
    EXPECT_EQ(stage(), "pressToConfirm");
    centre("hidraw1");
    send("hidraw1", 0x43);
    EXPECT_EQ(pairing->remote("confirmMoved", "op-r"), "did confirmMoved");
    EXPECT_EQ(stage(), "confirmed");
    EXPECT_TRUE(std::holds_alternative<SiriRemoteRouter::Normal>(input->router().mode()));
    EXPECT_EQ(pairing->wire().connected, "Siri Remote (1st generation)") << "the remote drives Orlen";
    // Drops the down sent during the test press, so the comparison below sees one verb and nothing
    // older.
    nav.verbs.clear();
    send("hidraw1", 0x44);
    test::drainMainLoop();
    EXPECT_EQ(nav.verbs, std::vector<std::string>{"left"});

    // The same through the window's Use This Remote.
    pairing->beginReturn();
    ASSERT_TRUE(input->returning.get());
    pairing->useConnectedRemote();
    EXPECT_FALSE(input->returning.get());
    EXPECT_EQ(stage(), "pressToConfirm");
}

TEST_F(SiriRemotePairingTest, AReleaseBelongsToItsGiveBack) {
    defaults.set("orlen.siriRemote.enrolledDevice", Defaults::Value::array({kEnrolled, "76", "614"}));
    const std::string device = "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01";
    bluez.addDevice(device, kHci0, {{"Address", str("AA:BB:CC:DD:EE:01")}, {"Alias", str("Siri Remote")}, {"Paired", yes()}});
    make();
    listen();
    addRemote("hidraw1", kEnrolled, 1);

    // Cancelled before the release began: the remote is not forgotten.
    pairing->beginReturn();
    // Half a second is before the release is due. The later seconds(2) passes that moment, and the
    // timer then finds its give-back ended and logs it instead of calling Bluetooth.
    timeline->advance(0.5);
    pairing->cancel();
    seconds(2);
    EXPECT_EQ(calls("RemoveDevice " + kHci0 + " " + device), 0);
    EXPECT_EQ(count("siri remote return: the release did not start, the give-back ended first"), 1);
    EXPECT_FALSE(pairing->releaseNote.get());

    // Cancelled while Bluetooth forgets it: the late result is not shown.
    pairing->beginReturn();
    // Advances without draining, so the cancel comes while the answer is still outstanding. The
    // remote does get forgotten; what must not happen is that the result appears on the card of an
    // ended give-back.
    timeline->advance(1.4);  // the release call is on its way
    pairing->cancel();
    ASSERT_TRUE(MainQueue::runUntil([&] { return logged("release attempt of an ended give-back"); }, 30));
    EXPECT_EQ(count("siri remote return: release attempt of an ended give-back, not shown: forgot the remote on this "
                    "computer"),
              1);
    EXPECT_EQ(pairing->releaseNote.get(), Pairing::releasingText) << "the idle card never shows it";
    // count() compares whole lines, so the line about the ended give-back above is not mistaken
    // for this one.
    EXPECT_EQ(count("siri remote return: release attempt: forgot the remote on this computer"), 0);
}

TEST_F(SiriRemotePairingTest, TheListenerStoppingEndsOnlyAPairing) {
    make();
    listen();
    pairing->beginPair();
    input->setEnabled(false);
    EXPECT_EQ(stage(), "idle");
    EXPECT_EQ(count("siri remote pairing: cancelled because the remote listener stopped"), 1);
    pairing->beginReturn();
    // A give-back does not need the listener, so stopping it leaves the stage alone. A pairing
    // could not go on without reports and was ended above.
    input->stop();
    EXPECT_EQ(stage(), "returning");
    pairing->cancel();
    pairing->cancel();
    EXPECT_EQ(stage(), "idle");
    // Counts the two cancels just made. The line about the stopped listener is longer and does not
    // match.
    EXPECT_EQ(count("siri remote pairing: cancelled"), 2);
}

}  // namespace
