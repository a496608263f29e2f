/*
 * Drives the remote's input from raw report bytes to what the application sees. Bytes written to a
 * fixture node pass through the HID source, are posted to the main loop and reach the router, and
 * come out as navigation verbs, log lines and stored defaults, which the tests compare. Time is a
 * manual timeline that begins at 1000 s, so holds, repeats and waits move on only when a test
 * advances it. A report shows its effect only after the main loop has been drained. Inputs made in
 * the same test share one set of defaults, so a second one stands for a relaunch.
 */
#include "OrlenApp/SiriRemote/SiriRemoteInput.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Platform/AppendFile.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/MainQueue.hpp"
#include "support/HidFixture.hpp"
#include "support/Waits.hpp"

using namespace orlen;
using orlen::test::HidTree;

namespace {

using orlen::test::FakeAccess;

// The two lists grow together, so at[i] is the timeline's time of verbs[i]. The timeline has to be
// set before the first verb arrives, which SetUp does.
struct RecordingNav : SiriRemoteNavTarget {
    std::shared_ptr<ManualTimeline> timeline;
    std::vector<std::string> verbs;
    std::vector<double> at;
    void performLocal(const std::string& verb) override {
        verbs.push_back(verb);
        at.push_back(timeline->monotonic());
    }
};

// Counts the ends of listener sessions it is told of.
struct StopCounter : SiriRemoteInput::Watcher {
    int stops = 0;
    void routed(const SiriRemoteInput::Router::Output&) override {}
    void listenerStopped() override { ++stops; }
};

struct RecordingWizard : RemoteAccessWizard {
    int presented = 0;
    void configure(bool) override {}
    void present(bool) override { ++presented; }
};

// The canonical spelling, lower case with colons, which is also the router's key. Nodes that
// report AA-BB-CC-DD-EE-01 must end up under this same key.
const std::string address = "aa:bb:cc:dd:ee:01";

class SiriRemoteInputTest : public ::testing::Test {
protected:
    void SetUp() override { nav.timeline = timeline; }
    void TearDown() override {
        // The input goes first, then the drain runs whatever it had posted while the fixture's
        // members still exist. The folder goes last, since the log lambda appends to a file in it.
        input.reset();
        test::drainMainLoop();
        std::filesystem::remove_all(prefs);
    }

    std::unique_ptr<SiriRemoteInput> make() {
        return std::make_unique<SiriRemoteInput>(SiriRemoteInput::Dependencies{
            defaults, timeline, access,
            [this](HidRemoteSource::Listener& l) {
                return std::make_unique<HidRemoteSource>(tree.paths, HidDeviceWatch::folder(tree.paths), timeline, l);
            },
            nav, wizard,
            [this](const std::string& line) {
                // Each line is kept in memory and appended to a file, so a test can check that the
                // two agree in content and order.
                lines.push_back(line);
                AppendFile::append(prefs / "remote.log", line + "\n");
            },
            [](std::function<void()> fn) { MainQueue::post(std::move(fn)); }});
    }
    // Moves the clock in tick-sized steps, letting the loop run between them.
    void advance(double seconds) {
        // Rounded, not truncated, so a quotient that lands just below a whole number does not lose
        // a step: 2.0 s gives 40 steps.
        const int steps = int(std::lround(seconds / 0.05));
        for (int i = 0; i < steps; ++i) {
            timeline->advance(0.05);
            test::drainMainLoop();
        }
    }
    void send(const std::vector<std::uint8_t>& report, const std::string& node = "hidraw1") {
        tree.write(node, report);
        test::drainMainLoop();
    }
    int count(const std::string& line) const { return int(std::count(lines.begin(), lines.end(), line)); }
    int countPrefix(const std::string& prefix) const {
        // rfind with position 0 can match only at the start of the line, which makes this a
        // "starts with" test.
        return int(std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; }));
    }
    void listenWithRemote(const std::string& uniq = address) {
        // The node is there before start(), so the listener finds it on opening and not through a
        // later change. The id reads bus 5 (Bluetooth), vendor 0x4C = 76 and product 0x266 = 614,
        // the numbers a saved enrollment holds as decimal strings.
        tree.add("hidraw1", "0005:0000004C:00000266", uniq, orlen::test::remoteDescriptor(), 1);
        input = make();
        input->start();
        test::drainMainLoop();
        ASSERT_TRUE(input->listening());
        ASSERT_EQ(input->remotes->size(), 1u);
    }

    HidTree tree;
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    std::filesystem::path prefs = orlen::test::freshFolder("prefs");
    Defaults defaults{"test.siriremote", prefs, Defaults::Mode::Memory};
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
    RecordingNav nav;
    RecordingWizard wizard;
    std::vector<std::string> lines;
    StopCounter stopCounter;
    // Declared last and so destroyed first, before the tree, defaults and recorders it was built
    // on.
    std::unique_ptr<SiriRemoteInput> input;
};


TEST_F(SiriRemoteInputTest, ATapIsOneNavCommandAndOnePressLine) {
    listenWithRemote();
    EXPECT_EQ(lines.front(), "siri remote: listening (session 1)");
    send({1, 0x43, 0, 0, 0});
    send({1, 0, 0, 0, 0});
    EXPECT_EQ(nav.verbs, std::vector<std::string>{"down"});
    EXPECT_EQ(count("siri remote: press down"), 1);
    EXPECT_EQ(input->lastButton.get(), "down");
    EXPECT_EQ(input->lastPressReceivedAt(), 1000.0);
    // The interface number is 241 * 256 + 1 = 61697. Both changes of the tap carry the same tail,
    // because the clock does not move between press and release.
    const std::string tail = " key " + address + " interface " + std::to_string((241ull << 8) | 1) + " t 1000.000";
    EXPECT_EQ(count("siri remote: page 0x0C usage 0x43 = 1" + tail), 1);
    EXPECT_EQ(count("siri remote: page 0x0C usage 0x43 = 0" + tail), 1);
    std::string logged;
    for (const auto& l : lines) logged += l + "\n";
    EXPECT_EQ(AtomicFile::read(prefs / "remote.log"), logged);
}

TEST_F(SiriRemoteInputTest, HeldButtonsRepeatOrTurnIntoHome) {
    listenWithRemote();
    send({1, 0x43, 0, 0, 0});  // Down held one second
    advance(1.0);
    send({1, 0, 0, 0, 0});
    ASSERT_GE(nav.verbs.size(), 3u);
    EXPECT_TRUE(std::all_of(nav.verbs.begin(), nav.verbs.end(), [](const auto& v) { return v == "down"; }));
    // A held direction acts at once, again after 0.45 s and then every 0.15 s. One second of
    // holding gives about five verbs, at 0, 0.45, 0.60, 0.75 and 0.90 s, and none after the
    // release.
    EXPECT_NEAR(nav.at[1] - nav.at[0], 0.45, 1e-6);
    for (std::size_t i = 2; i < nav.at.size(); ++i) EXPECT_NEAR(nav.at[i] - nav.at[i - 1], 0.15, 1e-6) << i;
    EXPECT_EQ(nav.at.back() - nav.at.front() <= 1.0, true);
    EXPECT_EQ(countPrefix("siri remote: press "), 1) << "repeats are not logged";
    EXPECT_EQ(input->lastPressReceivedAt(), 1000.0) << "repeats keep the first press's time";

    nav.verbs.clear();
    send({1, 0xE9, 0, 0, 0});  // volume up and power: the desktop's, not ours
    send({1, 0x30, 0, 0, 0});
    send({1, 0, 0, 0, 0});
    advance(0.5);
    EXPECT_TRUE(nav.verbs.empty());

    send({1, 0x40, 0, 0, 0});  // Menu (Back) held one second
    advance(1.0);
    send({1, 0, 0, 0, 0});
    // Holding Back gives "home" once and nothing else: no "back" at the press, no repeat during
    // the hold and no extra verb at the release.
    EXPECT_EQ(nav.verbs, std::vector<std::string>{"home"});
    EXPECT_FALSE(input->router().needsTicks());
}

TEST_F(SiriRemoteInputTest, InterfacesOfOneRemoteMakeOneConnectedRemote) {
    access->hwdb = false;
    input = make();
    input->start();
    // These nodes arrive while the listener is already open, so they come in through the folder
    // watch, and the test has to wait for them.
    for (unsigned i = 1; i <= 3; ++i)
        tree.add("hidraw" + std::to_string(i), "0005:0000004C:0000026D", "AA-BB-CC-DD-EE-01",
                 orlen::test::remoteDescriptor(), i);
    ASSERT_TRUE(MainQueue::runUntil([&] { return countPrefix("siri remote: interface attached, ") == 3; }, 30));
    test::drainMainLoop();
    EXPECT_EQ(count("siri remote: connected, Siri Remote (2nd generation) key aa:bb:cc:dd:ee:01 durable true"), 1);
    EXPECT_EQ(count("siri remote: the desktop also receives this remote's arrow keys (hwdb not installed)"), 1);
    ASSERT_EQ(input->remotes->size(), 1u);
    EXPECT_EQ(input->remotes->at(address).interfaces.size(), 3u);
    EXPECT_EQ(input->boundRemoteName(), "Siri Remote (2nd generation)");
    // An interface can leave in two ways, by its node being removed or by its open file hanging
    // up, and both must take it off the remote. The remote counts as disconnected only when the
    // last of the three is gone.
    tree.remove("hidraw1");
    tree.hangUp("hidraw2");
    ASSERT_TRUE(MainQueue::runUntil([&] { return input->remotes->at(address).interfaces.size() == 1; }, 30));
    EXPECT_EQ(countPrefix("siri remote: disconnected, "), 0);
    tree.remove("hidraw3");
    ASSERT_TRUE(MainQueue::runUntil([&] { return input->remotes->empty(); }, 30));
    EXPECT_EQ(count("siri remote: disconnected, Siri Remote (2nd generation) key " + address), 1);
}

TEST_F(SiriRemoteInputTest, RouterKeysAndNames) {
    struct Case {
        std::string uniq;
        int product;
        std::string key;
        bool durable;
        std::string name;
    };
    // A uniq that is no Bluetooth address, empty or like "C02XK1234", cannot tell one remote from
    // another. The key then falls back to vendor and product, as in "model:004c:0314", and is not
    // durable. An unknown product is named by its number.
    const std::vector<Case> cases = {
        {"AA-BB-CC-DD-EE-01", 0x0266, address, true, "Siri Remote (1st generation)"},
        {"aa:bb:cc:dd:ee:01", 0x0315, address, true, "Siri Remote (USB-C)"},
        {"", 0x0266, "model:004c:0266", false, "Siri Remote (1st generation)"},
        {"C02XK1234", 0x0314, "model:004c:0314", false, "Siri Remote (2nd generation)"},
        {"", 0x0999, "model:004c:0999", false, "Apple remote 0x0999"},
    };
    for (const auto& c : cases) {
        HidNode node{"hidraw1", 1, 5, 0x004C, c.product, c.uniq, "Remote"};
        const auto d = SiriRemoteInput::routerDevice(node);
        EXPECT_EQ(d.key, c.key) << c.uniq;
        EXPECT_EQ(d.durable, c.durable) << c.uniq;
        EXPECT_EQ(SiriRemoteInput::describe(c.product), c.name);
    }
}

TEST_F(SiriRemoteInputTest, StoredEnrollmentReadsOnlyAsThreeStrings) {
    using V = Defaults::Value;
    struct Case {
        const char* what;
        std::optional<V> stored;
        bool valid;
    };
    // The reader accepts only what is already canonical and does not repair an address in capitals
    // or with dashes. Ids must be decimal strings, a leading plus is allowed, and
    // 99999999999999999999 fails because it is above the largest 64-bit value,
    // 18446744073709551615.
    const std::vector<Case> cases = {
        {"canonical", V::array({address, "76", "614"}), true},
        {"signed ids", V::array({address, "+76", "614"}), true},
        {"capitals", V::array({"AA:BB:CC:DD:EE:01", "76", "614"}), false},
        {"dashes", V::array({"aa-bb-cc-dd-ee-01", "76", "614"}), false},
        {"two items", V::array({address, "76"}), false},
        {"numbers, not strings", V::array({address, 76, 614}), false},
        {"id not decimal", V::array({address, "0x4c", "614"}), false},
        {"id beyond 64 bits", V::array({address, "99999999999999999999", "614"}), false},
        {"a string", V(address), false},
        {"nothing", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto d = SiriRemoteInput::parseEnrolled(c.stored);
        EXPECT_EQ(d.has_value(), c.valid) << c.what;
        if (d) { EXPECT_EQ(*d, (SiriRemoteRouter::Device{address, true, 76, 614})) << c.what; }
    }
}

TEST_F(SiriRemoteInputTest, EnrollmentIsSavedOnlyWithAnAddress) {
    // The order matters: the pass without an address runs second, when the defaults still hold the
    // first pass's enrollment. That is what lets it show that a session-only enrollment clears the
    // saved one.
    for (const std::string& uniq : {address, std::string()}) {
        SCOPED_TRACE(uniq);
        lines.clear();
        listenWithRemote(uniq);
        // An Instant counts microseconds, while the timeline gives seconds: 1000.0 becomes
        // 1000000000.
        input->setMode(SiriRemoteRouter::Enrolling{SiriRemoteRouter::Instant(timeline->monotonic() * 1e6)});
        send({1, 0x41, 0, 0, 0});  // Menu Pick: the centre
        send({1, 0, 0, 0, 0});
        advance(2.0);
        if (!uniq.empty()) {
            EXPECT_EQ(count("siri remote: enrolled " + address + ", saved"), 1);
            EXPECT_EQ(defaults.value("orlen.siriRemote.enrolledDevice"), Defaults::Value::array({address, "76", "614"}));
            // This second input is never started. It only shows what a relaunch would read from
            // the defaults.
            EXPECT_EQ(make()->router().enrolled(), (SiriRemoteRouter::Device{address, true, 76, 614}));
        } else {
            EXPECT_EQ(count("siri remote: enrolled model:004c:0266 for this session only (no address to bind); "
                            "cleared any saved enrollment"),
                      1);
            EXPECT_FALSE(defaults.has("orlen.siriRemote.enrolledDevice"));
            EXPECT_EQ(make()->router().enrolled(), std::nullopt) << "after a relaunch";
        }
        input.reset();
        // The node is taken away and its open file ended, so that the next pass can add "hidraw1"
        // again.
        tree.remove("hidraw1");
        tree.hangUp("hidraw1");
        test::drainMainLoop();
    }
}

TEST_F(SiriRemoteInputTest, AccessWaitEndsAfterThreeHundredSeconds) {
    access->grant = false;
    input = make();
    input->setEnabled(true);
    EXPECT_EQ(wizard.presented, 1);
    EXPECT_TRUE(input->waiting.get());
    timeline->advance(300.0);
    // The limit itself is still inside the wait. Only the fire at 301 s, past 300, ends it.
    EXPECT_TRUE(input->waiting.get()) << "a fire at exactly 300 s keeps waiting";
    timeline->advance(1.0);
    EXPECT_FALSE(input->waiting.get());
    access->grant = true;
    timeline->advance(5.0);
    EXPECT_FALSE(input->listening()) << "a grant after the wait starts nothing";

    access->grant = false;
    // A plain start() opens a fresh wait after the first one ran out. The grant is noticed by the
    // next check, and the listener then opens as session 1, since a wait that ran out uses up no
    // session number.
    input->start();
    timeline->advance(3.0);
    access->grant = true;
    timeline->advance(1.0);
    EXPECT_TRUE(input->listening());
    EXPECT_FALSE(input->waiting.get());
    EXPECT_EQ(lines.back(), "siri remote: listening (session 1)");
    input->start();
    EXPECT_EQ(input->sessionToken(), 1) << "start while listening: no second session";
    EXPECT_EQ(countPrefix("siri remote: listening"), 1);

    access->grant = false;
    input->stop();
    input->start();
    // Switching off has to cancel the pending wait as well, or the later grant would open a
    // listener nobody wants.
    input->setEnabled(false);
    EXPECT_FALSE(input->waiting.get()) << "switched off during the wait";
    access->grant = true;
    timeline->advance(2.0);
    EXPECT_FALSE(input->listening());
}

// Reading the access again after it was removed: a listener still holding
// nodes opened before stops, keeps its switch on, and asks for nothing.
TEST_F(SiriRemoteInputTest, RemovedAccessStopsTheListenerOnTheNextReading) {
    listenWithRemote();
    input->setEnabled(true);
    input->refreshAccess();
    EXPECT_TRUE(input->listening()) << "access still on: nothing changes";
    access->grant = false;
    // Nothing tells the input that the access has gone; it notices when asked to read it again. It
    // then stops and drops its remotes but leaves the switch on.
    input->refreshAccess();
    EXPECT_FALSE(input->access.get());
    EXPECT_FALSE(input->listening());
    EXPECT_TRUE(input->remotes->empty());
    EXPECT_TRUE(input->enabled.get());
    EXPECT_EQ(count("siri remote: the remote access was removed"), 1);
    EXPECT_EQ(wizard.presented, 0) << "a removal asks for no access";
    input->refreshAccess();
    EXPECT_EQ(count("siri remote: the remote access was removed"), 1) << "not listening: no line";
}

TEST_F(SiriRemoteInputTest, StopDropsQueuedValuesAndEndsTheSession) {
    listenWithRemote();
    input->watch(stopCounter);
    StopCounter second;
    EXPECT_THROW(input->watch(second), std::logic_error) << "one watcher at a time";
    // Not drained on purpose: the press belongs to session 1, and stop() ends that session before
    // the loop gets to it. Neither a verb nor a raw line may come of it.
    tree.write("hidraw1", {1, 0x43, 0, 0, 0});  // read and queued, not yet run
    input->stop();
    test::drainMainLoop();
    EXPECT_TRUE(nav.verbs.empty());
    EXPECT_EQ(countPrefix("siri remote: page"), 0);
    EXPECT_EQ(count("siri remote: listener stopped (session 1)"), 1);
    EXPECT_TRUE(input->remotes->empty());
    input->stop();
    EXPECT_EQ(count("siri remote: listener stopped (session 1)"), 1) << "nothing open: no line";
    // Starting and stopping both advance the token, even a stop with nothing open: 1 from the
    // start, then 2 and 3 from the two stops. The watcher is likewise told of both.
    EXPECT_EQ(input->sessionToken(), 3);
    EXPECT_EQ(stopCounter.stops, 2);
    EXPECT_EQ(second.stops, 0);
    input->unwatch(stopCounter);
    input->stop();
    EXPECT_EQ(stopCounter.stops, 2) << "no longer told once unwatched";
    EXPECT_EQ(input->enrolledPresence(), SiriRemoteInput::Presence::unknown);
}

TEST_F(SiriRemoteInputTest, ReturnedRemoteIsIgnored) {
    listenWithRemote();
    input->markReturned(true);
    const auto mode = std::find(lines.begin(), lines.end(), "siri remote: mode suspended");
    const auto given = std::find(lines.begin(), lines.end(),
                                 "siri remote: given back to the Apple TV; ignoring it on this computer");
    ASSERT_NE(mode, lines.end());
    // Both iterators point into the same vector, so this checks the order: the mode is suspended
    // before the line that explains it.
    EXPECT_LT(mode, given);
    EXPECT_EQ(input->boundRemoteName(), std::nullopt);
    send({1, 0x43, 0, 0, 0});
    EXPECT_TRUE(nav.verbs.empty());
    input->stop();
    input->start();
    // Session 3, because the first start took 1 and the stop took 2. The last check shows that the
    // mark is stored and outlives a relaunch.
    EXPECT_EQ(lines.back(), "siri remote: listening (session 3, ignoring the remote while it is with the Apple TV)");
    EXPECT_TRUE(make()->returnedToAppleTV.get());
}

TEST_F(SiriRemoteInputTest, OpenFailureSaysWhy) {
    input = std::make_unique<SiriRemoteInput>(SiriRemoteInput::Dependencies{
        defaults, timeline, access,
        [this](HidRemoteSource::Listener& l) {
            // The class folder does not exist, so opening fails with ENOENT, which is errno 2. The
            // failed open still ends its session: the watcher is told once and the token goes from
            // 1 to 2.
            HidPaths missing{tree.paths.sysClass / "absent", tree.paths.dev};
            return std::make_unique<HidRemoteSource>(missing, HidDeviceWatch::folder(missing), timeline, l);
        },
        nav, wizard, [this](const std::string& line) { lines.push_back(line); },
        [](std::function<void()> fn) { MainQueue::post(std::move(fn)); }});
    input->watch(stopCounter);
    input->start();
    EXPECT_FALSE(input->listening());
    EXPECT_EQ(input->openError.get(),
              "This computer would not open the remote listener (ENOENT). Try again, or quit and reopen Orlen.");
    EXPECT_EQ(lines.back(), "siri remote: listener failed to open (ENOENT, errno 2)");
    EXPECT_EQ(stopCounter.stops, 1);
    EXPECT_EQ(input->sessionToken(), 2);
}

TEST_F(SiriRemoteInputTest, CaptureAndRawLineLimits) {
    listenWithRemote();
    input->startCapture();
    timeline->advance(10);
    // A start during a running capture is ignored. It writes no line and does not extend the time,
    // so the end comes at 20 s and not at 30 s.
    input->startCapture();
    EXPECT_EQ(countPrefix("siri remote capture: started, 20 s, every page"), 1);
    send({3, 0x05});  // Digitizer: captured, never a raw line, still routed
    send({2, 0x01});
    timeline->advance(10);
    EXPECT_FALSE(input->capturing.get()) << "ends 20 s after the first start";
    EXPECT_EQ(count("siri remote capture: stopped, 2 line(s), pages [0x0001, 0x000D]"), 1);
    EXPECT_EQ(countPrefix("siri remote: page 0x0D"), 0);
    EXPECT_EQ(input->captureVerdict(),
              "The clickpad's touch surface is reaching this computer (2 reports). Orlen can be taught to read swipes from it.");
    input->stopCapture();
    EXPECT_EQ(countPrefix("siri remote capture: stopped"), 1) << "stop while idle: no line";

    // About 2000 Consumer changes, written in batches (one write holds many
    // reports): the raw log stops at 1500 lines in this session.
    input->startCapture();
    auto batch = [&](int reports) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < reports; ++i) {
            // Each report replaces the usage before it, so one goes to 0 and the other to 1. Only
            // the very first has nothing to release: 1000 reports give 1 + 999 * 2 = 1999 changes,
            // the count waited for below.
            const std::uint8_t usage = (i % 2 == 0) ? 0xE9 : 0xEA;  // volume up, then down: two changes each
            bytes.insert(bytes.end(), {1, usage, 0, 0, 0});
        }
        send(bytes);
    };
    for (int i = 0; i < 10; ++i) batch(100);
    ASSERT_TRUE(MainQueue::runUntil([&] { return input->capturedRaw.get() >= 1999; }, 30));
    test::drainMainLoop();
    EXPECT_EQ(countPrefix("siri remote: page "), 1500);
    EXPECT_EQ(count("siri remote: raw logging limit reached (1500 lines this session); switch the remote off and on "
                    "to capture more"),
              1);
    // 4000 - 1999 leaves 2001 changes to the cap. Ten batches of 200 would stop one short, so
    // eleven are sent, and the surplus shows that the count stays at 4000.
    for (int i = 0; i < 11; ++i) batch(100);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !input->capturing.get(); }, 30));
    test::drainMainLoop();
    EXPECT_EQ(input->capturedRaw.get(), 4000);
    const auto cap = std::find(lines.begin(), lines.end(), "siri remote capture: hit the 4000 line cap; stopping");
    ASSERT_NE(cap, lines.end());
    // The neighbours of the cap line fix the order: the last captured line, the cap message, then
    // the stop. The pages list holds only 0x000C, so the pages of the first capture were not
    // carried over.
    EXPECT_EQ((cap - 1)->rfind("siri remote capture: page 0x000C", 0), 0u);
    EXPECT_EQ(*(cap + 1), "siri remote capture: stopped, 4000 line(s), pages [0x000C]");
    EXPECT_EQ(input->captureVerdict(),
              "4000 reports arrived, all of them button presses. No touch report reached this computer during the recording.");

    input->stop();
    input->start();
    test::drainMainLoop();
    // Down was not pressed earlier in this test, so the single line counted can only come from the
    // new session, whose raw line count starts again.
    send({1, 0x43, 0, 0, 0});
    EXPECT_EQ(countPrefix("siri remote: page 0x0C usage 0x43"), 1) << "a new session logs raw lines again";
}

TEST_F(SiriRemoteInputTest, EnrolledPresenceComparesKeyAndModel) {
    tree.add("hidraw1", "0005:0000004C:00000315", address, orlen::test::remoteDescriptor(), 1);
    input = make();
    EXPECT_EQ(input->enrolledPresence(), SiriRemoteInput::Presence::unknown) << "off";
    input->start();
    test::drainMainLoop();
    EXPECT_EQ(input->enrolledPresence(), SiriRemoteInput::Presence::present) << "no enrollment: any remote";
    input.reset();
    // The stored product is 614, which is 0x0266, while the node is 0x0315. The address alone
    // matches, and that is not enough to count as present.
    defaults.set("orlen.siriRemote.enrolledDevice", Defaults::Value::array({address, "76", "614"}));
    input = make();
    input->start();
    test::drainMainLoop();
    ASSERT_EQ(input->remotes->size(), 1u);
    EXPECT_EQ(input->enrolledPresence(), SiriRemoteInput::Presence::absent) << "same key, another product";
    // No refresh is called here, so the answer can change to unknown only if the presence check
    // reads the access itself.
    access->grant = false;
    EXPECT_EQ(input->enrolledPresence(), SiriRemoteInput::Presence::unknown) << "access read afresh";
}

TEST_F(SiriRemoteInputTest, ListensThroughTheSystemsUdevWithNoRemote) {
    // Uses the system's own sources in place of the fixture tree, so it shows that opening works
    // without a remote. It counts on no Apple TV remote being attached to the machine that runs
    // it.
    input = std::make_unique<SiriRemoteInput>(SiriRemoteInput::Dependencies{
        defaults, timeline, access, SiriRemoteInput::systemSources(timeline), nav, wizard,
        [this](const std::string& line) { lines.push_back(line); },
        [](std::function<void()> fn) { MainQueue::post(std::move(fn)); }});
    input->start();
    test::drainMainLoop();
    EXPECT_TRUE(input->listening());
    EXPECT_EQ(input->openError.get(), std::nullopt);
    EXPECT_EQ(lines.front(), "siri remote: listening (session 1)");
    EXPECT_EQ(countPrefix("siri remote: interface attached"), 0) << "no Apple TV remote on a build machine";
    input->stop();
}

}  // namespace
