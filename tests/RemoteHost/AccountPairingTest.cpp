// Pairing by account against a loopback account service, with the secret
// file on disk and an injected clock: when the root secret is replaced (sign-
// out, household revocation, Forget, a failed write), what is published and
// how often, the address rule, and replacements from two threads at once.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "MediaControl/ControlBytes.hpp"
#include "OrlenAccount/AccountMacsDocument.hpp"
#include "OrlenAccount/AccountSecretFile.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "RemoteHost/AccountPairing.hpp"
#include "support/FakeAccountService.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

namespace orlen::account_pairing_tests {
namespace {

namespace fs = std::filesystem;
using Address = NetworkInterfaces::Address;

constexpr const char* kAna = "Ana@Example.com";
constexpr const char* kDoc = AccountMacsSync::app;
constexpr const char* kFingerprint = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Real seconds since 1970. The manual clock starts from this value, so the stamps the file system
// puts on the secret file and the times in the tokens lie on the same scale as the injected clock.
double wallNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The parameters are in another order than the struct's fields (name, up, loopback, v4, text,
// physical), so the three that rarely vary can be left out: up, IPv4, not loopback.
Address address(std::string name, std::string text, bool physical, bool up = true, bool v4 = true,
                bool loopback = false) {
    return Address{std::move(name), up, loopback, v4, std::move(text), physical};
}

TEST(AccountPairingAddresses, PrivateIPv4OfHardwareFirstAndTheRestOnlyWithoutIt) {
    struct Case {
        const char* what;
        std::vector<Address> addresses;
        std::vector<std::string> published;
    };
    const std::vector<Case> cases = {
        {"en0, bridge100, utun3 and en1 (172.15 is outside 172.16/12); the bridge and tunnel have no device",
         {address("en0", "192.168.1.20", true), address("bridge100", "10.0.0.1", false),
          address("utun3", "172.20.0.5", false), address("en1", "172.15.0.9", true)},
         {"192.168.1.20"}},
        {"the same with every interface on hardware: by name",
         {address("en0", "192.168.1.20", true), address("bridge100", "10.0.0.1", true),
          address("utun3", "172.20.0.5", true), address("en1", "172.15.0.9", true)},
         {"10.0.0.1", "192.168.1.20", "172.20.0.5"}},
        {"a Linux desktop with containers and virtual machines",
         {address("wlp2s0", "192.168.1.31", true), address("docker0", "172.17.0.1", false),
          address("enp3s0", "10.0.0.12", true), address("virbr0", "192.168.122.1", false),
          address("veth12ab", "172.18.0.1", false)},
         {"10.0.0.12", "192.168.1.31"}},
        {"a virtual-only machine: its bridges and tunnels, by name",
         {address("virbr0", "192.168.122.1", false), address("docker0", "172.17.0.1", false),
          address("tun0", "10.8.0.6", false)},
         {"172.17.0.1", "10.8.0.6", "192.168.122.1"}},
        {"hardware without a private address does not hide the rest",
         {address("enp3s0", "203.0.113.7", true), address("br-1a2b", "172.19.0.1", false)},
         {"172.19.0.1"}},
        {"down, loopback and IPv6 are left out; one interface keeps its order",
         {address("eth0", "192.168.1.5", true, false), address("lo", "10.0.0.1", false, true, true, true),
          address("eth1", "fd00::1", true, true, false), address("eth1", "10.1.0.9", true),
          address("eth1", "10.1.0.2", true)},
         {"10.1.0.9", "10.1.0.2"}},
        {"172 with a second number that is not a number or out of range",
         {address("eth0", "172.x.0.1", true), address("eth0", "172.32.0.1", true), address("eth0", "172.16.0.1", true),
          address("eth0", "172.31.255.1", true), address("eth0", "11.0.0.1", true), address("eth0", "192.169.0.1", true)},
         {"172.16.0.1", "172.31.255.1"}},
        {"nothing private", {address("eth0", "8.8.8.8", true)}, {}},
    };
    // An expectation rather than an assertion, so one failing case does not hide the ones after
    // it; the vectors are compared whole, order included.
    for (const Case& c : cases) EXPECT_EQ(AccountPairing::lanIPv4(c.addresses), c.published) << c.what;
}

// The system's enumeration inside a network namespace of the test's own,
// with interfaces of its own (no device behind them) and nothing else.
TEST(AccountPairingAddresses, TheSystemsEnumerationInANamespaceOfOurOwn) {
    // Root is necessary but may not be enough: inside a container unshare can still be refused.
    // Then made stays false and the test skips after the join.
    if (::geteuid() != 0) GTEST_SKIP() << "a network namespace needs root";
    std::vector<std::string> seen;
    bool made = false;
    // A thread of its own, because unshare moves just the calling thread: the rest of the program
    // keeps the machine's network. The namespace goes when its last member ends, taking the
    // interfaces with it, so there are no clean-up commands. Both seen and made are read after the
    // join and need no lock.
    std::thread inside([&] {
        // Only this thread (and the commands it starts) enters the namespace.
        if (::unshare(CLONE_NEWNET) != 0) return;
        // Dummy interfaces, or empty bridges where the kernel has no dummy driver.
        const char* steps =
            "add() { ip link add $1 type dummy 2>/dev/null || ip link add $1 type bridge; } && "
            "ip link set lo up && add orltb && add orlta && add orltc && ip addr add 10.9.0.2/24 dev orltb && "
            "ip addr add 192.168.50.7/24 dev orlta && ip addr add 172.15.0.1/24 dev orlta && "
            "ip addr add 10.7.0.1/24 dev orltc && ip -6 addr add fd00::7/64 dev orltb && "
            "ip link set orlta up && ip link set orltb up";
        // The steps are chained with &&, so a single failing command gives a non-zero status and a
        // skip instead of a misleading comparison.
        made = std::system(steps) == 0;
        if (!made) return;
        auto all = NetworkInterfaces::addresses();
        if (all) seen = AccountPairing::lanIPv4(*all);
    });
    inside.join();
    if (!made) GTEST_SKIP() << "no ip command or no dummy interfaces here";
    // orltc is down; 172.15 is outside the range; loopback and IPv6 are left out.
    EXPECT_EQ(seen, (std::vector<std::string>{"192.168.50.7", "10.9.0.2"}));
}

TEST(AccountPairingSecrets, TheAccountSecretIgnoresLetterCaseOfTheAddress) {
    const Bytes root(32, 7);
    EXPECT_EQ(AccountPairing::accountSecret(root, "Ana@Example.COM"), AccountPairing::accountSecret(root, "ana@example.com"));
    EXPECT_NE(AccountPairing::accountSecret(root, "ana@example.com"), AccountPairing::accountSecret(root, "bo@example.com"));
    EXPECT_NE(AccountPairing::accountSecret(root, "ana@example.com"), AccountPairing::accountSecret(Bytes(32, 8), "ana@example.com"));
    // The derivation written out by hand: the label, then the lower-cased address with nothing
    // between them, under HMAC-SHA256 keyed with the root secret. The comparisons above would
    // still hold if the label changed; this one would not.
    std::string message = "orlen-account-secret-v01ana@example.com";
    auto expected = ControlBytes::hmacSha256(root, asBytes(message));
    EXPECT_EQ(AccountPairing::accountSecret(root, "ANA@example.com"), Bytes(expected.begin(), expected.end()));
}

// Members are destroyed in reverse order, so pairing stands last: its callbacks capture this and
// use lines, linesLock and interfaces, which must outlive it. For the same reason defaults, center
// and service come before signedIn, and signedIn before account.
class AccountPairingTest : public ::testing::Test {
protected:
    test::FakeAccountService service;
    NotificationCenter center;
    Defaults defaults{"account-pairing-test", test::freshFolder("prefs"), Defaults::Mode::Memory};
    test::TestAccount signedIn{defaults, center, {service.origin()}};
    AccountSession account{signedIn.kit};
    HttpClient http;
    // Time stands still between calls to advance or setWall, so a test can compare stamps exactly.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(wallNow());
    fs::path support = test::freshFolder("support") / "Orlen Player";
    // Guards lines, because the two-thread test calls the pairing, and with it possibly the log
    // callback, from a second thread.
    std::mutex linesLock;
    std::vector<std::string> lines;
    // The callback in make reads this list whenever it is called, so a test can change the network
    // between two publications without building a new pairing.
    std::vector<Address> interfaces = {address("enp3s0", "192.168.1.20", true), address("wlp2s0", "10.0.0.4", true)};
    bool testInstance = false;
    std::unique_ptr<AccountPairing> pairing;

    // The order counts: the account must exist in the service before signIn asks for a token for
    // it.
    void SetUp() override {
        service.addAccount("ana@example.com", "sync-ana");
        service.serveDocument(kDoc);
        signIn();
        make();
    }
    // Can be called again in a test: the new pairing is built before the old one is destroyed, and
    // it gets the same folder, defaults and clock, so it finds whatever secret file the old one
    // left.
    void make() {
        // The key install-1 is the one published() looks up in the document; the two must stay the
        // same.
        pairing = std::make_unique<AccountPairing>(AccountPairing::Options{
            account, http, support, defaults, clock, testInstance, [] { return std::string("install-1"); },
            [] { return std::string("Living room"); },
            [this](const std::string& line) {
                std::lock_guard g(linesLock);
                lines.push_back(line);
            },
            [this] { return std::optional(interfaces); }});
    }
    // The token runs for two hours of real time, not of the manual clock, so moving that clock by
    // days does not change the token itself.
    void signIn() { signedIn.signIn(service.tokenFor("ana@example.com", wallNow() + 7200, wallNow()), kAna, "sync-ana"); }
    void signOut() { signedIn.signIn("", "", std::nullopt); }
    // Empties the list as it reads it, so each check sees just the lines written since the last
    // call.
    std::vector<std::string> takeLines() {
        std::lock_guard g(linesLock);
        return std::exchange(lines, {});
    }
    // True means the completion ran, not that anything was published: refusals and service errors
    // complete too. Tests must look at the lines, the write count or the record for the outcome.
    // The completion is awaited by running the main queue.
    bool publish(std::uint16_t port = 50443, std::optional<std::string> fingerprint = kFingerprint) {
        bool done = false;
        pairing->publish(port, std::move(fingerprint), [&] { done = true; });
        return MainQueue::runUntil([&] { return done; }, test::waitCeiling);
    }
    // The Forget path: it replaces the root secret and then publishes. It also completes when the
    // replacement fails, so true says nothing about success.
    bool rotate(std::uint16_t port = 50443) {
        bool done = false;
        pairing->rotate(port, kFingerprint, [&] { done = true; });
        return MainQueue::runUntil([&] { return done; }, test::waitCeiling);
    }
    // Reads the file without going through the pairing, whose secret() would create a missing one
    // or replace a stale one and so change what is being checked. The manual clock decides the
    // file's age.
    std::optional<Bytes> onDisk() const { return AccountSecretFile::trusted(support / AccountPairing::secretFile, clock->wall()); }
    std::size_t writes() const { return service.document("ana@example.com", kDoc).writes; }
    // Empty in three cases: no document yet, a payload that does not decode, or no record for this
    // computer. Tests that dereference the result directly have published first.
    std::optional<AccountMac> published() const {
        auto doc = service.document("ana@example.com", kDoc);
        if (!doc.exists) return std::nullopt;
        auto decoded = AccountMacsDocument::decode(doc.payload);
        if (!decoded || !decoded->macs.contains("install-1")) return std::nullopt;
        return decoded->macs.at("install-1");
    }
    // Reads the document and writes it back with one field changed, so the record already
    // published survives the new generation.
    void generation(std::int64_t g) {
        auto doc = service.document("ana@example.com", kDoc);
        doc.sharingGeneration = g;
        service.setDocument("ana@example.com", kDoc, doc);
    }
    // Stands a folder with something in it on the temporary name, so no
    // replacement can be written until it goes.
    fs::path blockReplacements() {
        // A folder stops the write even for root, whom file permissions would not hold back, and
        // with something inside it a plain remove fails too. The caller lifts the block with
        // remove_all.
        fs::path blocker = AccountSecretFile::temporaryPath(support / AccountPairing::secretFile);
        fs::create_directories(blocker / "inside");
        return blocker;
    }
};

TEST_F(AccountPairingTest, APublicationCarriesThisComputerAndItsAccountSecret) {
    ASSERT_TRUE(publish());
    auto mac = published();
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->name, "Living room");
    // enp3s0 sorts before wlp2s0, so its address comes first.
    EXPECT_EQ(mac->hosts, (std::vector<std::string>{"192.168.1.20", "10.0.0.4"}));
    EXPECT_EQ(mac->port, 50443);
    EXPECT_TRUE(mac->tls);
    EXPECT_EQ(mac->fingerprint, kFingerprint);
    // Milliseconds, cut down to a whole number. The comparison is exact because the manual clock
    // has not moved since the publication.
    EXPECT_EQ(mac->updatedAt, static_cast<std::int64_t>(clock->wall() * 1000));
    // The URL form of base64 without padding: 32 bytes are 256 bits, at 6 bits a character 42.67,
    // so 43 characters; padding would make it 44.
    EXPECT_EQ(mac->secret.find_first_of("+/="), std::string::npos) << mac->secret;
    EXPECT_EQ(mac->secret.size(), 43u);
    auto root = pairing->secret();
    ASSERT_TRUE(root);
    // What goes into the document is derived from the root secret and the account's address; the
    // root itself stays on this computer.
    EXPECT_EQ(mac->secretData(), AccountPairing::accountSecret(*root, "ana@example.com"));
    EXPECT_EQ(pairing->currentAccountSecret(), mac->secretData());
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"account pairing: published this computer (2 address(es), port 50443)"}));
}

TEST_F(AccountPairingTest, WhatStopsAPublicationAndWhatItSays) {
    struct Case {
        const char* what;
        std::uint16_t port;
        std::optional<std::string> fingerprint;
        std::vector<Address> interfaces;
        std::vector<std::string> lines;
    };
    // Each row takes its own copy of interfaces here, before the loop starts overwriting the
    // member. The first two cases stop without a word; a missing fingerprint is logged.
    const std::vector<Case> cases = {
        {"port 0", 0, kFingerprint, interfaces, {}},
        {"no private address", 50443, kFingerprint, {address("eth0", "203.0.113.4", true)}, {}},
        {"no fingerprint", 50443, std::nullopt, interfaces, {"account pairing: not published (no certificate fingerprint)"}},
        {"an empty fingerprint", 50443, "", interfaces, {"account pairing: not published (no certificate fingerprint)"}},
    };
    for (const Case& c : cases) {
        interfaces = c.interfaces;
        ASSERT_TRUE(publish(c.port, c.fingerprint)) << c.what;
        EXPECT_EQ(takeLines(), c.lines) << c.what;
        EXPECT_EQ(writes(), 0) << c.what;
    }
    interfaces = {address("enp3s0", "192.168.1.20", true)};
    signedIn.signIn(service.tokenFor("ana@example.com", wallNow() + 7200, wallNow()), "", "sync-ana");
    ASSERT_TRUE(publish());
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"account pairing: off (no safe pairing secret for this account)"}));
    signIn();
    // Enough conflicts in a row to outlast the attempts of one publication, which then gives up
    // and reports the conflict instead of looping.
    service.giveConflicts("ana@example.com", kDoc, 4);
    ASSERT_TRUE(publish());
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"account pairing: not published (conflict)"}));
    service.service().route(std::string("/api/appsync/") + kDoc, test::FakeReply::withStatus(503));
    ASSERT_TRUE(publish());
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"account pairing: not published (http(503))"}));
}

TEST_F(AccountPairingTest, ASignedOutPeriodReplacesTheRootSecretOnce) {
    signOut();
    ASSERT_TRUE(publish());
    EXPECT_TRUE(takeLines().empty()) << "no file yet: nothing to replace";
    EXPECT_FALSE(fs::exists(support / AccountPairing::secretFile));

    // Asking for the secret creates the file even while signed out. That gives the next signed-out
    // publication something to replace.
    auto first = pairing->secret();
    ASSERT_TRUE(first);
    ASSERT_TRUE(publish());
    // Read from disk, so the check itself cannot create a secret and hide a missing replacement.
    auto second = onDisk();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    ASSERT_TRUE(publish());
    EXPECT_EQ(onDisk(), second) << "the second signed-out publication replaces nothing";
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"account pairing: signed out, root secret replaced"}));
    EXPECT_TRUE(service.requests().empty()) << "nothing is asked while signed out";

    // A publication while signed in separates the two signed-out periods; without it the next
    // signed-out one would replace nothing, as just shown.
    signIn();
    ASSERT_TRUE(publish());
    signOut();
    ASSERT_TRUE(publish());
    EXPECT_NE(onDisk(), second) << "a new signed-out period replaces it once more";
}

TEST_F(AccountPairingTest, TheHouseholdsGenerationReplacesTheSecretWhenItPassesTheAcknowledgedOne) {
    struct Step {
        std::optional<std::int64_t> acknowledged;  // stored before (none: removed)
        std::int64_t generation;
        bool replaced;
        std::int64_t storedAfter;
    };
    // Nothing stored counts as 0, so generation 1 replaces the secret and generation 0 does not,
    // though 0 is then stored. An equal number changes nothing. With 5 stored and 2 in the
    // document the secret stays and so does the 5: the stored number is not lowered.
    const Step steps[] = {
        {std::nullopt, 0, false, 0},
        {std::nullopt, 1, true, 1},
        {3, 3, false, 3},
        {3, 4, true, 4},
        {5, 2, false, 5},
    };
    for (const Step& s : steps) {
        // Set afresh for each step, so no row depends on what the one before it stored.
        if (s.acknowledged) defaults.set("orlen.accountPairing.revocationsAcknowledged", *s.acknowledged);
        else defaults.remove("orlen.accountPairing.revocationsAcknowledged");
        generation(s.generation);
        // Taken before the publication, as that is where the generation is compared and the secret
        // replaced.
        auto before = pairing->secret();
        takeLines();
        ASSERT_TRUE(publish());
        EXPECT_EQ(onDisk() != before, s.replaced) << s.generation;
        EXPECT_EQ(defaults.integer("orlen.accountPairing.revocationsAcknowledged"), s.storedAfter) << s.generation;
        auto said = takeLines();
        // The replacement is reported before the publication that follows it, so it must be the
        // first line.
        EXPECT_EQ(!said.empty() && said[0] == "account pairing: someone lost Orlen Remote in the household, secret replaced",
                  s.replaced)
            << s.generation;
        EXPECT_EQ(published()->secretData(), pairing->currentAccountSecret()) << "the record carries the new secret";
    }
}

TEST_F(AccountPairingTest, AfterAFailedReplacementNothingIsPublishedUntilOneSucceeds) {
    ASSERT_TRUE(publish());
    const int before = writes();
    const fs::path blocker = blockReplacements();
    // The completion still comes although the new secret cannot be written. The failed replacement
    // drops the old file as well: a secret meant to be forgotten must not stay in use.
    ASSERT_TRUE(rotate());
    EXPECT_TRUE(pairing->retiredButNotReplaced());
    EXPECT_FALSE(fs::exists(support / AccountPairing::secretFile)) << "the old secret went with the failure";
    EXPECT_EQ(pairing->currentAccountSecret(), std::nullopt);

    // A revocation meanwhile fails too and is not acknowledged.
    generation(1);
    clock->advance(AccountPairing::period);
    ASSERT_TRUE(publish());
    // Storing the generation here would mark the revocation as answered while no new secret
    // exists, and later publications would no longer act on it.
    EXPECT_EQ(defaults.integer("orlen.accountPairing.revocationsAcknowledged"), std::nullopt);
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(takeLines(), (std::vector<std::string>{
                               "account pairing: published this computer (2 address(es), port 50443)",
                               "account pairing: secret replacement FAILED after Forget; account pairing off",
                               "account pairing: household revocation seen, secret replacement FAILED; account pairing off "
                               "until it succeeds"}));

    fs::remove_all(blocker);
    ASSERT_TRUE(rotate());
    EXPECT_FALSE(pairing->retiredButNotReplaced());
    // One successful replacement answers both the Forget and the revocation that failed earlier,
    // so the next publication need not replace the secret again.
    EXPECT_EQ(defaults.integer("orlen.accountPairing.revocationsAcknowledged"), 1) << "the revocation is answered now";
    EXPECT_EQ(writes(), before + 1);
    EXPECT_EQ(published()->secretData(), pairing->currentAccountSecret());
}

TEST_F(AccountPairingTest, FortyEightHoursOfTicksWriteTheDocumentTwice) {
    // 192 publications, the first at hour 0 and the last one period before the end, as the clock
    // moves after each. The unchanged record is written at the start and renewed once; the other
    // 190 leave the document alone.
    for (int tick = 0; tick < 48 * 4; ++tick) {
        ASSERT_TRUE(publish());
        clock->advance(AccountPairing::period);
    }
    EXPECT_EQ(writes(), 2);
}

TEST_F(AccountPairingTest, AStaleRootSecretIsReplacedOnTheNextRead) {
    auto first = pairing->secret();
    ASSERT_TRUE(publish());
    auto before = published()->secret;
    // The clock where the file turns 30 days old; a file written from now on
    // is younger (the file system's stamps are a few milliseconds coarse).
    FileDescriptor fd = FileDescriptor::openForReading((support / AccountPairing::secretFile).string());
    auto status = FileStatus::ofDescriptor(fd.get());
    ASSERT_TRUE(status);
    // Not every file system reports when a file was created; the time of the last change stands in
    // for it.
    const double born = status->bornAt.value_or(status->modifiedAt);
    // Exactly the maximum age, which already counts as stale.
    clock->setWall(born + AccountSecretFile::maxAge);
    // Waits in real time, since the file system stamps the new file by the real clock. If the old
    // file was born at 1000.00, the new one is born after 1000.05 and is at least 0.05 s short of
    // the maximum age on the manual clock. Born in the same instant, it would be stale at once.
    ASSERT_TRUE(MainQueue::runUntil([&] { return wallNow() > born + 0.05; }, test::waitCeiling));
    auto second = pairing->secret();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // Addresses, port and name are as before; the changed secret alone must be enough for a new
    // write.
    ASSERT_TRUE(publish());
    EXPECT_NE(published()->secret, before);
}

TEST_F(AccountPairingTest, StartPublishesAtOnceAndKeepsATimerOutsideATestCopy) {
    pairing->start([] { return std::uint16_t(50443); }, [] { return std::optional<std::string>(kFingerprint); });
    EXPECT_TRUE(pairing->scheduled());
    // The record appears before the log line does. Waiting for both lets the first publication
    // finish before make destroys this pairing. The second wait empties the lines as it polls.
    ASSERT_TRUE(MainQueue::runUntil([&] { return published().has_value(); }, test::waitCeiling));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !takeLines().empty(); }, test::waitCeiling));

    // Handed over when the pairing is built, hence the call to make after it.
    testInstance = true;
    make();
    // Counted just before start, so any further request would come from the test copy.
    const std::size_t asked = service.requests().size();
    pairing->start([] { return std::uint16_t(50443); }, [] { return std::optional<std::string>(kFingerprint); });
    EXPECT_FALSE(pairing->scheduled());
    // Lets work that start might have queued run first; without this the unchanged count would
    // prove nothing.
    EXPECT_TRUE(test::drainMainLoop());
    EXPECT_EQ(service.requests().size(), asked);
}

TEST_F(AccountPairingTest, ReplacementsFromTwoThreadsNeverSwitchPairingOff) {
    std::atomic<bool> stop{false};
    // Atomic because both threads add to failures and the main thread watches rounds.
    std::atomic<int> failures{0}, rounds{0};
    std::thread server([&] {
        // The control server's thread: account codes and replacements.
        while (!stop) {
            // Each call may fall in the middle of a replacement by the main thread. An empty
            // answer at such a moment would mean a reader saw the gap between the old secret and
            // the new one.
            if (!pairing->replaceSecret()) ++failures;
            if (!pairing->secret()) ++failures;
            if (!pairing->currentAccountSecret()) ++failures;
            ++rounds;
        }
    });
    // The main loop's side: Forget rotations with their publications.
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(rotate());
        if (!pairing->secret()) ++failures;
    }
    // The main thread may finish its 60 rotations early; this makes sure the other thread had its
    // share of rounds too.
    ASSERT_TRUE(MainQueue::runUntil([&] { return rounds.load() >= 60; }, test::waitCeiling));
    stop = true;
    // The join comes before the final checks, so no replacement is still under way when the file
    // and its temporary name are looked at.
    server.join();
    EXPECT_EQ(failures.load(), 0);
    for (const auto& line : takeLines()) EXPECT_EQ(line.find("FAILED"), std::string::npos) << line;
    EXPECT_FALSE(pairing->retiredButNotReplaced());
    EXPECT_TRUE(onDisk());
    EXPECT_FALSE(fs::exists(AccountSecretFile::temporaryPath(support / AccountPairing::secretFile)));
}

}  // namespace
}  // namespace orlen::account_pairing_tests
