// Signing in through the default browser: PKCE and the page address, the
// road chosen, the pending sign-in and its return links, the code exchange
// against the fake service (over TLS once) and the store step.
#include <condition_variable>
#include <deque>
#include <mutex>

#include "Core/Ascii.hpp"
#include "Core/Uuid.hpp"
#include "MarivoneAccount/MarivoneLink.hpp"
#include "MarivoneAccount/MarivonePKCE.hpp"
#include "MarivoneAccountSelftest/MarivoneSignInsSelftest.hpp"
#include "SignInFixture.hpp"
#include "support/FakeService.hpp"

namespace orlen::accounttest {
namespace {

using marivone::MarivoneLink;
using marivone::MarivonePKCE;
using marivone::MarivonePro;
using marivone::MarivoneSignIns;
using marivone::MarivoneSignInMethod;

// Tests the alphabet alone. Padding is caught because "=" is not in it, but an empty string
// passes, so callers check the length too. The cast matters because isalnum is undefined for
// negative char values.
bool base64url(const std::string& text) {
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

TEST(PKCE, VerifierAndChallengeAreUnpaddedBase64URLAndAFailingSourceGivesNone) {
    // RFC 7636, appendix B.
    EXPECT_EQ(MarivonePKCE::challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // The default source gives different bytes on each call, so several rounds give "-" and "_" a
    // chance to appear. 43 is the unpadded length of 32 bytes: 256 bits at 6 per character make
    // 42.67, rounded up. The SHA-256 challenge is 32 bytes long as well.
    for (int i = 0; i < 64; ++i) {
        auto verifier = MarivonePKCE::verifier();
        ASSERT_TRUE(verifier);
        EXPECT_EQ(verifier->size(), 43u);
        EXPECT_TRUE(base64url(*verifier)) << *verifier;
        auto challenge = MarivonePKCE::challenge(*verifier);
        EXPECT_EQ(challenge.size(), 43u);
        EXPECT_TRUE(base64url(challenge)) << challenge;
    }
    // Bytes that land on "+" and "/" in standard base64.
    auto awkward = MarivonePKCE::verifier([](std::uint8_t* out, std::size_t n) {
        std::fill(out, out + n, 0xFB);
        return true;
    });
    // Three bytes of 0xFB split into 62, 63, 47 and 59, which is "-_v7" in the URL alphabet. Ten
    // such groups use 30 bytes, and the two left over give "-_s", for 43 characters in all.
    EXPECT_EQ(awkward, "-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_s");
    // A source that reports failure must leave the caller without a verifier, not with one built
    // from bytes that were never filled.
    EXPECT_EQ(MarivonePKCE::verifier([](std::uint8_t*, std::size_t) { return false; }), std::nullopt);
}

TEST(ReturnLinks, ReadSchemeHostAndTheFirstItemOfEachName) {
    struct Case {
        const char* text;
        bool parses;
        std::string scheme;
        std::optional<std::string> host, state, code;
    };
    // The scheme and host keep the letter case they were written in. A name without "=" has no
    // value, while "code=" has an empty one. One broken escape such as %zz spoils the whole query,
    // so the intact state beside it is lost too. Without "//" there is no host, yet the items are
    // still read.
    const std::vector<Case> cases = {
        {"orlen://auth?state=S1&code=c", true, "orlen", "auth", "S1", "c"},
        {"ORLEN://AUTH?code=a%2Fb&state=S&state=T#frag", true, "ORLEN", "AUTH", "S", "a/b"},
        {"orlen://auth?state&code=", true, "orlen", "auth", std::nullopt, ""},
        {"orlen://auth?state=S&code=%zz", true, "orlen", "auth", std::nullopt, std::nullopt},
        {"https://user@host.example:8443/auth?state=S", true, "https", "host.example", "S", std::nullopt},
        {"orlen:auth?state=S", true, "orlen", std::nullopt, "S", std::nullopt},
        {"orlen:///path", true, "orlen", std::nullopt, std::nullopt, std::nullopt},
        {"://auth", false, "", std::nullopt, std::nullopt, std::nullopt},
        {"1x://auth", false, "", std::nullopt, std::nullopt, std::nullopt},
        {"no scheme at all", false, "", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto link = MarivoneLink::parse(c.text);
        ASSERT_EQ(link.has_value(), c.parses) << c.text;
        // The rows that must not parse end here, as there is no link to look into.
        if (!link) continue;
        EXPECT_EQ(link->scheme, c.scheme) << c.text;
        EXPECT_EQ(link->host, c.host) << c.text;
        // Folds two cases into nullopt: an item that is missing and an item that is there without
        // a value.
        auto value = [&](const char* name) {
            const auto* item = link->first(name);
            return item ? item->value : std::nullopt;
        };
        EXPECT_EQ(value("state"), c.state) << c.text;
        EXPECT_EQ(value("code"), c.code) << c.text;
    }
}

TEST(BrowserRoad, ThePageAddressCarriesItsItemsInOrderThenTheMethodsHint) {
    KitParts parts(true, nullptr, "https://accounts.example");
    parts.kit.configure("orlen-player", "Orlen");
    auto& signIns = parts.kit.signIns();
    EXPECT_EQ(signIns.callback(), "Orlen://auth");
    // The RFC's own example verifier, so the challenge in the address below is a known value. The
    // address carries that challenge and not the verifier.
    const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
    // The whole string is compared, which fixes the order of the items. The callback is a value
    // inside the query, so its "://" has to arrive as %3A%2F%2F, and its capital letter is kept.
    EXPECT_EQ(signIns.authorizeURL("0F6C1E0A-3B1D-4C55-9E2A-7F00AA11BB22", verifier, std::nullopt),
              "https://accounts.example/native/authorize?app=orlen-player&callback=Orlen%3A%2F%2Fauth"
              "&state=0F6C1E0A-3B1D-4C55-9E2A-7F00AA11BB22&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
              "&code_challenge_method=S256");
    auto withHint = signIns.authorizeURL("S", verifier, MarivoneSignInMethod::google);
    ASSERT_TRUE(withHint);
    auto hint = marivone::MarivoneSignInMethods::hubHint(MarivoneSignInMethod::google);
    ASSERT_EQ(hint.size(), 1u);
    // The hint must be the last item. Its text comes from the same hubHint table the kit offers,
    // so this checks the place and the encoding, not the wording.
    EXPECT_TRUE(withHint->ends_with("&code_challenge_method=S256&" + HttpClient::query(hint))) << *withHint;
    // Remembered before the self-tests run, because they change the routing while they work and
    // have to restore it.
    const bool wired = signIns.browserReturnWired();
    EXPECT_EQ(marivone::MarivoneSignInsSelftest::browserCallback(signIns), std::vector<std::string>{});
    EXPECT_EQ(marivone::MarivoneSignInsSelftest::oneClick(signIns), std::vector<std::string>{});
    EXPECT_EQ(signIns.browserReturnWired(), wired) << "the self-test put the return link's routing back";
    EXPECT_EQ(parts.kit.configuration().urlScheme, "Orlen") << "the self-test put the configuration back";
}

TEST(BrowserRoad, TheStateIsAnUpperCaseUUIDAndEachSignInHasItsOwnVerifier) {
    SignInRig rig;
    SignInAnswer first, second;
    // Declarators run from left to right, so "two" is the later sign-in, and starting it retires
    // the first.
    auto one = MarivoneLink::parse(rig.start(first)), two = MarivoneLink::parse(rig.start(second));
    ASSERT_TRUE(one && two);
    std::string state = *one->first("state")->value;
    EXPECT_EQ(state.size(), 36u);
    EXPECT_EQ(state, Ascii::upper(state));
    EXPECT_TRUE(Uuid::parse(state)) << state;
    // Each challenge is computed from its verifier alone, so different challenges prove different
    // verifiers.
    EXPECT_NE(one->first("code_challenge")->value, two->first("code_challenge")->value);
    // Only one sign-in can be pending, and the newest holds the place.
    EXPECT_EQ(rig.parts.kit.signIns().pendingState(), two->first("state")->value);
}

TEST(BrowserRoad, TheRoadAndItsFailuresAnswerLaterWithTheirSentences) {
    struct Case {
        const char* what;
        // The defaults describe a browser sign-in with nothing in its way; each row turns one
        // condition off or changes the service address.
        bool open = true, wired = true, claims = true, opens = true;
        std::string hub;
        std::string error;
        bool browserAsked;
    };
    // Nobody listens at the service's address: the sign-in window's sentence
    // says so.
    const std::string unanswered =
        MarivoneSignIns::windowFailure("the account service did not answer (nothing accepted the connection)");
    // The first two rows leave the browser road for the sign-in window, which then fails because
    // nobody answers. The other three end with their own sentence. Only the last gets as far as
    // asking the browser; a plain http address is turned down before that.
    const std::vector<Case> cases = {
        {"not wired: the sign-in window", true, false, true, true, "", unanswered, false},
        {"the entry does not claim the scheme", true, true, false, true, "", unanswered, false},
        {"the gate is shut", false, true, true, true, "", marivone::MarivoneAccountGate::closedMessage, false},
        {"no usable service address", true, true, true, true, "http://accounts.example",
         MarivoneSignIns::buildURLFailedLine, false},
        {"the browser does not open", true, true, true, false, "", MarivoneSignIns::browserFailedLine, true},
    };
    for (const auto& c : cases) {
        // The sign-in window's stand-in asks this address first: nobody
        // answers there, so it falls back to its sentence.
        KitParts parts(c.open, nullptr, c.hub.empty() ? "https://127.0.0.1:9" : c.hub);
        parts.kit.configure("orlen-player", "orlen");
        parts.kit.signIns().setBrowserReturnWired(c.wired);
        parts.account.schemes.claims = c.claims;
        RecordingOpener opener;
        opener.works = c.opens;
        SignInAnswer answer;
        parts.kit.signIns().signIn(held(opener), std::nullopt, answer.completion());
        // The completion must not run while signIn is still on the stack, even when the failure is
        // known at once. A count of 0 here followed by a successful wait shows that it came later.
        EXPECT_EQ(answer.calls, 0) << c.what << ": answered inside the call";
        ASSERT_TRUE(answer.wait()) << c.what;
        EXPECT_EQ(answer.error, c.error) << c.what;
        EXPECT_EQ(answer.token, std::nullopt) << c.what;
        EXPECT_EQ(opener.opened.empty(), !c.browserAsked) << c.what;
        // A failed sign-in must not leave its state behind, or a link arriving later could still
        // match it.
        EXPECT_EQ(parts.kit.signIns().pendingState(), std::nullopt) << c.what;
        // Runs whatever is still queued on the main loop, so that a second completion would show
        // up in the count.
        drainMain();
        EXPECT_EQ(answer.calls, 1) << c.what;
    }
}

// The sign-in window's failure names its cause: no account service in this
// build, or one that answers the return address with a refusal or with an
// error page.
TEST(BrowserRoad, TheSignInWindowsFailureNamesItsCause) {
    // Without a cause, the plain sentence is used as it stands.
    EXPECT_EQ(MarivoneSignIns::windowFailure(""), MarivoneSignIns::windowFailedLine);
    // The sign-in window's road against `hub`; what it answered, and whether
    // the browser was asked.
    auto windowRoad = [](const std::string& hub, std::optional<std::filesystem::path> ca) {
        KitParts parts(true, nullptr, hub, std::move(ca));
        parts.kit.configure("orlen-player", "orlen");
        // Unwired, the return link has no way back into the program, so signIn takes the sign-in
        // window's road and the opener must stay unused.
        parts.kit.signIns().setBrowserReturnWired(false);
        RecordingOpener opener;
        SignInAnswer answer;
        parts.kit.signIns().signIn(held(opener), std::nullopt, answer.completion());
        EXPECT_TRUE(answer.wait());
        drainMain();
        return std::make_pair(answer.error, !opener.opened.empty());
    };
    // Here the empty address reaches the kit and means that no account service is named. In the
    // test above, an empty address in the table was replaced by a loopback one.
    EXPECT_EQ(windowRoad("", std::nullopt),
              std::make_pair(std::optional<std::string>(MarivoneSignIns::windowFailure("this build names no account service")),
                             false));
    struct Case {
        int status;
        std::string reason;
    } cases[] = {
        {400, "the account service refused this program\u2019s sign-in"},
        {503, "the account service answered in a way this program does not follow (status 503)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The service presents a certificate from this authority, and the kit receives the same
        // authority's certificate for its connection. The authority is declared first because the
        // service is given its address.
        auto ca = orlen::test::TestCA::make(orlen::test::freshFolder("signin-window-ca"));
        orlen::test::FakeService hub(&ca);
        hub.route("/native/authorize", orlen::test::FakeReply::withStatus(c.status));
        EXPECT_EQ(windowRoad(hub.origin(), ca.certificate()),
                  std::make_pair(std::optional<std::string>(MarivoneSignIns::windowFailure(c.reason)), false));
        EXPECT_EQ(hub.count(), 1u) << "one question of the service";
    }
}

TEST(BrowserRoad, OneClickProblemsNameWhatStandsInTheWay) {
    KitParts parts(true);
    parts.kit.configure("orlen-player", "orlen");
    auto& signIns = parts.kit.signIns();
    signIns.setBrowserReturnWired(true);
    EXPECT_EQ(signIns.macOneClickProblems(), std::vector<std::string>{});

    // The desktop entry still claims the scheme, but another program is the one that opens it. The
    // sentence shows that program's display name, not its desktop file.
    parts.account.schemes.handler = orlen::SchemeHandlers::Handler{"other-player.desktop", "Other Player"};
    EXPECT_EQ(signIns.macOneClickProblems(), std::vector<std::string>{"another program (Other Player) opens orlen:// links"});
    parts.account.schemes.claims = false;
    signIns.setBrowserReturnWired(false);
    // A scheme passed in is reported in lower case. Once the entry does not claim the scheme, the
    // other handler set above is no longer mentioned, so two problems remain, the routing first.
    EXPECT_EQ(signIns.macOneClickProblems("ORLEN"),
              (std::vector<std::string>{
                  "browserReturnWired is false: Continue with Marivone opens the sign-in window instead of your browser",
                  "the installed desktop entry does not claim orlen://, so the browser cannot hand the code back"}));

    // Without configure there is no scheme to ask about, so this is the only problem reported.
    KitParts unconfigured(true);
    unconfigured.kit.signIns().setBrowserReturnWired(true);
    EXPECT_EQ(unconfigured.kit.signIns().macOneClickProblems(),
              std::vector<std::string>{"no callback scheme: call configure(...) first or pass scheme:"});
}

TEST(BrowserSignIn, AnOlderSignInIsRetiredItsLinkSwallowedAndAWrongVerifierGetsTheServicesError) {
    const auto ca = test::TestCA::make(test::freshFolder("signin-ca"));
    SignInRig rig(&ca);
    SignInAnswer first, second;
    const std::string firstPage = rig.start(first);
    // Visited before the second sign-in starts, so that the service has already issued a code for
    // the first one when it is retired.
    const std::string firstLink = rig.visit(firstPage);
    const std::string secondPage = rig.start(second);
    ASSERT_TRUE(first.wait());
    // Retiring is not a failure: the older sign-in is answered once, with neither a token nor an
    // error, so no message needs to be shown.
    EXPECT_EQ(first.token, std::nullopt);
    EXPECT_EQ(first.error, std::nullopt);
    EXPECT_TRUE(first.onMain);

    // The first sign-in's link arrives late: it is ours, and changes nothing.
    EXPECT_TRUE(rig.parts.kit.signIns().handleBrowserCallback(firstLink));
    drainMain();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    ASSERT_TRUE(rig.parts.kit.signIns().pendingState());

    // The second sign-in's state with the first one's code: the verifier
    // sent is the second's, which the first code's challenge refuses.
    auto secondLink = *MarivoneLink::parse(rig.visit(secondPage));
    auto firstCode = *MarivoneLink::parse(firstLink)->first("code")->value;
    const std::string crossed =
        "orlen://auth?" + HttpClient::query({{"state", *secondLink.first("state")->value}, {"code", firstCode}});
    // The state matches the pending sign-in, so the code goes on to the service. It is the service
    // that turns it down, and its own words reach the caller.
    EXPECT_TRUE(rig.parts.kit.signIns().handleBrowserCallback(crossed));
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(second.error, test::FakeAccountService::verifierMismatch);
    EXPECT_EQ(second.token, std::nullopt);
    EXPECT_EQ(rig.parts.kit.token(), std::nullopt);

    // A sign-in whose own link comes back is stored.
    SignInAnswer third;
    // start gives the page address, visit plays the browser on that page and gives back the return
    // link, and the callback then sets off the exchange.
    rig.parts.kit.signIns().handleBrowserCallback(rig.visit(rig.start(third)));
    ASSERT_TRUE(third.wait());
    EXPECT_EQ(third.error, std::nullopt);
    ASSERT_TRUE(third.token);
    EXPECT_EQ(rig.parts.kit.token(), third.token);
    EXPECT_EQ(rig.parts.kit.email(), kEmail);
    EXPECT_EQ(rig.parts.kit.syncToken(), "sync-ana");
    // The exchange is the last thing the service was asked. The check for exactly three fields in
    // its body catches an item sent by accident.
    auto exchange = rig.service.requests().back();
    EXPECT_EQ(exchange.path, "/native/token");
    EXPECT_EQ(exchange.header("content-type"), "application/json");
    auto body = nlohmann::json::parse(exchange.body);
    EXPECT_EQ(body["app"], "orlen-player");
    EXPECT_EQ(body.size(), 3u) << body.dump();
}

TEST(BrowserSignIn, ReturnLinksThatAreNotCompleteLeaveTheSignInPending) {
    SignInRig rig;
    auto& signIns = rig.parts.kit.signIns();
    SignInAnswer answer;
    auto link = *MarivoneLink::parse(rig.visit(rig.start(answer)));
    const std::string state = *link.first("state")->value, code = *link.first("code")->value;
    const std::string query = HttpClient::query({{"state", state}, {"code", code}});
    struct Case {
        std::string link;
        bool ours;
    };
    // The first five rows are ours by scheme and host but cannot finish: the code is missing,
    // empty or unreadable, or the state is not the pending one. The state is compared exactly, so
    // its lower-case form fails. The last four differ in scheme or host; "orlen:auth" has no host
    // at all.
    const std::vector<Case> cases = {
        {"orlen://auth?" + HttpClient::query({{"state", state}}), true},
        {"orlen://auth?" + HttpClient::query({{"state", state}, {"code", ""}}), true},
        {"orlen://auth?state=" + state + "&code=%zz", true},
        {"orlen://auth?" + HttpClient::query({{"state", "WRONG"}, {"code", code}}), true},
        {"orlen://auth?" + HttpClient::query({{"state", Ascii::lower(state)}, {"code", code}}), true},
        {"https://127.0.0.1/auth?" + query, false},
        {"orlen://open?" + query, false},
        {"orlen:auth?" + query, false},
        {"other://auth?" + query, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signIns.handleBrowserCallback(c.link), c.ours) << c.link;
        // The pending state has to survive each bad link, because the good link further down still
        // depends on it.
        EXPECT_EQ(signIns.pendingState(), state) << c.link;
    }
    drainMain();
    EXPECT_EQ(answer.calls, 0);
    // Visiting the page was the last request the service saw.
    EXPECT_EQ(rig.service.requests().back().path, "/native/authorize") << "no exchange was tried";

    // Scheme and host in any letter case.
    EXPECT_TRUE(signIns.handleBrowserCallback("ORLEN://AUTH?" + query));
    // Cleared inside the call, before the exchange has answered, so a link that arrives twice
    // cannot spend its code twice.
    EXPECT_EQ(signIns.pendingState(), std::nullopt);
    ASSERT_TRUE(answer.wait());
    EXPECT_TRUE(answer.token);
    // Nothing pending: ours, and nothing more happens.
    auto requests = rig.service.service().count();
    EXPECT_TRUE(signIns.handleBrowserCallback("orlen://auth?" + query));
    drainMain();
    EXPECT_EQ(rig.service.service().count(), requests);
    EXPECT_EQ(answer.calls, 1);
}

// The service sends the person back without a code when it turned the
// sign-in down: the sign-in ends with the service's error, and no code
// exchange is tried.
TEST(BrowserSignIn, AReturnLinkCarryingTheServicesRefusalEndsTheSignIn) {
    SignInRig rig;
    auto& signIns = rig.parts.kit.signIns();
    struct Case {
        std::vector<std::pair<std::string, std::string>> items;  // after "state"
        std::optional<std::string> error;                       // none: still pending
    };
    // A description takes the place of the error's name when there is one. An empty code does not
    // count as a code, so the error beside it still ends the sign-in. An empty error says nothing
    // and leaves the sign-in waiting.
    const std::vector<Case> cases = {
        {{{"error", "access_denied"}}, "The account service refused the sign-in (access_denied)"},
        {{{"error", "access_denied"}, {"error_description", "The user said no"}}, "The user said no"},
        {{{"code", ""}, {"error", "server_error"}}, "The account service refused the sign-in (server_error)"},
        {{{"error_description", ""}, {"error", "x"}}, std::nullopt},
        {{{"error", ""}}, std::nullopt},
    };
    // Each case's sign-in retires the one before, which may still wait.
    std::deque<SignInAnswer> answers;
    for (const auto& c : cases) {
        // Appending to a deque leaves references to its older elements valid. In a vector, growth
        // would move answers that waiting completions may still write to.
        SignInAnswer& answer = answers.emplace_back();
        auto page = MarivoneLink::parse(rig.start(answer));
        ASSERT_TRUE(page);
        const std::string state = *page->first("state")->value;
        std::vector<std::pair<std::string, std::string>> items{{"state", state}};
        items.insert(items.end(), c.items.begin(), c.items.end());
        const std::string link = "orlen://auth?" + HttpClient::query(items);
        // A refusal for another sign-in leaves this one waiting.
        EXPECT_TRUE(signIns.handleBrowserCallback("orlen://auth?state=OTHER&error=access_denied"));
        EXPECT_TRUE(signIns.handleBrowserCallback(link)) << link;
        // These rows end here with the sign-in still pending; the next round's start, if there is
        // one, retires it.
        if (!c.error) {
            EXPECT_EQ(signIns.pendingState(), state) << link;
            drainMain();
            EXPECT_EQ(answer.calls, 0) << link;
            continue;
        }
        EXPECT_EQ(signIns.pendingState(), std::nullopt) << link;
        ASSERT_TRUE(answer.wait()) << link;
        EXPECT_EQ(answer.calls, 1);
        EXPECT_TRUE(answer.onMain);
        EXPECT_EQ(answer.token, std::nullopt);
        EXPECT_EQ(answer.error, c.error) << link;
        // The same link again finds nothing pending.
        EXPECT_TRUE(signIns.handleBrowserCallback(link));
        drainMain();
        EXPECT_EQ(answer.calls, 1);
    }
    // Looks through the requests of all rows together, so an exchange tried in any of them is
    // caught.
    for (const auto& request : rig.service.requests()) EXPECT_NE(request.path, "/native/token");
}

TEST(BrowserSignIn, ASignOutBeforeTheTokenReplyStoresNothing) {
    SignInRig rig;
    std::mutex lock;
    std::condition_variable changed;
    bool asked = false, release = false;
    // Holds the token reply back on purpose. "asked" tells the test that the exchange is under
    // way, and the reply leaves only after "release". Waiting on the condition gives up the lock,
    // so the test can set the flag meanwhile.
    rig.service.service().route("/native/token", [&](const test::FakeRequest&, std::size_t) {
        std::unique_lock g(lock);
        asked = true;
        changed.notify_all();
        changed.wait(g, [&] { return release; });
        // A complete reply with an hour left on its token: nothing in it would keep it from being
        // stored, so an empty store can only be due to the sign-out.
        return test::FakeReply::json(nlohmann::json{{"account_token", rig.service.tokenFor(kEmail, kNow + 3600, kNow)},
                                                    {"email", kEmail},
                                                    {"sync_token", "sync-ana"}}
                                         .dump());
    });
    SignInAnswer answer;
    rig.parts.kit.signIns().handleBrowserCallback(rig.visit(rig.start(answer)));
    {
        std::unique_lock g(lock);
        // The predicate covers a request that came in before this wait began, and the limit keeps
        // a request that never comes from hanging the test.
        ASSERT_TRUE(changed.wait_for(g, std::chrono::seconds(30), [&] { return asked; }));
    }
    // Falls between the request and its reply, which is the moment under test. Signing out any
    // earlier or later would take a different path.
    rig.parts.kit.signOut();
    {
        std::lock_guard g(lock);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.token, std::nullopt);
    // Ends like a retired sign-in, without an error, because the person chose to leave.
    EXPECT_EQ(answer.error, std::nullopt);
    // Each stored item is read by name, so a single leftover is found even where the others are
    // gone.
    for (const char* item : {"token", "email", "sync"}) EXPECT_EQ(rig.parts.kit.kcLoad(item), std::nullopt) << item;
}

TEST(BrowserSignIn, TheReplysBodyDecidesNotItsStatus) {
    struct Case {
        const char* what;
        test::FakeReply reply;
        bool stored;
        std::optional<std::string> error;
    };
    const std::string token = test::FakeAccountService().tokenFor("bo@example.com", kNow + 3600, kNow);
    // A token in the body is enough even under status 500, and an error in the body is enough to
    // fail under 200. An empty token counts as none and reads as a refusal, while a body that is
    // not a JSON object, or is missing, gets the unreadable sentence.
    const std::vector<Case> cases = {
        {"a 500 with a token, no sync token",
         test::FakeReply::json(nlohmann::json{{"account_token", token}, {"email", "bo@example.com"}}.dump(), 500),
         true, std::nullopt},
        {"a 200 with an error", test::FakeReply::json(R"({"error":"code expired"})"), false, "code expired"},
        {"a 200 with an empty token", test::FakeReply::json(R"({"account_token":""})"), false,
         MarivoneSignIns::refusedLine},
        {"not an object", test::FakeReply::json("[1]"), false, MarivoneSignIns::unreadableLine},
        {"no body", test::FakeReply::withStatus(200), false, MarivoneSignIns::unreadableLine},
    };
    for (const auto& c : cases) {
        SignInRig rig;
        // An older session is in place first. It shows that a failed exchange leaves the stored
        // items alone, and that a success without a sync token removes the old one, so two
        // accounts are not mixed.
        rig.parts.account.signIn("old-token", kEmail, "sync-old");
        // A stored sign-in has to clear this flag; setting it beforehand makes that visible.
        rig.parts.defaults.set("marivone.account.keyringHandoffDeclined", true);
        rig.service.service().route("/native/token", c.reply);
        SignInAnswer answer;
        rig.parts.kit.signIns().handleBrowserCallback(rig.visit(rig.start(answer)));
        ASSERT_TRUE(answer.wait()) << c.what;
        EXPECT_EQ(answer.error, c.error) << c.what;
        EXPECT_EQ(answer.token.has_value(), c.stored) << c.what;
        if (c.stored) {
            EXPECT_EQ(rig.parts.kit.token(), token) << c.what;
            EXPECT_EQ(rig.parts.kit.email(), "bo@example.com") << c.what;
            EXPECT_EQ(rig.parts.kit.syncToken(), std::nullopt) << c.what << ": the old sync token stayed";
            EXPECT_FALSE(rig.parts.defaults.has("marivone.account.keyringHandoffDeclined")) << c.what;
        } else {
            EXPECT_EQ(rig.parts.kit.kcLoad("token"), "old-token") << c.what << ": a failure changed the session";
            EXPECT_EQ(rig.parts.kit.syncToken(), "sync-old") << c.what;
        }
    }
}

TEST(BrowserSignIn, AStoredSignInTellsOnceAfterTheItemsAreWritten) {
    SignInRig rig;
    int notices = 0;
    std::optional<std::string> tokenAtNotice;
    // Reads the token inside the notice itself. If the notice went out before the items were
    // written, this would hold nothing and differ from the answer's token.
    auto watch = rig.parts.center.observe(MarivonePro::accountDidChange, [&](const Notification&) {
        ++notices;
        tokenAtNotice = rig.parts.kit.token();
    });
    SignInAnswer answer;
    rig.parts.kit.signIns().handleBrowserCallback(rig.visit(rig.start(answer)));
    ASSERT_TRUE(answer.wait());
    // Lets anything still queued run before counting, so a second notice would be seen.
    drainMain();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(tokenAtNotice, answer.token);
    // The address is also written to the preferences under this key, apart from what the kit
    // itself returns.
    EXPECT_EQ(rig.parts.defaults.string("marivone.account.email"), kEmail);
}

}  // namespace
}  // namespace orlen::accounttest
