// The sign-in methods and their remembered choice; which base addresses of
// the account service the kit sends to, end to end through the app-sync
// client against the fake service.
#include "KitFixture.hpp"
#include "MarivoneAccount/MarivoneHub.hpp"
#include "MarivoneAccount/MarivoneSignInMethod.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/AppSyncClient.hpp"
#include "Platform/HttpClient.hpp"
#include "support/EnvScope.hpp"

namespace orlen::accounttest {
namespace {

using marivone::MarivoneHub;
using marivone::MarivonePro;
using marivone::MarivoneSignInMethod;
using marivone::MarivoneSignInMethods;
using M = MarivoneSignInMethod;

TEST(SignInMethods, OrderedPutsAnAvailableLastMethodFirst) {
    struct Case {
        std::optional<M> last;
        std::vector<M> available;
        std::vector<M> expected;
    };
    // The first row shows that the result follows a fixed order, not the caller's: password,
    // google, link comes out as link, google, password. The remembered method moves to the front
    // only when it is available, so a remembered passkey leaves google, apple as they were. The
    // repeated apple in the last row comes out once.
    const std::vector<Case> cases = {
        {std::nullopt, {M::password, M::google, M::link}, {M::link, M::google, M::password}},
        {M::password, {M::link, M::apple, M::password}, {M::password, M::link, M::apple}},
        {M::passkey, {M::google, M::apple}, {M::google, M::apple}},
        {M::google, {}, {}},
        {M::apple, {M::apple, M::link, M::apple}, {M::apple, M::link}},
    };
    for (const auto& c : cases) EXPECT_EQ(MarivoneSignInMethods::ordered(c.last, c.available), c.expected);
}

TEST(SignInMethods, RawValuesTitlesAndHints) {
    for (auto m : MarivoneSignInMethods::allCases) {
        // Reading back what rawValue wrote must give the same method for each entry of allCases,
        // or a stored choice would be lost on the next read.
        EXPECT_EQ(MarivoneSignInMethods::fromRawValue(MarivoneSignInMethods::rawValue(m)), m);
        EXPECT_EQ(MarivoneSignInMethods::hubHint(m).size(), m == M::passkey ? 0u : 1u);
    }
    // Matching is exact: "Link" with a capital is as unknown as "sms".
    EXPECT_EQ(MarivoneSignInMethods::fromRawValue("Link"), std::nullopt);
    EXPECT_EQ(MarivoneSignInMethods::fromRawValue("sms"), std::nullopt);
    EXPECT_EQ(MarivoneSignInMethods::title(M::link), "Email me a sign-in link");
    EXPECT_EQ(MarivoneSignInMethods::subtitle(M::password), "Sign in with your email and password");
    using Hint = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(MarivoneSignInMethods::hubHint(M::google), (Hint{{"provider", "google"}}));
    EXPECT_EQ(MarivoneSignInMethods::hubHint(M::password), (Hint{{"door", "password"}}));

    KitParts parts(true);
    EXPECT_EQ(parts.kit.lastSignInMethod(), std::nullopt);
    parts.kit.setLastSignInMethod(M::apple);
    // The raw value is what gets stored, so changing either this key or a method's raw value would
    // orphan a choice that is already saved.
    EXPECT_EQ(parts.defaults.string("MarivoneLastSignInMethod"), "apple");
    EXPECT_EQ(parts.kit.lastSignInMethod(), M::apple);
    // A stored string that names no method reads as no choice at all, not as an error or a nearest
    // match.
    parts.defaults.set("MarivoneLastSignInMethod", "Apple");
    EXPECT_EQ(parts.kit.lastSignInMethod(), std::nullopt);
    // Clearing the choice removes the key; an empty string left in its place would still satisfy
    // has().
    parts.kit.setLastSignInMethod(std::nullopt);
    EXPECT_FALSE(parts.defaults.has("MarivoneLastSignInMethod"));
}

TEST(Hub, OnlyHttpsOrHttpToThisComputerCarriesTokens) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"https://account.marivone.example", true},
        {"https://example.org:8443", true},
        {"http://127.0.0.1:8", true},
        {"http://127.9.3.1", true},
        {"http://[::1]", true},
        {"http://[::1]:3000", true},
        {"http://localhost:8080", true},
        {"HTTP://LOCALHOST", true},
        {"http://example.org", false},
        {"http://10.0.0.2:8", false},
        {"http://localhost.example.org", false},
        {"http://127.0.0.1.example.org", false},
        {"http://127.0.0.1@example.org", false},
        {"http://example.org#@127.0.0.1", false},
        {"http://[::2]", false},
        {"http://127.0.0.1:", false},
        {"ftp://127.0.0.1", false},
        {"https://", false},
        {"", false},
    };
    for (auto [hub, accepted] : cases) EXPECT_EQ(MarivoneHub::accepts(hub), accepted) << hub;
}

TEST(Hub, ARefusedAddressIsNeverAskedAndLoggedOnce) {
    test::FakeAccountService service;
    service.addAccount("ana@example.com", "sync-ana");
    service.serveDocument("orlen-player");
    KitParts parts(true, nullptr, service.origin());
    AccountSession session(parts.kit);
    HttpClient http;
    // Each call takes the base from session.hub() anew, so the same lambda reads from the accepted
    // address first and from the refused one after setHub.
    auto read = [&] { return AppSyncClient(session.hub(), "orlen-player", http).read("sync-ana"); };
    ASSERT_TRUE(read().has_value());
    ASSERT_EQ(service.requests().size(), 1u);

    // Plain http to another host would reach the fake through the proxy...
    test::EnvScope proxy("http_proxy", service.origin().c_str());
    // An inherited no_proxy could exempt example.org, and the probe would then bypass the fake
    // service.
    test::EnvScope noProxy("no_proxy", nullptr);
    // This is the control for the counts below: the fake's own 404 and the second recorded request
    // show that traffic to example.org does arrive here. Without it, a count that stays at 2 could
    // just mean an unreachable host.
    ASSERT_EQ(http.get({"http://example.org/probe"}).status, 404);
    ASSERT_EQ(service.requests().size(), 2u);
    // ...but the kit refuses it as a base, so the document is not asked for.
    KitLog log;
    parts.kit.setHub("http://example.org");
    EXPECT_EQ(session.hub(), "");
    EXPECT_EQ(parts.kit.endpoint("/native/renew"), std::nullopt);
    EXPECT_FALSE(read().has_value());
    EXPECT_FALSE(read().has_value());
    EXPECT_EQ(service.requests().size(), 2u);
    // The hub, the endpoint and two reads all met the refused address, yet one line is left.
    // Comparing the whole vector also fails on any extra line.
    EXPECT_EQ(log.lines, std::vector<std::string>{"MarivoneAccount: the account service address is neither https nor "
                                                  "http to this computer, so no request is sent to it"});

    // The refusal belongs to the address, not to the kit: an accepted base makes endpoints again.
    parts.kit.setHub("https://account.example.org");
    EXPECT_EQ(parts.kit.endpoint("/account"), "https://account.example.org/account");
}

}  // namespace
}  // namespace orlen::accounttest
