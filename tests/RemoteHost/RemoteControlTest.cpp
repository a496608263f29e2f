// Starting the remote host: the port it asks for and stores, a preferred port
// held elsewhere, a damaged identity, a bad pairing file, and the
// installation id.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Ascii.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "ControlNetwork/ControlClient.hpp"
#include "MediaControl/ControlLog.hpp"
#include "Platform/MainQueue.hpp"
#include "ControlNetwork/JSONPairingStore.hpp"
#include "ControlNetwork/RelayClient.hpp"
#include "Core/Hex.hpp"
#include "MediaControl/ControlError.hpp"
#include "MediaControl/RelayKeys.hpp"
#include "MediaControl/RequestSigner.hpp"
#include "Support/SupportSettings.hpp"
#include "support/FakeRelay.hpp"
#include "support/PrivateBus.hpp"
#include <chrono>
#include <future>
#include <thread>
#include "Platform/NotificationCenter.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "RemoteHostVerify/RemoteHostVerify.hpp"
#include "support/Waits.hpp"
#include "support/RemoteHooks.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "MediaControl/AccountPairingCode.hpp"
#include "OrlenAccount/AccountMacsDocument.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "Platform/HttpClient.hpp"
#include "RemoteHost/AccountPairing.hpp"
#include "support/FakeAccountService.hpp"
#include "support/TestAccount.hpp"
#include "support/WallNow.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// Tests RemoteControl from its pure port and path rules up to running hosts, with a phone client,
// a fake relay and a fake account service on the other side. The fixture's envFor gives a host its
// own support folder under one temporary root, so several hosts can run within a test. What a host
// reads at its start, such as pairings, relay settings or a damaged file, is put in place before
// start is called. Results that arrive later are awaited with MainQueue::runUntil, which keeps the
// main queue turning while the test waits.
TEST(RemoteControlPorts, AskedAndStored) {
    struct Case {
        // Wider than a port, so that a stored value out of range reaches askedPort whole. As 16
        // bits, 70000 would already have wrapped to 4464 and could not be clamped to 65535.
        std::optional<std::int64_t> preference;
        std::uint16_t asked;
        std::uint16_t bound;
        bool test;
        bool stored;
    };
    // A bound port is stored when the choice was free or the port asked for was obtained. So 70000
    // asks for 65535, gets it and is stored, while 8443 that ended on 50999 is not. A bound port
    // of 0 is not stored either.
    const std::vector<Case> cases = {
        {std::nullopt, 0, 50123, false, true},  // no preference: the chosen port is kept
        {0, 0, 50123, false, true},
        {80, 0, 50123, false, false},     // 1..1024 asks for any port and is never rewritten
        {1024, 0, 50123, false, false},
        {1025, 1025, 1025, false, true},
        {8443, 8443, 50999, false, false},  // the preferred port was busy: left as it was
        {70000, 65535, 65535, false, true},
        {std::nullopt, 0, 50123, true, false},  // a test instance never stores
        {std::nullopt, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteControl::askedPort(c.preference), c.asked) << c.preference.value_or(-1);
        EXPECT_EQ(RemoteControl::storesPort(c.bound, c.preference, c.test), c.stored) << c.preference.value_or(-1);
    }
}

// What the host's setup makes of a copy's variables: a test copy (any
// verification or probe variable) listens on loopback only; its relay only
// with exactly "1"; its pairing link file only when named.
TEST(RemoteHostVerify, ArmingRules) {
    struct Case {
        const char* name;
        EnvMap env;
        bool test, relay;
        fs::path linkFile;
    };
    const std::vector<Case> cases = {
        {"a user's copy", {{"HOME", "/h"}}, false, false, ""},
        {"a probe alone", {{"ORLEN_PROBE_TVMODE", "1"}}, true, false, ""},
        {"relay asked", {{RemoteHostVerify::relayVariable, "1"}}, true, true, ""},
        {"relay not exactly 1", {{RemoteHostVerify::relayVariable, "true"}}, true, false, ""},
        {"an empty link file", {{RemoteHostVerify::pairingLinkFileVariable, ""}}, true, false, ""},
        {"link file named", {{RemoteHostVerify::pairingLinkFileVariable, "/tmp/l"}}, true, false, "/tmp/l"},
    };
    for (const Case& c : cases) {
        RemoteControl::Environment e;
        // Starts as the opposite of what the case expects, so apply has to write the field in both
        // directions. If it left the field alone, the check below would fail.
        e.loopbackOnly = !c.test;
        RemoteHostVerify::read(c.env).apply(e);
        EXPECT_EQ(e.testInstance, c.test) << c.name;
        EXPECT_EQ(e.loopbackOnly, c.test) << c.name;
        EXPECT_EQ(e.relayInTest, c.relay) << c.name;
        EXPECT_EQ(e.pairingLinkFile, c.linkFile) << c.name;
    }
}

class RemoteControlStart : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's folder.
        // A folder left by an earlier process with the same id is removed first.
        root = fs::temp_directory_path() / ("orlen-remote-control-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // Where the hosts' commands post their notices.
    NotificationCenter notifications;
    // Being members of the fixture, this and the notification center outlive the hosts, which are
    // locals of the test bodies.
    OrlenLiveWork liveWork;

    // The name picks the support and log folders, so hosts with different names share neither
    // identity nor pairings. The defaults are kept as a pointer and must outlive the host that
    // gets this environment.
    RemoteControl::Environment envFor(const std::string& name, Defaults& defaults, bool testInstance = false) {
        RemoteControl::Environment e;
        e.support = root / name;
        e.defaults = &defaults;
        e.testInstance = testInstance;
        e.logFolder = root / (name + "-logs");
        // Keeps the listener off the network unless a test turns this off again.
        e.loopbackOnly = true;
        e.clock = Clock::system();  // the phones sign on real time
        test::withoutPages(e.commands);
        return e;
    }
    fs::path root;
};

TEST_F(RemoteControlStart, StoresTheChosenPortAndFallsBackFromABusyOne) {
    Defaults first("first", root, Defaults::Mode::Memory);
    RemoteControl a(envFor("a", first), notifications, liveWork);
    a.start(nullptr);
    ASSERT_TRUE(a.running()) << a.failure.get().value_or("");
    EXPECT_NE(a.port.get(), 0);
    EXPECT_EQ(first.integer(SupportSettings::remotePort.key()), a.port.get());
    EXPECT_EQ(a.fingerprint.get()->size(), 64u);
    // The whole map is compared, so an additional key in the record would fail as well.
    EXPECT_EQ(a.txtRecord(), (std::map<std::string, std::string>{{"control", std::to_string(a.port.get())},
                                                                 {"tls", "1"}}));
    a.start(nullptr);  // running: nothing happens
    // The second start returned before it was counted as an attempt.
    EXPECT_EQ(a.life().attempts, 1);

    // A second copy preferring the port the first one holds gets another one,
    // with no failure, and leaves its preference alone.
    Defaults second("second", root, Defaults::Mode::Memory);
    // Host a is still alive and holds this port, so b's first choice is certain to be busy.
    second.set(SupportSettings::remotePort.key(), std::int64_t(a.port.get()));
    RemoteControl b(envFor("b", second), notifications, liveWork);
    b.start(nullptr);
    ASSERT_TRUE(b.running());
    EXPECT_NE(b.port.get(), a.port.get());
    EXPECT_FALSE(b.failure.get());
    // The preference still names the port it could not get, so a later start of b asks for that
    // one again.
    EXPECT_EQ(second.integer(SupportSettings::remotePort.key()), a.port.get());

    // A test instance never stores.
    Defaults third("third", root, Defaults::Mode::Memory);
    RemoteControl c(envFor("c", third, true), notifications, liveWork);
    c.start(nullptr);
    ASSERT_TRUE(c.running());
    EXPECT_FALSE(third.integer(SupportSettings::remotePort.key()));
}

TEST_F(RemoteControlStart, DamagedIdentityAndBadPairingFile) {
    Defaults defaults("d", root, Defaults::Mode::Memory);
    fs::create_directories(root / "reset");
    // This is valid JSON without an identity in it. The host makes a new identity and runs, but
    // says so in failure, because phones that know the old fingerprint have to pair again.
    std::ofstream(root / "reset" / "remote-identity.json") << "{}";
    RemoteControl reset(envFor("reset", defaults), notifications, liveWork);
    reset.start(nullptr);
    EXPECT_TRUE(reset.running());
    ASSERT_TRUE(reset.failure.get());
    // The text between the two checked ends is the cause, which is left open here.
    EXPECT_TRUE(reset.failure.get()->starts_with("The remote's identity was reset: ")) << *reset.failure.get();
    EXPECT_TRUE(reset.failure.get()->ends_with("pair again.")) << *reset.failure.get();

    fs::create_directories(root / "bad");
    // Unlike a damaged identity, unreadable pairings stop the start: going on with an empty list
    // would drop the paired phones without a word.
    std::ofstream(root / "bad" / "remote-pairings.json") << "not json";
    // Both hosts use the same Defaults, where the first has stored its port. This one therefore
    // prefers a port that is taken and gets another, which does not count as a failure, so the
    // last check of this test still holds.
    RemoteControl bad(envFor("bad", defaults), notifications, liveWork);
    bad.start(nullptr);
    EXPECT_FALSE(bad.running());
    ASSERT_TRUE(bad.failure.get());
    EXPECT_TRUE(bad.failure.get()->starts_with("The remote could not start: ")) << *bad.failure.get();
    // A failed start leaves neither a port nor a record to advertise.
    EXPECT_EQ(bad.port.get(), 0);
    EXPECT_TRUE(bad.txtRecord().empty());
    // The file is left for the user; a later start tries every step again.
    EXPECT_EQ(*AtomicFile::read(root / "bad" / "remote-pairings.json"), "not json");
    fs::remove(root / "bad" / "remote-pairings.json");
    // The failed start did not mark the host as running, so the same object can be started again,
    // and success clears the old failure.
    bad.start(nullptr);
    EXPECT_TRUE(bad.running());
    EXPECT_FALSE(bad.failure.get());
}

TEST_F(RemoteControlStart, TestCopyWritesAPairingLinkThePhoneClientPairsWith) {
    Defaults defaults("link", root, Defaults::Mode::Memory);
    const fs::path linkFile = root / "link.txt";
    RemoteControl::Environment e = envFor("link", defaults, true);
    // Allows the relay in a test instance. No address is set, so the log line checked below has to
    // name the missing address as the reason.
    e.relayInTest = true;
    e.pairingLinkFile = linkFile;
    RemoteControl host(e, notifications, liveWork);
    host.start(nullptr);
    ASSERT_TRUE(host.running());
    auto text = AtomicFile::read(linkFile);
    ASSERT_TRUE(text);
    // The file holds a live pairing code, so nobody but the owner may read it.
    EXPECT_EQ((fs::status(linkFile).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
    auto link = PairingLink::fromURL(*text);
    ASSERT_TRUE(link) << *text;
    EXPECT_EQ(link->controlURL(), "https://127.0.0.1:" + std::to_string(host.port.get()));
    EXPECT_EQ(link->fingerprint(), *host.fingerprint.get());

    // Address, code and fingerprint are taken from the link alone, which shows that the link is
    // enough for a phone to pair.
    ControlClient phone(link->controlURL(), "0F1E2D3C-phone", "Test phone", std::nullopt, link->fingerprint(), nullptr, test::wallNow());
    phone.pair(link->code());
    EXPECT_TRUE(phone.isPaired());
    // pair can return before the host's list has the phone, so the list is awaited.
    ASSERT_TRUE(MainQueue::runUntil([&] { return host.paired.get().size() == 1; }, test::waitCeiling));
    EXPECT_EQ(host.paired.get()[0].deviceId, "0F1E2D3C-phone");

    // The control log reaches the file and the list from the start on.
    host.log().flush();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !host.activity().recent.get().empty(); }, test::waitCeiling));
    bool relayLine = false;
    // The whole list is searched by line endings, since other lines may surround this one and each
    // line has a prefix before its text.
    for (const auto& l : host.activity().recent.get())
        relayLine = relayLine || l.ends_with("relay: not started (no relay address is configured)");
    EXPECT_TRUE(relayLine);
    EXPECT_FALSE(host.relayRunning.get()) << "no relay address: phones reach this computer at home only";

    // A removal that cannot be written is logged, and the phone stays listed.
    const fs::path pairings = root / "link" / "remote-pairings.json";
    fs::rename(pairings, root / "pairings.moved");
    // A directory with something in it now has the name of the pairing file, so neither a write
    // nor a rename can land there. Unlike taking away permissions, this also works when the tests
    // run as root.
    fs::create_directories(pairings / "blocked");
    host.forget("0F1E2D3C-phone");
    ASSERT_TRUE(MainQueue::runUntil([&] {
        for (const auto& l : host.activity().recent.get())
            if (l.find("  forget: could not remove 0F1E2D3C: ") != std::string::npos) return true;
        return false;
    }, test::waitCeiling));
    EXPECT_EQ(host.paired.get().size(), 1u);
    fs::remove_all(pairings);
    // The real file has to be back before the second forget, which then can write the removal.
    fs::rename(root / "pairings.moved", pairings);
    host.forget("0F1E2D3C-phone");
    // Checked without waiting: the list is already updated when forget returns.
    EXPECT_TRUE(host.paired.get().empty());
    host.endPairing();
    // Ending the pairing withdraws the code, and without a code there is no link.
    EXPECT_FALSE(host.pairLink());
}

// Pairing by account through the host: the server's start publishes this
// computer with its port and fingerprint, a phone pairs with the account code
// of the published secret, and a Forget replaces the secret so that the old
// code no longer pairs while the new one does.
TEST_F(RemoteControlStart, PairingByAccountFollowsThePublishedSecretAndForget) {
    test::FakeAccountService service;
    service.addAccount("ana@example.com", "sync-ana");
    service.serveDocument(AccountMacsSync::app);
    Defaults defaults("account", root, Defaults::Mode::Memory);
    test::TestAccount signedIn{defaults, notifications, {service.origin()}};
    // Real time, because the account pairing runs on the system clock too; the token is good for
    // an hour from now.
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    signedIn.signIn(service.tokenFor("ana@example.com", now + 3600, now), "ana@example.com", "sync-ana");
    AccountSession session(signedIn.kit);
    HttpClient http;
    RemoteControl::Environment e = envFor("account", defaults);
    // install-a is the key under which this computer appears in the account document, and record()
    // below looks it up by that name.
    AccountPairing pairing({session, http, e.support, defaults, Clock::system(), false, [] { return std::string("install-a"); },
                            [] { return std::string("Den"); }, [](const std::string& line) { ControlLog::note(line); },
                            [] {
                                // A fixed interface makes the published addresses independent of
                                // the machine that runs the test.
                                return std::optional(std::vector<NetworkInterfaces::Address>{
                                    {"enp3s0", true, false, true, "192.168.1.20", true}});
                            }});
    // Handed over as a pointer. The pairing is declared before the host and so outlives it.
    e.accountPairing = &pairing;
    RemoteControl host(e, notifications, liveWork);
    host.start(nullptr);
    ASSERT_TRUE(host.running());
    // start has merely scheduled the publishing; the document appears later, while the main queue
    // runs.
    EXPECT_TRUE(pairing.scheduled());

    auto record = [&]() -> std::optional<AccountMac> {
        auto doc = service.document("ana@example.com", AccountMacsSync::app);
        auto decoded = AccountMacsDocument::decode(doc.payload);
        // No document yet, one that does not decode and one without this computer all give
        // nullopt, so record() can be polled from the start.
        if (!doc.exists || !decoded || !decoded->macs.contains("install-a")) return std::nullopt;
        return decoded->macs.at("install-a");
    };
    ASSERT_TRUE(MainQueue::runUntil([&] { return record().has_value(); }, test::waitCeiling));
    EXPECT_EQ(record()->port, host.port.get());
    EXPECT_EQ(record()->fingerprint, host.fingerprint.get());

    // The host listens on loopback, so the phone uses this address and not the published
    // 192.168.1.20.
    const std::string url = "https://127.0.0.1:" + std::to_string(host.port.get());
    // The code is computed from the published secret, as a phone signed in to the account would
    // do. It is kept because forget replaces that secret.
    const std::string oldCode = AccountPairingCode::code(*record()->secretData());
    ControlClient first(url, "0F1E2D3C-account", "Phone", std::nullopt, *host.fingerprint.get(), nullptr, test::wallNow());
    int changes = 0;
    // Connected before the phone pairs, so that the change cannot happen unnoticed.
    auto watch = host.changed.connect([&] { ++changes; });
    EXPECT_TRUE(host.paired.get().empty());
    first.pair(oldCode, "account");
    EXPECT_TRUE(first.isPaired());
    // No code is on screen and nothing ticks: the paired list follows the
    // store's change itself, and its watchers (the Remote pane) hear of it.
    ASSERT_TRUE(MainQueue::runUntil([&] { return host.paired.get().size() == 1; }, test::waitCeiling));
    EXPECT_EQ(host.paired.get()[0].deviceId, "0F1E2D3C-account");
    EXPECT_TRUE(MainQueue::runUntil([&] { return changes >= 1; }, test::waitCeiling));
    // changes is declared after the host and is destroyed before it. A later change, such as the
    // one from forget, must not reach it through this connection.
    watch.disconnect();

    const std::string before = record()->secret;
    host.forget("0F1E2D3C-account");
    // Waits until the service has the new secret, so that the new code can be computed from the
    // document below.
    ASSERT_TRUE(MainQueue::runUntil([&] { return record() && record()->secret != before; }, test::waitCeiling));
    ControlClient second(url, "1A2B3C4D-account", "Phone 2", std::nullopt, *host.fingerprint.get(), nullptr, test::wallNow());
    // ControlHTTPError means that the server answered and refused, which a broken connection would
    // not show. The same client then pairs with the new code, so the refusal does not use it up.
    EXPECT_THROW(second.pair(oldCode, "account"), ControlHTTPError);
    second.pair(AccountPairingCode::code(*record()->secretData()), "account");
    EXPECT_TRUE(second.isPaired());
}

// A link file left from an earlier copy is replaced at the start; the host
// takes its link away when it goes, unless another copy has written since.
TEST_F(RemoteControlStart, TheLinkFileIsReplacedAtStartAndRemovedWithTheHost) {
    struct Case {
        const char* name;
        std::optional<std::string> writtenMeanwhile;
        bool remains;
    };
    // In the second case another link is written while the host runs. The host has to notice that
    // the content is no longer its own and leave the file.
    for (const Case& c : {Case{"ours", std::nullopt, false}, Case{"theirs", "orlen://pair?c=111111", true}}) {
        SCOPED_TRACE(c.name);
        Defaults defaults(c.name, root, Defaults::Mode::Memory);
        const fs::path linkFile = root / (std::string(c.name) + "-link.txt");
        // write returns an error when it fails, so false means written. Mode 0644 is wider than
        // what the host uses, and the check of the permissions below shows that the new file does
        // not take it over.
        ASSERT_FALSE(AtomicFile::write(linkFile, "orlen://pair?c=000000", 0644));
        RemoteControl::Environment e = envFor(c.name, defaults, true);
        e.relayInTest = true;
        e.pairingLinkFile = linkFile;
        {
            // The inner block ends the host's life, so the checks after it see what its destructor
            // left behind.
            RemoteControl host(e, notifications, liveWork);
            host.start(nullptr);
            auto text = AtomicFile::read(linkFile);
            ASSERT_TRUE(text);
            ASSERT_TRUE(PairingLink::fromURL(*text)) << *text;
            // Comparing with the live code proves that the link is the host's own and not the one
            // left from before.
            EXPECT_EQ(PairingLink::fromURL(*text)->code(), host.code.get()->digits);
            EXPECT_EQ((fs::status(linkFile).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
            if (c.writtenMeanwhile) { ASSERT_FALSE(AtomicFile::write(linkFile, *c.writtenMeanwhile, 0600)); }
        }
        EXPECT_EQ(fs::exists(linkFile), c.remains);
        if (c.remains) { EXPECT_EQ(AtomicFile::read(linkFile), c.writtenMeanwhile); }
    }
}

TEST_F(RemoteControlStart, NoLinkWithoutALiveCodeOrAFingerprint) {
    Defaults defaults("nolink", root, Defaults::Mode::Memory);
    // This clock moves when the test sets it, and it serves the pairing code alone: e.clock stays
    // on real time.
    auto clock = std::make_shared<ManualClock>(1'800'000'000);
    RemoteControl::Environment e = envFor("nolink", defaults);
    e.loopbackOnly = false;
    // With loopbackOnly off, the link carries the address in the local network, so it is fixed
    // here for the comparison below.
    e.lanAddress = [] { return std::optional<std::string>("192.168.1.20"); };
    e.pairingClock = clock;
    RemoteControl host(e, notifications, liveWork);
    EXPECT_FALSE(host.pairLink());  // not listening
    host.start(nullptr);
    ASSERT_TRUE(host.running());
    host.beginPairing();
    ASSERT_TRUE(host.code.get());
    clock->setWall(host.code.get()->issuedAt + 30);
    auto link = host.pairLink();
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->url().starts_with("orlen://pair?u=https://192.168.1.20:" + std::to_string(host.port.get())));
    // A code is live for 60 seconds from issuedAt, with the end left out: at +30 there is a link,
    // at exactly +60 there is none.
    clock->setWall(host.code.get()->issuedAt + 60);
    EXPECT_FALSE(host.pairLink());
    // A clock set back to before the issue gives no link either, so a code cannot gain time that
    // way.
    clock->setWall(host.code.get()->issuedAt - 1);
    EXPECT_FALSE(host.pairLink());
}

TEST_F(RemoteControlStart, RelayLinksFollowThePairedPhonesAndReachTheServer) {
    auto ca = test::TestCA::make(root / "relay-ca");
    test::FakeRelay relay(ca, 10);
    Defaults defaults("relay", root, Defaults::Mode::Memory);
    // The relay's address and its certificate authority have to be in the defaults before start,
    // which opens the links.
    defaults.set("orlen.remote.relayBase", relay.origin());
    defaults.set("orlen.remote.relayCAFile", ca.certificate().string());
    RemoteControl::Environment e = envFor("relay", defaults, true);
    e.relayInTest = true;
    e.relayTimeScale = 0.01;
    const Bytes keyA = *Hex::decode("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const Bytes keyB = *Hex::decode("202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f");
    const std::string phoneA = "0F1E2D3C-phone-a", phoneB = "9A8B7C6D-phone-b";
    fs::create_directories(e.support);
    {
        // The record holds a hash of the key, and the key itself is passed beside it, because the
        // relay room is derived from the key. The block closes this store before the host opens
        // the same file.
        JSONPairingStore store(e.support / JSONPairingStore::fileName, true);
        store.save({phoneA, "Phone A", Pairing::keyHashOf(keyA), 1}, keyA);
        store.save({phoneB, "Phone B", Pairing::keyHashOf(keyB), 2}, keyB);
    }
    RemoteControl host(e, notifications, liveWork);
    host.start(nullptr);
    ASSERT_TRUE(host.running()) << host.failure.get().value_or("");
    EXPECT_TRUE(host.relayRunning.get());
    // There is one link for each paired phone.
    EXPECT_EQ(host.relayLinkCount(), 2u);
    // The room follows from the key alone, so the test can work out the names under which the
    // host's links must appear at the relay.
    const std::string roomA = RelayKeys::room(keyA), roomB = RelayKeys::room(keyB);
    ASSERT_TRUE(relay.waitFor([&] { return relay.connected(roomA) && relay.connected(roomB); }));
    // Reconciling again makes no new link; it publishes what connected.
    ASSERT_TRUE(MainQueue::runUntil([&] {
        // relayConnected shows what a reconcile found, so the call is repeated until both links
        // are up.
        host.reconcileRelay();
        return host.relayConnected.get() == std::set<std::string>{phoneA, phoneB};
    }, test::waitCeiling));
    // Still the first two connections, however often the loop above reconciled.
    EXPECT_EQ(relay.upgrades(), 2u);

    // A request through the relay reaches the real server's verifier: signed
    // with another key it is refused there; naming the other phone it is
    // refused by the link before any dispatch.
    auto exchange = [&](const std::string& device, const Bytes& signingKey) {
        // The phone blocks while it waits for its answer, so it runs on a thread of its own and
        // the main queue keeps turning for the host. signingKey can be captured by reference
        // because get below waits for the thread to finish.
        auto result = std::async(std::launch::async, [&, device] {
            // The connection uses keyA and so phone A's room, whichever device the request names.
            // The signature headers are what varies between the two calls.
            RelayClient phone(relay.origin(), keyA, 30, ca.certificate());
            RequestSigner signer(device, signingKey, [] {
                return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
            });
            return phone.exchange("GET", "/control/v1/state", signer.headers("GET", "/control/v1/state", ""), "");
        });
        EXPECT_TRUE(MainQueue::runUntil([&] {
            return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }, 30));
        return result.get();
    };
    auto forged = exchange(phoneA, keyB);
    EXPECT_EQ(forged.status, 401);
    // Both refusals are 401, so the body tells them apart: this is the server's own reply to a bad
    // signature, the one below is the link's.
    EXPECT_EQ(forged.body, ControlError::of(ControlError::Kind::badSignature).replyBody());
    auto other = exchange(phoneB, keyA);
    // The signature fits keyA, but the request names phone B on phone A's link. A link speaks for
    // its own phone alone.
    EXPECT_EQ(other.status, 401);
    EXPECT_EQ(other.body, "{\"error\":\"unknown_device\"}");

    // Forgetting a phone closes exactly its link.
    host.forget(phoneB);
    // The host's count drops at once, while the relay learns of the closing a little later and has
    // to be waited for.
    EXPECT_EQ(host.relayLinkCount(), 1u);
    ASSERT_TRUE(relay.waitFor([&] { return !relay.connected(roomB); }));
    EXPECT_TRUE(relay.connected(roomA));
    host.log().flush();
    ASSERT_TRUE(MainQueue::runUntil([&] {
        for (const auto& l : host.activity().recent.get())
            if (l.ends_with("relay: link for 9A8B7C6D closed (device forgotten)")) return true;
        return false;
    }, test::waitCeiling));
}

TEST(RemoteControlPath, OnlyANewUsablePathAfterTheFirstReconnects) {
    using S = NetworkPath::Status;
    struct Case {
        // The signature of the path reported before: the status, a bar and the interface names. It
        // is empty as long as nothing was reported.
        std::string before;
        NetworkPath path;
        bool reconnects;
    };
    // Two things must hold: the new path is satisfied, and its signature differs from an earlier
    // one that is not empty. A new interface that still requires a connection fails the first, the
    // same eth0 again fails the second.
    const std::vector<Case> cases = {
        {"", {S::satisfied, {"eth0"}}, false},  // the first path the monitor reports
        {"satisfied|eth0", {S::satisfied, {"eth0"}}, false},
        {"satisfied|eth0", {S::satisfied, {"eth0", "wlan0"}}, true},
        {"satisfied|eth0", {S::satisfied, {"wlan0"}}, true},
        {"unsatisfied|", {S::satisfied, {"eth0"}}, true},
        {"satisfied|eth0", {S::unsatisfied, {}}, false},
        {"satisfied|eth0", {S::requiresConnection, {"wlan0"}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteControl::pathReconnects(c.before, c.path), c.reconnects)
            << c.before << " -> " << c.path.signature();
}

TEST_F(RemoteControlStart, RelayLinksReconnectOnWakeAndOnANewUsablePath) {
    auto ca = test::TestCA::make(root / "relay-ca");
    test::FakeRelay relay(ca, 10);
    test::PrivateBus systemBus;
    // A subscription that names logind as its sender gets signals from the owner of that name, so
    // the test's bus has to own it before the signals are emitted.
    ASSERT_TRUE(systemBus.own("org.freedesktop.login1"));
    Defaults defaults("relay-wake", root, Defaults::Mode::Memory);
    defaults.set("orlen.remote.relayBase", relay.origin());
    defaults.set("orlen.remote.relayCAFile", ca.certificate().string());
    RemoteControl::Environment e = envFor("relay-wake", defaults, true);
    e.relayInTest = true;
    e.relayTimeScale = 0.01;
    e.systemBus = systemBus.address();
    NetworkPathMonitor::Handler pathHandler;
    // The test keeps the host's handler and plays the monitor itself. The returned pointer merely
    // represents the watch and does nothing when released.
    e.watchPath = [&](NetworkPathMonitor::Handler handler) -> std::shared_ptr<void> {
        pathHandler = std::move(handler);
        return std::make_shared<int>(0);
    };
    const Bytes keyA = *Hex::decode("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const Bytes keyB = *Hex::decode("202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f");
    fs::create_directories(e.support);
    {
        JSONPairingStore store(e.support / JSONPairingStore::fileName, true);
        store.save({"0F1E2D3C-phone-a", "Phone A", Pairing::keyHashOf(keyA), 1}, keyA);
        store.save({"9A8B7C6D-phone-b", "Phone B", Pairing::keyHashOf(keyB), 2}, keyB);
    }
    RemoteControl host(e, notifications, liveWork);
    host.start(nullptr);
    ASSERT_TRUE(host.running()) << host.failure.get().value_or("");
    ASSERT_TRUE(pathHandler) << "the host watches the network path once its links exist";
    const std::string roomA = RelayKeys::room(keyA), roomB = RelayKeys::room(keyB);
    // upgrades counts the connections made since the relay began and does not fall when one
    // closes. Two links that reconnect add 2 each time: 2 after the start, 4 after the new path, 6
    // after the wake.
    auto settled = [&](std::size_t upgrades) {
        return relay.waitFor([&] { return relay.upgrades() >= upgrades && relay.connected(roomA) && relay.connected(roomB); });
    };
    ASSERT_TRUE(settled(2));

    // The monitor reports from a thread of its own. The first path, a path
    // seen before and a path that reaches nowhere leave the links alone; a
    // new usable one reconnects both.
    auto report = [&](NetworkPath path) { std::thread([&, path] { pathHandler(path); }).join(); };
    // Each report joins its thread before the next begins, so the host gets the paths in this
    // order. Before the last one it has seen eth0 and then no usable path, so wlan0 is new in
    // either comparison.
    report({NetworkPath::Status::satisfied, {"eth0"}});
    report({NetworkPath::Status::satisfied, {"eth0"}});
    report({NetworkPath::Status::unsatisfied, {}});
    report({NetworkPath::Status::satisfied, {"wlan0"}});
    // The main queue has to turn here, since the reports came from other threads and the host acts
    // on them later.
    ASSERT_TRUE(MainQueue::runUntil([&] { return relay.upgrades() >= 4; }, test::waitCeiling));
    ASSERT_TRUE(settled(4));

    // logind says the computer woke: every link reconnects at once; going to
    // sleep does nothing.
    systemBus.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                   g_variant_new("(b)", TRUE));
    // PrepareForSleep carries true before the sleep and false after it, so this second signal is
    // the wake.
    systemBus.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                   g_variant_new("(b)", FALSE));
    ASSERT_TRUE(MainQueue::runUntil([&] { return relay.upgrades() >= 6; }, test::waitCeiling));
    ASSERT_TRUE(settled(6));
    // An exact count, unlike the waits above: had the sleep signal or one of the first three paths
    // reconnected the links, there would be more than 6.
    EXPECT_EQ(relay.upgrades(), 6u) << "only the new usable path and the wake reconnected";
}

TEST_F(RemoteControlStart, InstallationId) {
    const fs::path dir = root / "id";
    fs::create_directories(dir);
    // The blanks and the line end around a stored id are cut off, and the id is kept as it is.
    std::ofstream(dir / RemoteControl::macIdFile) << "  abcdefgh-1234\n";
    EXPECT_EQ(RemoteControl::installationId(dir), "abcdefgh-1234");
    // Blanks do not make a short id long enough: a new one replaces it.
    std::ofstream(dir / RemoteControl::macIdFile, std::ios::trunc) << "  abc   \n";
    const std::string fresh = RemoteControl::installationId(dir);
    EXPECT_EQ(fresh.size(), 36u);
    EXPECT_EQ(fresh, Ascii::lower(fresh));
    // The same id comes back, so the first call wrote it to the file and did not just return it.
    EXPECT_EQ(RemoteControl::installationId(dir), fresh);
    // The new file is for the owner alone, whatever mode the replaced one had.
    EXPECT_EQ((fs::status(dir / RemoteControl::macIdFile).permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace orlen
