// Channel sign-ins through the account envelope: two computers (their own
// stores, preferences, key items and ledgers) and one loopback account
// service. A's page signs in, A sends, B copies and B's page reads signed in;
// conflicts, locked and legacy copies, the size budget and an account that
// changes while a send waits.
#include <gtest/gtest.h>

#include "ChannelKeys/SignInSeal.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelSignIns/CloudSignIns.hpp"
#include "Core/Base64.hpp"
#include "MediaLedger/LedgerEnvelope.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/SyncError.hpp"
#include "OrlenApp/Ledger/AccountLedgerTransport.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "SignInStores.hpp"
#include "support/FakeAccountService.hpp"
#include "support/TestAccount.hpp"
#include "webharness/FixtureServer.hpp"

namespace orlen {
namespace {

constexpr const char* kCloudAna = "ana@example.com";
constexpr const char* kCloudDocument = "orlen-player";
// The ceiling, in the unit runUntil takes, for one send, copy or flush. It is reached only when no
// answer comes, since the wait ends as soon as the result is there.
constexpr double kSendCeiling = 60;

// Gives the ledger no marks to adopt, so the operations counted in these tests come from their own
// follow calls.
struct NoMarks : SignInMarks {
    int adoptFileMarks(const std::string&) override { return 0; }
};

// Anything other than a SyncError is reported as http, so an http kind from here does not prove
// that the service was at fault. The pointer must hold an exception.
SyncError::Kind kindOf(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const SyncError& s) {
        return s.kind();
    } catch (...) {
        return SyncError::Kind::http;
    }
}
// Text for failure messages and for comparing reasons: a SyncError gives its own reason, other
// standard exceptions their what.
std::string reasonOf(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const SyncError& s) {
        return s.reason();
    } catch (const std::exception& x) {
        return x.what();
    }
}

// One computer signed in to the account.
struct Signed {
    // Members are built in the order they are declared, not as listed here: the defaults come
    // before the stores and the sign-in that use them, and the session and the client before the
    // transport. Moving a declaration can hand one of them something not yet built.
    Signed(const std::string& prefix, const std::string& hub, std::shared_ptr<Clock> clock)
        : defaults(test::freshDefaults()),
          stores(prefix, *defaults, clock),
          signedIn(*defaults, center, {hub}),
          account(signedIn.kit),
          transport({account, http, Timeline::system(), [](int) { return 0.01; }}) {
        // The account is signed in before the ledger and the cloud sign-ins are made, so both
        // start out with an account in place.
        signedIn.signIn("token", kCloudAna, "sync-ana");
        ledger = std::make_unique<MacLedger>(
            MacLedger::Options{test::freshFolder(prefix + "-support"), account, center, time, transport, marks});
        cloud = std::make_unique<CloudSignIns>(CloudSignIns::Options{account, http, *ledger, stores.signIns,
                                                                     stores.provenance, clock, Timeline::system(),
                                                                     prefix + "-host", [](int) { return 0.01; }});
    }

    // The defaults are the plain send: sealed for the account, and refusing a copy locked with a
    // code it cannot open. Tests name the arguments when they want the menu's or the confirmed
    // send.
    CloudSignIns::PushResult push(SignInSealing::Sealing sealing = SignInSealing::Account{},
                                  CloudSignIns::LockedCopy locked = CloudSignIns::LockedCopy::refuse) {
        std::optional<CloudSignIns::PushResult> result;
        cloud->push(sealing, locked, [&](CloudSignIns::PushResult r) { result = std::move(r); });
        EXPECT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, kSendCeiling));
        // A wait that ran out gives an unexpected with a null exception, so has_value is false for
        // the caller as with a real failure.
        return result.value_or(std::unexpected(nullptr));
    }
    CloudSignIns::PullResult pull(std::optional<std::string> code = std::nullopt, int* asked = nullptr) {
        std::optional<CloudSignIns::PullResult> result;
        cloud->pull(
            [code, asked](auto answer) {
                if (asked) ++*asked;
                answer(code);
            },
            [&](CloudSignIns::PullResult r) { result = std::move(r); });
        EXPECT_TRUE(MainQueue::runUntil([&] { return result.has_value(); }, kSendCeiling));
        return result.value_or(std::unexpected(nullptr));
    }

    std::unique_ptr<Defaults> defaults;
    Computer stores;
    NotificationCenter center;
    test::TestAccount signedIn;
    AccountSession account;
    HttpClient http;
    AccountLedgerTransport transport;
    NoMarks marks;
    // The ledger's time, which no test here moves on. A test that needs the ledger sent therefore
    // calls push or flush itself; the transport and the cloud sign-ins run on the system timeline.
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>(1'800'000'000.0);
    std::unique_ptr<MacLedger> ledger;
    // Declared last and so destroyed first, while the ledger, the session and the client it was
    // given still exist.
    std::unique_ptr<CloudSignIns> cloud;
};

class CloudSignInsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gtk_init(); }
    void SetUp() override {
        // The address and the key must equal those used by Signed, or the two computers would not
        // reach this account.
        service.addAccount(kCloudAna, "sync-ana");
        service.serveDocument(kCloudDocument);
        www = std::make_unique<webharness::FixtureServer>(std::vector<fs::path>{test::freshFolder("www")});
        www->addRoute("/page", "text/html", "<!doctype html><title>page</title>");
        netflix = *ChannelCatalog::channel("netflix", *test::freshDefaults());
    }
    test::FakeAccountService::Document document() const { return service.document(kCloudAna, kCloudDocument); }
    // std::get throws if the payload decodes to anything but an envelope, so a bare bundle left in
    // the document fails the test at this point.
    LedgerEnvelope envelope() const { return std::get<LedgerEnvelope>(LedgerEnvelope::decode(document().payload)); }
    std::size_t puts() const {
        std::size_t n = 0;
        // The comparison adds 1 for a PUT and 0 for other requests. Equal counts before and after
        // a send show that it did not even try to write, which the document's version alone would
        // not tell.
        for (const auto& r : service.requests()) n += r.method == "PUT";
        return n;
    }
    void signInOnPage(Signed& c) {
        WebKitWebView* web = c.stores.open(netflix, www->urlA("/page"));
        // ASSERT_TRUE leaves the function by a plain return, which is why this helper returns
        // nothing.
        ASSERT_TRUE(test::evalJs(web, "document.cookie = 'NetflixId=v%3D3%26ct%3D" + std::string(24, 'x') +
                                          "; max-age=86400; path=/'; 1"));
        EXPECT_TRUE(c.stores.jarGets(netflix, "NetflixId"));
        c.stores.close();
    }
    // Puts an envelope with the given sign-ins text and no ledger into the account. The text is
    // stored as it is, so a test can pass something that is not base64.
    void hold(const std::string& signinsBase64, std::int64_t version = 4) {
        service.setDocument(kCloudAna, kCloudDocument,
                            {.exists = true, .payload = LedgerEnvelope(signinsBase64, std::nullopt).encode(), .version = version});
    }

    test::FakeAccountService service;
    std::unique_ptr<webharness::FixtureServer> www;
    std::shared_ptr<Clock> clock = Clock::system();
    Channel netflix;
};

TEST_F(CloudSignInsTest, ASignInSentFromOneComputerSignsTheOtherIn) {
    Signed a("A", service.origin(), clock);
    // One follow before the send puts the ledger's single operation into the same document as the
    // sign-in, which the ops count of 1 in the meta and the envelope confirm.
    ASSERT_TRUE(a.ledger->follow(1399, {"Game of Thrones", "hbo", std::nullopt, "search"}));
    signInOnPage(a);
    auto sent = a.push();
    ASSERT_TRUE(sent.has_value()) << reasonOf(sent.error());
    EXPECT_EQ(sent->channels, 1);
    EXPECT_EQ(document().version, 1);  // written against the absent document's 0
    EXPECT_EQ(document().meta, (nlohmann::json{{"format", "orlenenv1"}, {"ops", 1}, {"device", a.ledger->deviceId()},
                                               {"channels", 1}}));
    auto held = envelope();
    ASSERT_TRUE(held.signins && held.ledger);
    EXPECT_EQ(held.ledger->ops.size(), 1u);
    // The sign-ins are base64 text in the envelope, so they are decoded before the seal is
    // examined.
    EXPECT_TRUE(SignInSeal::isAccountHeld(*Base64::decode(*held.signins)));

    Signed b("B", service.origin(), clock);
    int asked = 0;
    auto copied = b.pull(std::nullopt, &asked);
    ASSERT_TRUE(copied.has_value()) << reasonOf(copied.error());
    EXPECT_EQ(*copied, 1);
    EXPECT_EQ(asked, 0);  // held by the account: no code asked for
    // B records the account binding that A sent under as the source of its netflix sign-in.
    EXPECT_EQ(b.stores.provenance.source("netflix"), a.cloud->currentBinding()->binding.account);
    WebKitWebView* page = b.stores.open(netflix, www->urlA("/page"));
    EXPECT_EQ(test::evalJs(page, "document.cookie.includes('NetflixId=')"), nlohmann::json(true));
    b.stores.close();
    // Both ledgers hold the follow; B's send keeps A's sign-in beside its own ledger.
    ASSERT_EQ(b.ledger->ledger().materialize().followedShows().size(), 1u);
    ASSERT_TRUE(b.ledger->follow(7, {"Seven", "hbo", std::nullopt, "search"}));
    // Two conflicts stand in the way of the next send, which has to get past both and still merge
    // B's follow with A's: the envelope then holds two operations.
    service.giveConflicts(kCloudAna, kCloudDocument, 2);
    auto again = b.push();
    ASSERT_TRUE(again.has_value()) << reasonOf(again.error());
    EXPECT_EQ(document().writes, 4);  // one from A, three from B
    EXPECT_EQ(envelope().ledger->ops.size(), 2u);
    // A's second send also brings B's follow home, so A's own ledger goes from one followed show
    // to two.
    auto mine = a.push();
    ASSERT_TRUE(mine.has_value());
    EXPECT_EQ(a.ledger->ledger().materialize().followedShows().size(), 2u);

    // One conflict more than the send above got past. Three in a row end it with a conflict error,
    // which marks the limit of its tries.
    service.giveConflicts(kCloudAna, kCloudDocument, 3);
    auto lost = a.push();
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(kindOf(lost.error()), SyncError::Kind::conflict);
}

TEST_F(CloudSignInsTest, CopiesThatCannotBeUsedAndWhatEachSendDoesWithThem) {
    Signed a("A", service.origin(), clock);
    // No document: a copy finds nothing.
    auto none = a.pull();
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(kindOf(none.error()), SyncError::Kind::empty);

    // Text that is not base64: nothing to copy, and nothing a send may merge.
    hold("not base64!");
    auto notText = a.pull();
    ASSERT_FALSE(notText.has_value());
    EXPECT_EQ(kindOf(notText.error()), SyncError::Kind::empty);
    // The send fails where the copy just found nothing: a copy has nothing to lose, while a send
    // would write over text it cannot read.
    auto refused = a.push();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(kindOf(refused.error()), SyncError::Kind::unreadable);
    EXPECT_EQ(reasonOf(refused.error()), CloudSignIns::notBase64);

    // Locked with a code this computer lacks: the automatic send refuses, the
    // menu's send reports it, and only the confirmed one replaces it.
    const SignInBundle other(1, "elsewhere", {SignInBundle::Jar("hulu", {})});
    const Bytes locked = SignInSealing::sealBundle(other.channels, SignInSealing::Passphrase{"ABCDE-FGHJK"}, "elsewhere", 1);
    hold(Base64::encode(locked));
    // Taken before the three refused sends, so that one comparison after them shows that none of
    // them wrote.
    const std::size_t before = puts();
    auto automatic = a.push();
    ASSERT_FALSE(automatic.has_value());
    EXPECT_EQ(kindOf(automatic.error()), SyncError::Kind::unreadable);
    EXPECT_EQ(reasonOf(automatic.error()), SignInSync::lockedByAnotherCode);
    auto menu = a.push(SignInSealing::Account{}, CloudSignIns::LockedCopy::report);
    ASSERT_FALSE(menu.has_value());
    EXPECT_EQ(kindOf(menu.error()), SyncError::Kind::lockedByAnotherCode);
    // Permission to replace does not help a send sealed with a code that fails to open the copy:
    // it is still refused as unreadable. The account-sealed send below, with the same permission,
    // goes through.
    auto wrongCode = a.push(SignInSealing::Passphrase{"ZZZZZ-ZZZZZ"}, CloudSignIns::LockedCopy::replace);
    ASSERT_FALSE(wrongCode.has_value());
    EXPECT_EQ(kindOf(wrongCode.error()), SyncError::Kind::unreadable);
    EXPECT_EQ(puts(), before);
    auto confirmed = a.push(SignInSealing::Account{}, CloudSignIns::LockedCopy::replace);
    ASSERT_TRUE(confirmed.has_value()) << reasonOf(confirmed.error());
    EXPECT_TRUE(SignInSeal::isAccountHeld(*Base64::decode(*envelope().signins)));

    // A ledger so large that no bundle fits: the seal's own failure ends the send.
    EXPECT_EQ(CloudSignIns::budget(1'469'265), 0u);
    EXPECT_EQ(CloudSignIns::budget(2'000'000), 0u);
    EXPECT_EQ(CloudSignIns::budget(0), 1'101'398u);
}

TEST_F(CloudSignInsTest, ALegacyBundleIsTakenByACodeSealedSendAndKeptByALedgerPush) {
    // A bare version 1 bundle, as older copies stored it.
    const std::string code = "ABCDE-FGHJK";
    // The bundle names its host, old-mac, and the jar is given none. The check on heldJars further
    // down depends on that difference.
    SignInBundle legacy(1, "old-mac", {SignInBundle::Jar("hulu", {SignInBundle::Cookie("_hulu_session", std::string(40, 'h'),
                                                                                       ".hulu.com", "/", true, true, 4'000'000'000.0)})});
    const std::string json = legacy.encode();
    const Bytes plain(json.begin(), json.end());
    Bytes box = SignInSeal::sealBox(plain, SignInSeal::keyV1(code));
    // The older form is the version 1 magic followed directly by the sealed box, with no envelope
    // around it and no base64.
    std::string blob = std::string(SignInSeal::magicV1) + textOf(box);
    service.setDocument(kCloudAna, kCloudDocument, {.exists = true, .payload = blob, .version = 2});

    Signed a("A", service.origin(), clock);
    // A ledger push keeps the bundle as the envelope's sign-ins.
    ASSERT_TRUE(a.ledger->follow(1, {"One", "hbo", std::nullopt, "search"}));
    // Empty until the flush answers, then true or false, so a flush that failed is not mistaken
    // for one that never ended.
    std::optional<bool> flushed;
    a.ledger->flush([&](bool ok) { flushed = ok; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return flushed.has_value(); }, kSendCeiling));
    ASSERT_TRUE(*flushed);
    // The old bundle is carried over byte for byte: the push wraps it in base64 but does not open
    // it, as it was given no code.
    EXPECT_EQ(envelope().signins, Base64::encode(asBytes(blob)));

    // Its jars open with the code, and a jar without a host takes the bundle's.
    auto read = CloudSignIns::heldJars(LedgerEnvelope::decode(document().payload), 3, SignInSealing::Passphrase{code}, false);
    ASSERT_EQ(read.kind, CloudSignIns::Read::Kind::held);
    ASSERT_EQ(read.jars.size(), 1u);
    EXPECT_EQ(read.jars[0].host, "old-mac");

    // No page was opened on this computer, so the hulu jar found afterwards can only have come
    // from the old bundle, opened with this code and sealed again in the version 2 layout.
    auto sent = a.push(SignInSealing::Passphrase{code});
    ASSERT_TRUE(sent.has_value()) << reasonOf(sent.error());
    const Bytes now = *Base64::decode(*envelope().signins);
    EXPECT_TRUE(SignInSeal::isCodeLocked(now));
    EXPECT_EQ(SignInSeal::layout(now).version, 2);
    auto reopened = SignInSeal::openBundle(now, code);
    ASSERT_EQ(reopened.channels.size(), 1u);
    EXPECT_EQ(reopened.channels[0].id, "hulu");
    // The follow pushed earlier is still there, so sending sign-ins did not drop the ledger beside
    // them.
    EXPECT_EQ(envelope().ledger->ops.size(), 1u);
}

TEST_F(CloudSignInsTest, SigningOutWhileASendWaitsEndsItWithoutAWrite) {
    Signed a("A", service.origin(), clock);
    // Gives the send a sign-in to carry, so the missing write cannot be put down to having nothing
    // to send.
    signInOnPage(a);
    // The account signs out as the service answers the send's read.
    service.service().route("/api/appsync/orlen-player", [&](const test::FakeRequest&, std::size_t) {
        // The sign-out is posted to the main queue instead of run inside the handler, so it
        // happens on the main loop while the send is still under way.
        MainQueue::post([&] { a.signedIn.kit.signOut(); });
        // An absent document at version 0 is what a first send normally writes to. With this
        // answer the sign-out is what keeps the send from writing.
        return test::FakeReply::json(R"({"exists": false, "version": 0})");
    });
    const std::size_t before = puts();
    auto result = a.push();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(kindOf(result.error()), SyncError::Kind::accountChanged);
    EXPECT_EQ(puts(), before);
}

}  // namespace
}  // namespace orlen
