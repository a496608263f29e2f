// The keyring shared with the maker's other programs, on the test session's
// gnome-keyring, against the fake service's "/native/handoff": the launch
// signs a signed-out computer in without a window, a sign-out sticks until a
// sign-in by any road, spent tokens are deleted and others kept, one hand-off
// at a time, a newer sign-in wins, and the schedule repeats on activation and
// every hour.
#include <condition_variable>
#include <mutex>

#include "MarivoneAccount/MarivoneKeyring.hpp"
#include "SignInFixture.hpp"
#include "Platform/Timeline.hpp"
#include "Platform/WindowTracker.hpp"
#include "support/Keyring.hpp"

namespace orlen::accounttest {
namespace {

using test::FakeReply;
using test::FakeRequest;

using marivone::MarivoneKeyring;
using marivone::MarivonePro;

constexpr const char* kKeyId = "K3YID00000";
const std::string kGroup = std::string(kKeyId) + MarivoneKeyring::groupSuffix;
constexpr const char* kOther = "bo@example.com";

TEST(KeyringRules, TheGroupComesFromTheSettingElseThePublisherKey) {
    struct Case {
        std::string setting, keyId;
        std::optional<std::string> group;
    };
    const std::vector<Case> cases = {
        {"TEAM.shared.keyring", "K3YID00000", "TEAM.shared.keyring"},
        {"$(TeamIdentifierPrefix)app.marivone.keyring", "K3YID00000", "K3YID00000.app.marivone.keyring"},
        {"", "K3YID00000", "K3YID00000.app.marivone.keyring"},
        {"$(X)", "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarivoneKeyring::accessGroupOf(c.setting, c.keyId), c.group) << c.setting << "|" << c.keyId;
}

TEST(KeyringRules, OnlyTextWithTheServicePrefixIsAToken) {
    struct Case {
        const char* text;
        const char* prefix;
        bool token;
    };
    const std::vector<Case> cases = {
        {"mkr_abc", "mkr_", true},   {"mkr_", "mkr_", false},    {"MKR_abc", "mkr_", false},
        {"xmkr_abc", "mkr_", false}, {"abc", "mkr_", false},     {"mkr_abc", "", false},
        {"mk1_abc", "mk1_", false},  {"mkrxabc", "mkrx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MarivoneKeyring::isToken(c.text, c.prefix), c.token) << c.text;
}

TEST(KeyringRules, WithoutAPublisherKeyTheKeyringIsOffAndSaysSoOnce) {
    KitParts parts(true);
    KitLog log;
    parts.kit.keyring().keyringSave("mkr_abc");
    EXPECT_EQ(parts.kit.keyring().keyringLoad(), std::nullopt);
    EXPECT_EQ(log.lines, std::vector<std::string>{MarivoneKeyring::offLine});
    EXPECT_EQ(parts.gate.keychainCalls(), 0);
}

// Hand-off replies a test holds back until it lets them go.
class HeldReplies {
public:
    FakeReply wait(FakeReply reply) {
        std::unique_lock g(lock_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(g, [&] { return released_; });
        return reply;
    }
    void release() {
        std::lock_guard g(lock_);
        released_ = true;
        changed_.notify_all();
    }
    ~HeldReplies() { release(); }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool released_ = false;
};

class KeyringHandoff : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason = test::keyringUnusable();
        if (!reason.empty()) GTEST_SKIP() << reason;
        clear();
        service.addAccount(kEmail, "sync-ana");
        service.addAccount(kOther, "sync-bo");
        account = std::make_unique<test::TestAccount>(
            defaults, center,
            test::TestAccount::Options{.hub = service.origin(),
                                       .open = true,
                                       .clock = clock,
                                       .items = &keyring,
                                       .publisherKeyId = kKeyId,
                                       .timeline = timeline});
    }
    void TearDown() override {
        if (IsSkipped()) return;
        account.reset();
        clear();
    }
    void clear() {
        keyring.remove({.service = MarivonePro::service});
        keyring.remove({.service = MarivoneKeyring::service});
    }
    marivone::MarivonePro& kit() { return account->kit; }
    // Puts `token` on the shared item as another program would.
    void shareToken(const std::string& token) {
        auto query = MarivoneKeyring::keyringQuery(kGroup);
        keyring.remove(query);
        query.sync = KeychainQuery::Sync::yes;
        ASSERT_EQ(keyring.add(query, token), KeychainStatus::success);
    }
    std::optional<std::string> shared() {
        auto found = keyring.copyMatching(MarivoneKeyring::keyringQuery(kGroup));
        if (found.status != KeychainStatus::success) return std::nullopt;
        return found.data;
    }
    // A sign-in reply of the service for `email`.
    nlohmann::json signInReply(const std::string& email, const std::string& keyringToken) {
        return {{"account_token", service.tokenFor(email, kNow + 3600, kNow)},
                {"email", email},
                {"sync_token", email == kEmail ? "sync-ana" : "sync-bo"},
                {"keyring_token", keyringToken}};
    }
    void answerHandoff(FakeReply reply) { service.service().route("/native/handoff", std::move(reply)); }
    std::size_t handoffs() {
        std::size_t n = 0;
        for (const auto& request : service.requests()) n += request.path == "/native/handoff";
        return n;
    }
    // Runs one hand-off and answers its result.
    bool handOff() {
        std::optional<bool> result;
        kit().keyring().signInFromKeyring([&](bool stored) { result = stored; });
        EXPECT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, 30));
        return result.value_or(false);
    }
    void activate() {
        center.post(WindowTracker::didBecomeActive);
        drainMain();
    }

    SecretKeychainItems keyring;
    test::FakeAccountService service;
    NotificationCenter center;
    Defaults defaults{"account-test", test::freshFolder("account-prefs"), Defaults::Mode::Memory};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow, 100.0);
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>(kNow, 100.0);
    std::unique_ptr<test::TestAccount> account;
};

TEST_F(KeyringHandoff, ASignedOutLaunchSignsInWithoutAWindowAndTellsOnce) {
    shareToken("mkr_from_another_program");
    answerHandoff(FakeReply::json(signInReply(kEmail, "mkr_renewed").dump()));
    int notices = 0;
    auto watch = center.observe(MarivonePro::accountDidChange, [&](const Notification&) { ++notices; });
    kit().configure("orlen-player", "orlen");
    ASSERT_TRUE(MainQueue::runUntil([&] { return kit().signedIn() && notices > 0; }, 30));
    drainMain();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(kit().email(), kEmail);
    EXPECT_EQ(kit().syncToken(), "sync-ana");
    EXPECT_EQ(shared(), "mkr_renewed") << "the reply's keyring token replaces the spent one";
    EXPECT_FALSE(kit().signIns().pendingState()) << "no browser sign-in was started";

    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer mkr_from_another_program");
    auto body = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(body["app"], "orlen-player");
    EXPECT_EQ(body["platform"], "linux");
    ASSERT_TRUE(body["device_label"].is_string());
    EXPECT_FALSE(body["device_label"].get<std::string>().empty());
}

TEST_F(KeyringHandoff, ATokenAboutToExpireCountsAsSignedOutAndTheReplyReplacesIt) {
    account->signIn(service.tokenFor(kOther, kNow + 30, kNow - 3600), kOther, "sync-bo");
    shareToken("mkr_shared");
    answerHandoff(FakeReply::json(signInReply(kEmail, "mkr_shared").dump()));
    kit().configure("orlen-player", "orlen");
    ASSERT_TRUE(MainQueue::runUntil([&] { return kit().signedIn(); }, 30));
    EXPECT_EQ(kit().email(), kEmail);
    EXPECT_EQ(handoffs(), 1u);
}

TEST_F(KeyringHandoff, AfterASignOutNothingIsSentUntilASignInByAnyRoad) {
    shareToken("mkr_shared");
    answerHandoff(FakeReply::json(signInReply(kOther, "mkr_shared").dump()));
    kit().configure("orlen-player", "orlen");
    ASSERT_TRUE(MainQueue::runUntil([&] { return kit().signedIn(); }, 30));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !kit().keyring().handoffInFlight(); }, 30));
    account->signOut();
    ASSERT_EQ(handoffs(), 1u);

    activate();
    timeline->advance(MarivoneKeyring::period);
    drainMain();
    EXPECT_FALSE(handOff());
    EXPECT_EQ(handoffs(), 1u) << "a declined hand-off sends nothing";

    // A browser sign-in clears the refusal; once that session is gone the
    // keyring is offered again.
    service.serveSignIn(kEmail, kNow);
    kit().signIns().setBrowserReturnWired(true);
    RecordingOpener opener;
    SignInAnswer answer;
    kit().signIns().signIn(held(opener), std::nullopt, answer.completion());
    ASSERT_EQ(opener.opened.size(), 1u);
    HttpClient fetcher;
    HttpClient::Request visit;
    visit.url = opener.opened[0];
    visit.followRedirects = false;
    ASSERT_EQ(fetcher.get(visit).status, 302);
    kit().signIns().handleBrowserCallback(service.returnLinks().back());
    ASSERT_TRUE(answer.wait());
    ASSERT_TRUE(answer.token);
    EXPECT_FALSE(defaults.has("marivone.account.keyringHandoffDeclined"));
    kit().kcSave("token", "");
    activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return handoffs() == 2; }, 30));
}

TEST_F(KeyringHandoff, OnlyAServiceThatCallsTheTokenSpentDeletesIt) {
    kit().configure("orlen-player", "orlen");
    drainMain();
    struct Case {
        int status;
        std::string body;
        bool deleted;
    };
    const std::vector<Case> cases = {
        {401, R"({"reason":"revoked"})", true},   {401, R"({"reason":"max_session_age"})", true},
        {401, R"({"reason":"unknown"})", true},   {401, R"({"reason":"session_revoked"})", false},
        {401, "not json", false},                 {500, R"({"reason":"revoked"})", false},
        {200, R"({"account_token":""})", false},
    };
    for (const auto& c : cases) {
        shareToken("mkr_spent");
        answerHandoff(FakeReply::json(c.body, c.status));
        EXPECT_FALSE(handOff()) << c.status << " " << c.body;
        EXPECT_EQ(shared().has_value(), !c.deleted) << c.status << " " << c.body;
        EXPECT_FALSE(kit().signedIn());
    }
}

TEST_F(KeyringHandoff, ATokenWrittenDuringTheRequestSurvivesARevocation) {
    kit().configure("orlen-player", "orlen");
    drainMain();
    shareToken("mkr_old");
    service.service().route("/native/handoff", [this](const FakeRequest&, std::size_t) {
        // Another program signs in meanwhile and leaves its new token.
        auto query = MarivoneKeyring::keyringQuery(kGroup);
        SecretKeychainItems other;
        other.update(query, "mkr_newer");
        return FakeReply::json(R"({"reason":"revoked"})", 401);
    });
    EXPECT_FALSE(handOff());
    EXPECT_EQ(shared(), "mkr_newer");
}

TEST_F(KeyringHandoff, OneHandoffAtATimeAndANewerBrowserSignInWins) {
    shareToken("mkr_shared");
    HeldReplies held;
    service.service().route("/native/handoff", [&](const FakeRequest&, std::size_t) {
        return held.wait(FakeReply::json(signInReply(kOther, "mkr_other").dump()));
    });
    kit().configure("orlen-player", "orlen");
    ASSERT_TRUE(MainQueue::runUntil([&] { return service.requests().size() == 1; }, 30));
    EXPECT_TRUE(kit().keyring().handoffInFlight());
    activate();
    timeline->advance(MarivoneKeyring::period);
    drainMain();

    // A browser sign-in begins while the hand-off waits for its answer.
    service.serveSignIn(kEmail, kNow);
    kit().signIns().setBrowserReturnWired(true);
    RecordingOpener opener;
    SignInAnswer answer;
    kit().signIns().signIn(accounttest::held(opener), std::nullopt, answer.completion());
    held.release();
    ASSERT_TRUE(MainQueue::runUntil([&] { return !kit().keyring().handoffInFlight(); }, 30));
    EXPECT_EQ(handoffs(), 1u) << "neither the activation nor the hour sent a second hand-off";
    EXPECT_FALSE(kit().signedIn()) << "the hand-off's answer was stale";

    HttpClient fetcher;
    HttpClient::Request visit;
    visit.url = opener.opened.at(0);
    visit.followRedirects = false;
    ASSERT_EQ(fetcher.get(visit).status, 302);
    kit().signIns().handleBrowserCallback(service.returnLinks().back());
    ASSERT_TRUE(answer.wait());
    EXPECT_TRUE(answer.token);
    EXPECT_EQ(kit().email(), kEmail);
}

TEST_F(KeyringHandoff, AnUnprefixedItemCountsAbsentAndSendsNothing) {
    shareToken("not-a-keyring-token");
    answerHandoff(FakeReply::json(signInReply(kEmail, "mkr_x").dump()));
    kit().configure("orlen-player", "orlen");
    drainMain();
    EXPECT_FALSE(kit().keyring().keyringAvailable());
    EXPECT_FALSE(handOff());
    EXPECT_EQ(handoffs(), 0u);
}

TEST_F(KeyringHandoff, TheHourAndEveryActivationTryAgainWhileSignedOut) {
    shareToken("mkr_shared");
    answerHandoff(FakeReply::json("{}", 500));
    kit().configure("orlen-player", "orlen");
    ASSERT_TRUE(MainQueue::runUntil([&] { return handoffs() == 1 && !kit().keyring().handoffInFlight(); }, 30));
    timeline->advance(MarivoneKeyring::period - 1);
    drainMain();
    EXPECT_EQ(handoffs(), 1u);
    timeline->advance(1);
    ASSERT_TRUE(MainQueue::runUntil([&] { return handoffs() == 2 && !kit().keyring().handoffInFlight(); }, 30));
    activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return handoffs() == 3 && !kit().keyring().handoffInFlight(); }, 30));
    timeline->advance(MarivoneKeyring::period);
    ASSERT_TRUE(MainQueue::runUntil([&] { return handoffs() == 4; }, 30));
}

// Every call of the shared keyring fails as a keyring that went away would.
class AbsentKeyring final : public KeychainItems {
public:
    Found copyMatching(const KeychainQuery&) override { return {KeychainStatus::notAvailable, {}}; }
    int add(const KeychainQuery&, const std::string&) override { return KeychainStatus::notAvailable; }
    int update(const KeychainQuery&, const std::string&) override { return KeychainStatus::notAvailable; }
    int remove(const KeychainQuery&) override { return KeychainStatus::notAvailable; }
};

TEST_F(KeyringHandoff, SavingAddsASynchronisedLabelledItemAndAFailureIsLogged) {
    kit().keyring().keyringSave("mkr_first");
    auto query = MarivoneKeyring::keyringQuery(kGroup);
    query.sync = KeychainQuery::Sync::yes;
    EXPECT_EQ(keyring.copyMatching(query).data, "mkr_first");
    kit().keyring().keyringSave("mkr_second");
    EXPECT_EQ(keyring.copyMatching(query).data, "mkr_second") << "the item was updated in place";
    auto label = test::run({"/usr/bin/secret-tool", "search", "service", MarivoneKeyring::service}, {}, 30);
    EXPECT_NE(label.out.find(std::string("label = ") + MarivoneKeyring::label), std::string::npos) << label.out;

    AbsentKeyring absent;
    test::TestAccount broken(defaults, center, {.hub = service.origin(), .items = &absent, .publisherKeyId = kKeyId});
    KitLog log;
    broken.kit.keyring().keyringSave("mkr_x");
    EXPECT_EQ(log.lines, std::vector<std::string>{
                             "Marivone keyring not saved (OSStatus -25291); other apps will ask for a sign-in."});
}

TEST_F(KeyringHandoff, ForgettingDeletesTheItemThenRevokesItsToken) {
    service.service().route("/native/keyring/revoke", FakeReply::withStatus(204));
    bool called = false;
    kit().keyring().forgetKeyring([&] { called = true; });
    EXPECT_TRUE(called) << "without a token the completion runs at once";
    EXPECT_EQ(service.requests().size(), 0u);

    shareToken("mkr_forget_me");
    called = false;
    kit().keyring().forgetKeyring([&] { called = true; });
    EXPECT_EQ(shared(), std::nullopt) << "deleted before the request";
    ASSERT_TRUE(MainQueue::runUntil([&] { return called; }, 30));
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/native/keyring/revoke");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer mkr_forget_me");
}

}  // namespace
}  // namespace orlen::accounttest
