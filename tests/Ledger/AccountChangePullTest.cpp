// Every sign-in the program makes is followed by a pull of the ledger: the
// kit's browser sign-in (the page of the tests' own account service answered
// as a browser answers it, the code exchanged by the kit), the ledger store
// and its transport, all real, against that loopback service.
#include <algorithm>

#include "../MarivoneAccount/SignInFixture.hpp"
#include "LedgerFixture.hpp"
#include "OrlenApp/Ledger/AccountLedgerTransport.hpp"
#include "support/FakeAccountService.hpp"

namespace orlen::ledgertest {
namespace {

using accounttest::finishBrowserSignIn;
using accounttest::RecordingOpener;
using accounttest::SignInAnswer;

constexpr const char* kPulledDocument = "orlen-player";
constexpr const char* kFirst = "ana@example.com";
constexpr const char* kSecond = "bo@example.com";

class AccountChangePull : public ::testing::Test {
protected:
    test::FakeAccountService service;
    fs::path support = test::freshFolder("pull-support");
    accounttest::KitParts parts{true, nullptr, service.origin()};
    AccountSession account{parts.kit};
    HttpClient http;
    AccountLedgerTransport transport{{account, http, Timeline::system(), [](int) { return 0.01; }}};
    RecordingMarks marks;
    MacLedger store{MacLedger::Options{support, account, parts.center,
                                       std::make_shared<ManualTimeline>(accounttest::kNow), transport, marks}};
    RecordingOpener opener;

    void SetUp() override {
        service.addAccount(kFirst, "sync-ana");
        service.addAccount(kSecond, "sync-bo");
        service.serveDocument(kPulledDocument);
        parts.kit.configure("orlen-player", "orlen");
        parts.kit.signIns().setBrowserReturnWired(true);
    }

    // The ledger's reads of the account's document so far.
    std::size_t pulls() const {
        auto requests = service.requests();
        return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [](const test::FakeRequest& r) {
            return r.method == "GET" && r.path == std::string("/api/appsync/") + kPulledDocument;
        }));
    }
    // Sign-ins whose completion found the ledger's pull for them begun.
    int pullFirst = 0;

    // "Sign in to Marivone…" as `email`, to the stored session. Its
    // completion is where the application shows its cards, which hold the
    // main loop in a session of their own.
    void signIn(const std::string& email, std::size_t pullsBefore) {
        service.serveSignIn(email, accounttest::kNow);
        SignInAnswer answer;
        auto told = answer.completion();
        parts.kit.signIns().signIn(accounttest::held(opener), std::nullopt,
                                   [&, told](std::optional<std::string> token, std::optional<std::string> error) {
                                       // Begun: running, or over and seen by the service.
                                       if (store.gate().running || pulls() > pullsBefore) ++pullFirst;
                                       told(std::move(token), std::move(error));
                                   });
        ASSERT_NO_FATAL_FAILURE(finishBrowserSignIn(service, opener, parts.kit));
        ASSERT_TRUE(answer.wait());
        ASSERT_TRUE(answer.token) << answer.error.value_or("no answer");
    }
};

// Twenty sign-ins, the same account again and another one in turn: each one
// is followed by exactly one pull for the account then signed in, begun
// before the sign-in's completion runs.
TEST_F(AccountChangePull, EverySignInIsFollowedByAPull) {
    store.startSyncing();
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(store.lastLine(), "not signed in to Marivone (sync waits)");
    ASSERT_EQ(pulls(), 0u);
    for (std::size_t i = 1; i <= 20; ++i) {
        const std::string email = (i / 2) % 2 ? kSecond : kFirst;
        ASSERT_NO_FATAL_FAILURE(signIn(email, i - 1)) << "sign-in " << i;
        ASSERT_TRUE(test::waitFor([&] { return pulls() >= i && !store.gate().running; }))
            << "sign-in " << i << " as " << email << ": " << pulls() << " pulls; " << store.lastLine();
        EXPECT_EQ(store.lastLine(), "account: merged 0 ops from the account") << "sign-in " << i;
        EXPECT_EQ(store.owner(), SignInBinding::accountOf(email)) << "sign-in " << i;
    }
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(pulls(), 20u);
    EXPECT_EQ(pullFirst, 20) << "the pull begins as the account change is told, before the sign-in's own answer";
}

}  // namespace
}  // namespace orlen::ledgertest
