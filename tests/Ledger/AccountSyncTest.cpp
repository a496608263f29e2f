// Two computers signed in to one account, each with its own support folder,
// syncing through the real transport and app-sync client against a loopback
// account service that keeps one versioned document as the real one does.
#include <algorithm>
#include <mutex>

#include "Core/Base64.hpp"
#include "LedgerFixture.hpp"
#include "MediaLedger/LedgerEnvelope.hpp"
#include "OrlenApp/Ledger/AccountLedgerTransport.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/WindowTracker.hpp"
#include "support/FakeAccountService.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::ledgertest {
namespace {

using test::FakeAccountService;

constexpr const char* kDocument = "orlen-player";
constexpr const char* kAna = "ana@example.com";
constexpr double kCeiling = 30;

// One computer: its own folder, account session, notification center, clock
// and transport.
struct Computer {
    fs::path support;
    NotificationCenter center;
    Defaults defaults;
    test::TestAccount signedIn;
    AccountSession account;
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>(1'800'000'000.0);
    HttpClient http;
    AccountLedgerTransport transport;
    RecordingMarks marks;
    MacLedger store;

    explicit Computer(const std::string& hub, const std::string& name)
        : support(test::freshFolder(name)),
          defaults("ledger-test", support, Defaults::Mode::Memory),
          signedIn(defaults, center, {hub}),
          account(signedIn.kit),
          transport({account, http, Timeline::system(), [](int) { return 0.01; }}),
          store(MacLedger::Options{support, (signedIn.signIn("token", kAna, "sync-ana"), account), center, time,
                                   transport, marks}) {}

    // Pushes now and waits for the answer.
    bool push() {
        std::optional<bool> result;
        store.flush([&](bool ok) { result = ok; });
        EXPECT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, kCeiling));
        return result.value_or(false);
    }
    bool waitForLine(const std::string& prefix) {
        return test::waitFor([&] { return store.lastLine().starts_with(prefix); }, kCeiling);
    }
};

class AccountSyncTest : public ::testing::Test {
protected:
    FakeAccountService service;

    void SetUp() override {
        service.addAccount(kAna, "sync-ana");
        service.serveDocument(kDocument);
    }
    FakeAccountService::Document document() const { return service.document(kAna, kDocument); }
    LedgerEnvelope envelope() const { return std::get<LedgerEnvelope>(LedgerEnvelope::decode(document().payload)); }
};

TEST_F(AccountSyncTest, AFollowOnOneComputerReachesTheOtherOnItsNextActivation) {
    Computer a(service.origin(), "mac-a"), b(service.origin(), "mac-b");
    b.store.startSyncing();
    ASSERT_TRUE(b.waitForLine("launch: merged 0 ops from the account")) << b.store.lastLine();

    ASSERT_TRUE(a.store.follow(1399, {"Game of Thrones", "hbo", std::nullopt, "search"}));
    ASSERT_TRUE(a.push()) << a.store.lastLine();
    EXPECT_EQ(a.store.lastLine(), "pushed 1 ops to the account");
    EXPECT_EQ(document().meta, (nlohmann::json{{"format", "orlenenv1"}, {"ops", 1}, {"device", a.store.deviceId()}}));
    EXPECT_FALSE(envelope().signins);

    b.time->advance(MacLedger::foregroundPullSpacing);
    b.center.post(WindowTracker::didBecomeActive);
    ASSERT_TRUE(b.waitForLine("foreground: merged 1 ops from the account")) << b.store.lastLine();
    ASSERT_EQ(b.store.ledger().materialize().followedShows().size(), 1u);
    EXPECT_EQ(b.store.ledger().materialize().followedShows()[0].tmdbID, 1399);
    // B adds its own and pushes the union; A pulls it back.
    ASSERT_TRUE(b.store.unfollow(1399));
    ASSERT_TRUE(b.push()) << b.store.lastLine();
    EXPECT_EQ(envelope().ledger->ops.size(), 2u);
}

TEST_F(AccountSyncTest, ConflictsAreTriedTwiceMoreThenReported) {
    Computer a(service.origin(), "mac-a");
    ASSERT_TRUE(a.store.follow(1, {"One", "hbo", std::nullopt, "search"}));
    service.giveConflicts(kAna, kDocument, 2);
    ASSERT_TRUE(a.push()) << a.store.lastLine();
    EXPECT_EQ(document().writes, 3);

    ASSERT_TRUE(a.store.follow(2, {"Two", "hbo", std::nullopt, "search"}));
    service.giveConflicts(kAna, kDocument, 3);
    EXPECT_FALSE(a.push());
    EXPECT_EQ(document().writes, 6);
    EXPECT_EQ(a.store.lastLine(),
              "push failed: Another device wrote to the account at the same moment; tried again and still lost the race.");
}

// Another computer's write lands between this computer's read and its
// write: the write is answered 409, and the push reads the account's copy
// again, merges the other computer's operations and writes the union under
// the new version. No operation of either computer is lost.
TEST_F(AccountSyncTest, AWriteThatLostTheRaceReadsAgainMergesAndKeepsEveryOperation) {
    Computer a(service.origin(), "mac-a"), b(service.origin(), "mac-b");
    ASSERT_TRUE(b.store.follow(2, {"Two", "hbo", std::nullopt, "search"}));
    ASSERT_TRUE(b.push()) << b.store.lastLine();
    FakeAccountService::Document written = document();
    // The account as it was before B's write; B's write lands as A writes.
    service.setDocument(kAna, kDocument, {});
    service.landBeforeNextWrite(kAna, kDocument, written);
    ASSERT_TRUE(a.store.follow(1, {"One", "hbo", std::nullopt, "search"}));
    ASSERT_TRUE(a.store.setEpisodeSeen(1, {1, 3}, true));
    auto puts = [&] {
        auto requests = service.requests();
        return std::count_if(requests.begin(), requests.end(), [](const test::FakeRequest& r) { return r.method == "PUT"; });
    };
    const auto before = puts();
    ASSERT_TRUE(a.push()) << a.store.lastLine();
    EXPECT_EQ(puts() - before, 2) << "one write refused, one kept";
    EXPECT_EQ(document().version, 2);
    EXPECT_EQ(envelope().ledger->ops.size(), 3u);
    EXPECT_EQ(a.store.lastLine(), "pushed 3 ops to the account");
    auto followed = [](const MacLedger& store) {
        std::vector<std::int64_t> ids;
        for (const auto& [id, show] : store.ledger().materialize().shows)
            if (show.followed) ids.push_back(id);
        return ids;
    };
    EXPECT_EQ(followed(a.store), (std::vector<std::int64_t>{1, 2}));
    b.store.pull("account");
    ASSERT_TRUE(b.waitForLine("account: merged 2 ops from the account")) << b.store.lastLine();
    EXPECT_EQ(followed(b.store), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(AccountSyncTest, ALegacyBareSignInsDocumentIsKeptAsTheSignInsHalf) {
    const std::string legacy = std::string(LedgerEnvelope::kSealedMagic) + std::string("\x01\x02sealed", 8);
    service.setDocument(kAna, kDocument, {.exists = true, .payload = legacy, .version = 4});
    Computer a(service.origin(), "mac-a");
    ASSERT_TRUE(a.store.seen(7, 1, 1, std::nullopt));
    ASSERT_TRUE(a.push()) << a.store.lastLine();
    auto held = envelope();
    EXPECT_EQ(held.signins, Base64::encode(asBytes(legacy)));
    ASSERT_TRUE(held.ledger);
    EXPECT_EQ(held.ledger->ops.size(), 1u);

    // A pull of a document whose ledger this computer holds merges nothing.
    a.store.pull("account");
    ASSERT_TRUE(a.waitForLine("account: merged 0 ops from the account")) << a.store.lastLine();
}

TEST_F(AccountSyncTest, AWrongSyncTokenIsTheServicesAnswerInTheLine) {
    Computer a(service.origin(), "mac-a");
    a.signedIn.signIn("token", kAna, "sync-stale");
    a.store.pull("account");
    ASSERT_TRUE(a.waitForLine("account pull failed: ")) << a.store.lastLine();
    EXPECT_EQ(a.store.lastLine(), "account pull failed: The account service answered 401.");
}

}  // namespace
}  // namespace orlen::ledgertest
