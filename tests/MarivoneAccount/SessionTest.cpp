// The session through an open gate, its items in memory: what the token's
// claims say, the 60 s expiry margin, sign-out and the published address.
#include "KitFixture.hpp"
#include "Core/Base64.hpp"
#include "Platform/MainQueue.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::accounttest {
namespace {

using marivone::MarivonePro;
using test::FakeAccountService;

// A token whose payload is `payload` as unpadded base64url.
std::string tokenOf(std::string_view payload) { return Base64::encodeURL(asBytes(payload)) + ".sig"; }

TEST(TokenClaims, ReadTheWayTheServiceWritesThem) {
    // "?>" and "~" land on "+" and "/" in standard base64, so this payload's
    // base64url form has "-" or "_", and its length needs padding.
    const std::string awkward = R"({"cid":"abcd_EFG-1","x":"??>??>~~"})";
    const std::string encoded = Base64::encodeURL(asBytes(awkward));
    ASSERT_TRUE(encoded.find_first_of("-_") != std::string::npos && encoded.size() % 4 != 0) << encoded;

    struct Case {
        const char* what;
        std::string token;
        bool hasClaims;
        std::optional<std::string> cid;
    };
    const std::string cid8 = "Ab3_-xY9";
    const std::vector<Case> cases = {
        {"no dot", "eyJhIjoxfQ", false, std::nullopt},
        {"a dot only first", ".eyJhIjoxfQ", false, std::nullopt},
        {"unpadded with - and _", encoded + ".sig", true, "abcd_EFG-1"},
        {"three parts: the payload is before the last dot", tokenOf(R"({"cid":"Ab3_-xY9"})") + ".more", false,
         std::nullopt},
        {"not an object", tokenOf("[1,2]"), false, std::nullopt},
        {"not base64", "%%%%.sig", false, std::nullopt},
        {"cid of 8", tokenOf(R"({"cid":")" + cid8 + R"("})"), true, cid8},
        {"cid of 7", tokenOf(R"({"cid":"Ab3_-xY"})"), true, std::nullopt},
        {"cid of 128", tokenOf(R"({"cid":")" + std::string(128, 'a') + R"("})"), true, std::string(128, 'a')},
        {"cid of 129", tokenOf(R"({"cid":")" + std::string(129, 'a') + R"("})"), true, std::nullopt},
        {"cid with a dot", tokenOf(R"({"cid":"Ab3.-xY9z"})"), true, std::nullopt},
        {"cid a number", tokenOf(R"({"cid":12345678})"), true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MarivonePro::claims(c.token).has_value(), c.hasClaims) << c.what;
        EXPECT_EQ(MarivonePro::cid(c.token), c.cid) << c.what;
    }

    struct Mail {
        const char* claims;
        std::optional<std::string> expected;
    };
    const std::vector<Mail> mails = {
        {R"({"login_email":"  Ab@X.com\n","email":"other@x.com"})", "ab@x.com"},
        {R"({"login_email":42,"email":"Fallback@X.com"})", "fallback@x.com"},
        {R"({"login_email":"   ","email":"unused@x.com"})", std::nullopt},
        {R"({"email":"only@x.com"})", "only@x.com"},
        {R"({})", std::nullopt},
    };
    for (const auto& m : mails) EXPECT_EQ(MarivonePro::loginEmail(tokenOf(m.claims)), m.expected) << m.claims;

    EXPECT_EQ(MarivonePro::expiry(tokenOf(R"({"exp":1800000100,"iat":1799990000})")), 1800000100.0);
    EXPECT_EQ(MarivonePro::issuedAt(tokenOf(R"({"exp":1800000100,"iat":1799990000})")), 1799990000.0);
    EXPECT_EQ(MarivonePro::expiry(tokenOf(R"({"exp":"1800000100"})")), std::nullopt) << "a text is no number";
}

TEST(Session, ATokenWithinAMinuteOfItsExpiryCountsAsAbsentButKeepsItsCid) {
    KitParts parts(true);
    FakeAccountService service;
    auto& kit = parts.kit;
    std::string soon = service.tokenFor("ana@example.com", kNow + 30, kNow - 3600);
    parts.account.signIn(soon, "ana@example.com", "sync-1");
    EXPECT_EQ(kit.token(), std::nullopt);
    EXPECT_FALSE(kit.signedIn());
    EXPECT_EQ(kit.tokenIssuedAt(), std::nullopt);
    EXPECT_EQ(kit.cid(), MarivonePro::cid(soon));
    ASSERT_TRUE(kit.cid());
    EXPECT_EQ(kit.signedInLine(), "Not signed in on this computer.");

    std::string later = service.tokenFor("ana@example.com", kNow + 61, kNow - 10);
    kit.kcSave("token", later);
    EXPECT_EQ(kit.token(), later);
    EXPECT_EQ(kit.tokenIssuedAt(), kNow - 10);
    EXPECT_EQ(kit.signedInLine(), "Signed into your Marivone account with ana@example.com.");
    parts.clock->advance(1);
    EXPECT_EQ(kit.token(), std::nullopt) << "exp at now + 60 is no longer valid";

    // A token without claims is taken as it is.
    kit.kcSave("token", "opaque");
    kit.kcSave("email", "");
    EXPECT_EQ(kit.token(), "opaque");
    EXPECT_TRUE(kit.signedIn());
    EXPECT_EQ(kit.signedInLine(), "Signed into your Marivone account.");
}

TEST(Session, SignOutRemovesTheItemsThenPostsOneNotice) {
    KitParts parts(true);
    auto& kit = parts.kit;
    parts.account.signIn("opaque", "ana@example.com", "sync-1");
    EXPECT_EQ(parts.defaults.string("marivone.account.email"), "ana@example.com");
    std::uint64_t attempt = kit.underRenewLock([](marivone::MarivoneAuthLedger& ledger) { return ledger.begin(); });

    int notices = 0;
    bool itemsLeftAtNotice = true;
    auto watch = parts.center.observe(MarivonePro::accountDidChange, [&](const Notification&) {
        ++notices;
        itemsLeftAtNotice = parts.items().copyMatching({.service = MarivonePro::service}).status == KeychainStatus::success;
        EXPECT_TRUE(MainQueue::isMainThread());
    });
    kit.signOut();
    EXPECT_EQ(notices, 0) << "the notice comes from the main loop";
    EXPECT_EQ(kit.token(), std::nullopt);
    EXPECT_EQ(kit.email(), "");
    EXPECT_EQ(kit.syncToken(), std::nullopt);
    EXPECT_FALSE(parts.defaults.has("marivone.account.email"));
    EXPECT_EQ(parts.defaults.boolean("marivone.account.keyringHandoffDeclined"), true);
    EXPECT_FALSE(kit.underRenewLock([&](marivone::MarivoneAuthLedger& ledger) { return ledger.isCurrent(attempt); }))
        << "an attempt begun before the sign-out can no longer store";
    ASSERT_TRUE(test::waitFor([&] { return notices > 0; }));
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(itemsLeftAtNotice) << "no item of the session's service was left when the notice came";
}

TEST(Session, AnEmptySyncTokenRemovesItsItemAndTheAddressFollowsTheKeyring) {
    KitParts parts(true);
    auto& kit = parts.kit;
    parts.account.signIn("opaque", "ana@example.com", "sync-1");
    EXPECT_EQ(kit.syncToken(), "sync-1");
    kit.kcSave("sync", "");
    EXPECT_EQ(kit.syncToken(), std::nullopt);
    EXPECT_EQ(parts.items().copyMatching({.service = MarivonePro::service, .account = "sync"}).status,
              KeychainStatus::itemNotFound);

    kit.kcSave("email", "bo@example.com");
    kit.publishSignedInAddress();
    EXPECT_EQ(parts.defaults.string("marivone.account.email"), "bo@example.com");
    kit.kcSave("email", "");
    kit.publishSignedInAddress();
    EXPECT_FALSE(parts.defaults.has("marivone.account.email"));
}

TEST(Configuration, ReadsBeforeConfigureLogAndKeepNothing) {
    KitParts parts(true);
    KitLog log;
    EXPECT_FALSE(parts.kit.isConfigured());
    EXPECT_EQ(parts.kit.product(), "UNCONFIGURED-com.marivone.orlen");
    EXPECT_EQ(parts.kit.urlScheme(), "unconfigured");
    EXPECT_EQ(parts.kit.product(), "UNCONFIGURED-com.marivone.orlen");
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "MarivoneAccount: product read before configure(). Call "
                             "MarivonePro.configure(product:urlScheme:) at launch.",
                             "MarivoneAccount: urlScheme read before configure().",
                             "MarivoneAccount: product read before configure(). Call "
                             "MarivonePro.configure(product:urlScheme:) at launch."}));
    parts.kit.setProduct("orlen-player");
    EXPECT_FALSE(parts.kit.isConfigured());
    parts.kit.setURLScheme("orlen");
    EXPECT_TRUE(parts.kit.isConfigured());
}

}  // namespace
}  // namespace orlen::accounttest
