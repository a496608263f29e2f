// Passkey sign-in: with a scripted ceremony against the fake service's
// "/native/passkey/options" and "/native/passkey/token" (the options read,
// base64url both ways, the token request's body, the outcomes and the
// fallback to the browser), and without one, as on this desktop, where the
// passkey road is the browser's.
#include "MarivoneAccount/MarivonePasskey.hpp"
#include "SignInFixture.hpp"

namespace orlen::accounttest {
namespace {

using test::FakeReply;
using test::FakeRequest;

using marivone::MarivonePasskey;
using marivone::MarivoneSignIns;
using marivone::PasskeyAssertion;
using marivone::PasskeyCeremony;
using marivone::PasskeyOutcome;
using marivone::PasskeyRequest;

// A ceremony that answers what the test scripted, and keeps what it was asked.
struct ScriptedCeremony final : PasskeyCeremony {
    std::vector<PasskeyRequest> asked;
    PasskeyOutcome outcome;
    // What happens while the prompt shows.
    std::function<void()> before;
    // The result is handed over before perform returns, so the caller must cope with onResult
    // running inside its own call. The request is recorded first, then before() runs, then the
    // outcome is copied out, which lets a test change the kit's state between the prompt and its
    // answer.
    void perform(const PasskeyRequest& request, marivone::MarivoneOpener&,
                 std::function<void(PasskeyOutcome)> onResult) override {
        asked.push_back(request);
        if (before) before();
        onResult(outcome);
    }
};

// Bytes whose standard base64 has "+", "/" and padding.
const Bytes kAwkward = {0xfb, 0xff, 0xbf, 0xfe};

// The last two fixed byte strings are awkward as well: in standard base64 they read "++8B" and
// "//4=", so an encoder that kept the standard alphabet or the padding would be noticed in those
// fields too. Only the user id varies between tests.
PasskeyAssertion assertion(Bytes userID) {
    return {kAwkward, toBytes(R"({"type":"webauthn.get"})"), Bytes{0xfb, 0xef, 0x01}, Bytes{0xff, 0xfe}, userID};
}

struct PasskeyRig {
    // The defaults describe the plain success: a ceremony is present, the gate is open and the
    // prompt yields an assertion with an empty user id. Tests change only what they are about,
    // before they start the sign-in.
    explicit PasskeyRig(bool withCeremony = true, bool open = true)
        : account(defaults, center,
                  {.hub = service.origin(), .open = open, .clock = clock, .ceremony = withCeremony ? &ceremony : nullptr}) {
        service.addAccount(kEmail, "sync-ana");
        service.serveSignIn(kEmail, kNow);
        account.kit.configure("orlen-player", "orlen");
        account.kit.signIns().setBrowserReturnWired(true);
        // Work that the set-up left on the main queue runs here, before the test's own steps.
        drainMain();
        ceremony.outcome.assertion = assertion({});
    }
    marivone::MarivonePro& kit() { return account.kit; }
    void options(nlohmann::json reply) {
        service.service().route("/native/passkey/options", FakeReply::json(reply.dump()));
    }
    void tokens(FakeReply reply) { service.service().route("/native/passkey/token", std::move(reply)); }
    // The expiry lies 3600 seconds past kNow, where the manual clock starts, so the token is still
    // valid when the kit receives it. The sync token repeats the one the constructor registered
    // for this account.
    FakeReply signedIn() {
        return FakeReply::json(nlohmann::json{{"account_token", service.tokenFor(kEmail, kNow + 3600, kNow)},
                                              {"email", kEmail},
                                              {"sync_token", "sync-ana"}}
                                   .dump());
    }
    // Counts the options and the token request alike and leaves out the browser's requests: 2
    // means a full exchange, 0 that the passkey endpoints were never tried.
    std::size_t passkeyRequests() {
        std::size_t n = 0;
        for (const auto& r : service.requests()) n += r.path.starts_with("/native/passkey/");
        return n;
    }
    // Ends the browser sign-in the opener was sent to, as the browser would.
    void finishBrowser() { finishBrowserSignIn(service, *opener, kit()); }

    // Members are built in the order they are declared, and account takes the service's origin,
    // the defaults, the center, the clock and the ceremony's address. It must stay below them,
    // which also makes it go first at destruction, while they still exist.
    test::FakeAccountService service;
    NotificationCenter center;
    Defaults defaults{"account-test", test::freshFolder("account-prefs"), Defaults::Mode::Memory};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow, 100.0);
    ScriptedCeremony ceremony;
    test::TestAccount account;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    SignInAnswer answer;
};

// The reply has two challenges that must not be mixed up. The one inside "options" is the
// base64url text the ceremony gets as bytes; the outer "relay-1" is an opaque handle that goes
// back unchanged with the token request.
nlohmann::json optionsWith(const std::string& challenge) {
    return {{"options", {{"rpId", "marivone.example"}, {"challenge", challenge}, {"timeout", 60000}}},
            {"challenge", "relay-1"}};
}

TEST(PasskeyOptions, TheChallengeReadsAsBase64URLWithOrWithoutPaddingAndNothingMissing) {
    struct Case {
        nlohmann::json reply;
        std::optional<Bytes> challenge;
    };
    // The bytes fb ff bf fe are "+/+//g==" in standard base64 and "-_-__g" in base64url without
    // padding, and the reader takes both alphabets. "abcde" fails because its fifth character
    // carries only six bits, less than a byte. Blanks are refused rather than skipped, and an
    // empty challenge counts as missing. The later rows drop or mistype one part each, down to a
    // reply that is no object.
    const std::vector<Case> cases = {
        {optionsWith("-_-__g"), kAwkward},
        {optionsWith("-_-__g=="), kAwkward},
        {optionsWith("+/+//g"), kAwkward},
        {optionsWith(" -_-__g"), std::nullopt},
        {optionsWith("-_-_ _g"), std::nullopt},
        {optionsWith("-_-*_g"), std::nullopt},
        {optionsWith("abcde"), std::nullopt},
        {optionsWith(""), std::nullopt},
        {{{"options", {{"rpId", "marivone.example"}, {"challenge", "-_-__g"}}}}, std::nullopt},
        {{{"options", {{"challenge", "-_-__g"}}}, {"challenge", "relay-1"}}, std::nullopt},
        {{{"options", "-_-__g"}, {"challenge", "relay-1"}}, std::nullopt},
        {{{"options", {{"rpId", 7}, {"challenge", "-_-__g"}}}, {"challenge", "relay-1"}}, std::nullopt},
        {nlohmann::json::array(), std::nullopt},
    };
    for (const auto& c : cases) {
        auto read = MarivonePasskey::readOptions(c.reply);
        // Stopping here on a mismatch means that past the continue both optionals hold a value and
        // can be dereferenced.
        ASSERT_EQ(read.has_value(), c.challenge.has_value()) << c.reply.dump();
        if (!read) continue;
        EXPECT_EQ(read->challenge, *c.challenge);
        EXPECT_EQ(read->relyingParty, "marivone.example");
        EXPECT_EQ(read->relayChallenge, "relay-1");
    }
    // Reading is lenient but writing is not: the encoder has one form, the URL alphabet without
    // padding.
    EXPECT_EQ(MarivonePasskey::base64url(kAwkward), "-_-__g");
}

TEST(PasskeySignIn, TheCeremonyGetsTheOptionsAndTheServiceGetsTheAssertion) {
    for (bool withUser : {false, true}) {
        SCOPED_TRACE(withUser ? "a user id" : "an empty user id");
        PasskeyRig rig;
        rig.options(optionsWith("-_-__g"));
        rig.tokens(rig.signedIn());
        // The user id fb ff is "+/8=" in standard base64 and must arrive as "-_8".
        rig.ceremony.outcome.assertion = assertion(withUser ? Bytes{0xfb, 0xff} : Bytes{});
        rig.kit().passkey().signInWithPasskey(rig.opener, rig.answer.completion());
        ASSERT_TRUE(rig.answer.wait());
        EXPECT_TRUE(rig.answer.onMain);
        ASSERT_TRUE(rig.answer.token);
        EXPECT_EQ(rig.answer.token, rig.kit().token());
        ASSERT_EQ(rig.ceremony.asked.size(), 1u);
        EXPECT_EQ(rig.ceremony.asked[0].relyingParty, "marivone.example");
        EXPECT_EQ(rig.ceremony.asked[0].challenge, kAwkward);
        EXPECT_TRUE(rig.opener->opened.empty());

        auto requests = rig.service.requests();
        ASSERT_EQ(requests.size(), 2u);
        // The whole object is compared, so an extra field in the options request fails too. The
        // token request is checked field by field, since its device label depends on the machine.
        EXPECT_EQ(nlohmann::json::parse(requests[0].body), (nlohmann::json{{"app", "orlen-player"}}));
        EXPECT_EQ(requests[1].path, "/native/passkey/token");
        EXPECT_EQ(requests[1].header("content-type"), "application/json");
        auto body = nlohmann::json::parse(requests[1].body);
        EXPECT_EQ(body["app"], "orlen-player");
        EXPECT_EQ(body["challenge"], "relay-1");
        EXPECT_EQ(body["platform"], "linux");
        EXPECT_FALSE(body["device_label"].get<std::string>().empty());
        const auto& credential = body["response"];
        EXPECT_EQ(credential["id"], "-_-__g");
        EXPECT_EQ(credential["rawId"], credential["id"]);
        EXPECT_EQ(credential["type"], "public-key");
        const auto& response = credential["response"];
        // An empty user id must leave the key out altogether; sending an empty string would claim
        // a handle that the authenticator did not give.
        EXPECT_EQ(response.contains("userHandle"), withUser);
        if (withUser) { EXPECT_EQ(response["userHandle"], "-_8"); }
        EXPECT_EQ(MarivonePasskey::fromBase64url(response["clientDataJSON"].get<std::string>()),
                  toBytes(R"({"type":"webauthn.get"})"));
        for (const char* key : {"clientDataJSON", "authenticatorData", "signature", "userHandle"}) {
            // response is const, and nlohmann's const operator[] has no defined result for a
            // missing key, so the absent userHandle has to be skipped before it is read.
            if (!response.contains(key)) continue;
            std::string text = response[key].get<std::string>();
            EXPECT_EQ(text.find_first_of("=+/"), std::string::npos) << key << ": " << text;
        }
    }
}

TEST(PasskeySignIn, EveryOutcomeReachesTheCompletionOnce) {
    struct Case {
        const char* what;
        std::string options;      // the options reply's challenge; "-" : no top-level challenge
        std::optional<FakeReply> token;
        PasskeyOutcome outcome;   // an empty assertion slot: the error below
        // When true, the rig's ready assertion stays and the outcome column is ignored. When
        // false, that column replaces it, so an empty outcome then stands for a prompt that ended
        // with neither an assertion nor an error.
        bool asserts;
        std::optional<std::string> error;
    };
    // The rows follow the sign-in's path: first the options reply, then the prompt, then the token
    // reply. A dismissed sheet is the one ending without an error, although the ceremony did
    // supply the text "cancelled"; the code PasskeyCeremony::cancelled decides that, not the text.
    // A refusal's own sentence is passed on as it is, and the kit's line stands in only when the
    // reply has none.
    const std::vector<Case> cases = {
        {"a blank in the challenge", " -_-__g", std::nullopt, {}, true, MarivonePasskey::startFailedLine},
        {"no top-level challenge", "-", std::nullopt, {}, true, MarivonePasskey::startFailedLine},
        {"the sheet dismissed", "-_-__g", std::nullopt, {std::nullopt, PasskeyCeremony::cancelled, "cancelled"},
         false, std::nullopt},
        {"another ceremony error", "-_-__g", std::nullopt, {std::nullopt, 1004, "The operation failed."}, false,
         "The operation failed."},
        {"not an assertion", "-_-__g", std::nullopt, {}, false, MarivonePasskey::unexpectedCredentialLine},
        {"a refusal with a sentence", "-_-__g", FakeReply::json(R"({"error":"passkey_unknown: not yours"})", 401),
         {}, true, "passkey_unknown: not yours"},
        {"a refusal without one", "-_-__g", FakeReply::json("{}", 401), {}, true, MarivonePasskey::refusedLine},
        {"an unreadable reply", "-_-__g", FakeReply::json("<html>", 502), {}, true, MarivoneSignIns::unreadableLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PasskeyRig rig;
        auto options = optionsWith(c.options);
        if (c.options == "-") {
            options = optionsWith("-_-__g");
            options.erase("challenge");
        }
        rig.options(options);
        if (c.token) rig.tokens(*c.token);
        if (!c.asserts) rig.ceremony.outcome = c.outcome;
        rig.kit().passkey().signInWithPasskey(rig.opener, rig.answer.completion());
        ASSERT_TRUE(rig.answer.wait());
        // A second answer could still be queued after the first, so the queue is emptied before
        // the calls are counted.
        drainMain();
        EXPECT_EQ(rig.answer.calls, 1);
        EXPECT_EQ(rig.answer.token, std::nullopt);
        EXPECT_EQ(rig.answer.error, c.error);
        EXPECT_FALSE(rig.kit().signedIn());
        // With a ceremony present, signInWithPasskey reports its failure and leaves the browser
        // alone; falling back is up to signInPreferringPasskey.
        EXPECT_TRUE(rig.opener->opened.empty());
    }
}

TEST(PasskeySignIn, PreferringAPasskeyFallsBackToTheBrowserOnlyOnAFailure) {
    {
        PasskeyRig rig;
        rig.options(optionsWith("-_-__g"));
        // A dismissal is the user's decision, so it ends the sign-in with neither a token nor an
        // error. The block gives this half its own rig, and the failure below starts with an empty
        // opener and an unused answer.
        rig.ceremony.outcome = {std::nullopt, PasskeyCeremony::cancelled, "cancelled"};
        rig.kit().passkey().signInPreferringPasskey(rig.opener, rig.answer.completion());
        ASSERT_TRUE(rig.answer.wait());
        EXPECT_EQ(rig.answer.error, std::nullopt);
        EXPECT_TRUE(rig.opener->opened.empty()) << "a dismissal opens no browser";
    }
    PasskeyRig rig;
    rig.options(optionsWith("-_-__g"));
    rig.ceremony.outcome = {std::nullopt, 1004, "The operation failed."};
    rig.kit().passkey().signInPreferringPasskey(rig.opener, rig.answer.completion());
    // The wait is on the opener, not on the answer, because at this point the completion must
    // still be uncalled: the failed prompt hands it on to the browser sign-in.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !rig.opener->opened.empty(); }, 30));
    EXPECT_EQ(rig.answer.calls, 0) << "the failure's sentence is not reported";
    EXPECT_EQ(rig.opener->opened.size(), 1u);
    rig.finishBrowser();
    ASSERT_TRUE(rig.answer.wait());
    EXPECT_TRUE(rig.answer.token) << "the same completion gets the browser's outcome";
    EXPECT_EQ(rig.answer.calls, 1);
}

TEST(PasskeySignIn, TokensThatArriveAfterASignOutOrANewerSignInAreNotStored) {
    for (bool signOut : {true, false}) {
        SCOPED_TRACE(signOut ? "sign-out" : "newer sign-in");
        PasskeyRig rig;
        rig.options(optionsWith("-_-__g"));
        rig.tokens(rig.signedIn());
        SignInAnswer other;
        // While the passkey prompt shows, the user signs out or starts another sign-in.
        rig.ceremony.before = [&] {
            // This runs inside perform, after the options were read and before the assertion is
            // handed back, so the sign-in is already outdated when its token request goes out.
            if (signOut) rig.kit().signOut();
            else rig.kit().signIns().signIn(rig.opener, std::nullopt, other.completion());
        };
        rig.kit().passkey().signInWithPasskey(rig.opener, rig.answer.completion());
        ASSERT_TRUE(rig.answer.wait());
        // An outdated sign-in ends like a dismissed one, without token or error, but its
        // completion is still called, so a caller is not left waiting.
        EXPECT_EQ(rig.answer.token, std::nullopt);
        EXPECT_EQ(rig.answer.error, std::nullopt);
        EXPECT_FALSE(rig.kit().signedIn());
        // Two requests, options and token, show that the check happens when the tokens arrive. Had
        // the exchange been skipped, the count would be 1 and the test would not cover the
        // dropping of real tokens.
        EXPECT_EQ(rig.passkeyRequests(), 2u) << "the assertion was exchanged, its tokens dropped";
    }
}

TEST(PasskeySignIn, WithoutACeremonyThePasskeyRoadIsTheBrowserOnce) {
    PasskeyRig rig(false);
    // The options are served although they should not be asked for, so the zero count at the end
    // cannot be put down to an endpoint without a reply.
    rig.options(optionsWith("-_-__g"));
    // A browser sign-in was waiting for its return link.
    SignInAnswer pending;
    rig.kit().signIns().signIn(rig.opener, std::nullopt, pending.completion());
    ASSERT_EQ(rig.opener->opened.size(), 1u);
    // Without a ceremony this call starts a browser sign-in of its own, and that ends the one
    // already waiting, just as any newer sign-in does. Both completions are therefore answered:
    // pending with nothing, this one with the token once the browser is finished.
    rig.kit().passkey().signInWithPasskey(rig.opener, rig.answer.completion());
    ASSERT_TRUE(pending.wait());
    EXPECT_EQ(pending.token, std::nullopt);
    EXPECT_EQ(pending.error, std::nullopt) << "retired";
    ASSERT_EQ(rig.opener->opened.size(), 2u) << "the browser opened for the passkey sign-in";
    rig.finishBrowser();
    ASSERT_TRUE(rig.answer.wait());
    EXPECT_TRUE(rig.answer.token);
    EXPECT_EQ(rig.passkeyRequests(), 0u);

    // A browser that will not open: the failure is the answer, not a second try.
    PasskeyRig failing(false);
    // The opener still records the page it refuses, so one entry means one attempt.
    // signInPreferringPasskey normally turns a failure into a browser sign-in; here the failure
    // came from the browser itself, and a second entry would show that it was tried again.
    failing.opener->works = false;
    failing.kit().passkey().signInPreferringPasskey(failing.opener, failing.answer.completion());
    ASSERT_TRUE(failing.answer.wait());
    drainMain();
    EXPECT_EQ(failing.answer.error, MarivoneSignIns::browserFailedLine);
    EXPECT_EQ(failing.opener->opened.size(), 1u);
    EXPECT_EQ(failing.answer.calls, 1);
}

TEST(PasskeySignIn, AShutGateSendsNothingAndLogsOnce) {
    PasskeyRig rig(true, false);
    KitLog log;
    rig.kit().passkey().signInWithPasskey(rig.opener, rig.answer.completion());
    ASSERT_TRUE(rig.answer.wait());
    // The caller does get a sentence for a shut gate, unlike for a dismissal, and gets it without
    // a request to the service or a page in the browser.
    EXPECT_EQ(rig.answer.error, marivone::MarivoneAccountGate::closedMessage);
    SignInAnswer again;
    // The second attempt uses the other entry point on purpose: both share one log line, so the
    // count below must stay at 1 across the two.
    rig.kit().passkey().signInPreferringPasskey(rig.opener, again.completion());
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(rig.service.requests().size(), 0u);
    EXPECT_TRUE(rig.opener->opened.empty());
    std::size_t lines = 0;
    // Only lines that mention the passkey sign-in are counted, so other messages the kit logs
    // meanwhile do not disturb the result.
    for (const auto& line : log.lines) lines += line.find("passkey sign-in") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

}  // namespace
}  // namespace orlen::accounttest
