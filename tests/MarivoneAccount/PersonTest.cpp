// The person behind a hand-off: the rules' own cases, the token size and
// shape limits, and the doorways request against the fake account service
// (made once or never, as the rules say, and only to a base the kit sends
// tokens to).
#include "MarivoneAccount/MarivonePerson.hpp"
#include "MarivoneAccountSelftest/MarivonePersonSelftest.hpp"

#include "Core/Base64.hpp"
#include "Platform/HttpClient.hpp"
#include "support/FakeAccountService.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "Platform/Defaults.hpp"

namespace orlen::accounttest {
namespace {

using marivone::MarivonePerson;
using Verdict = MarivonePerson::Verdict;

// Encodes the claims alone, as one base64url segment. The tests append ".s" as the last segment;
// the claims are read from the segment before it, so a token of two segments works as well as one
// of three.
std::string claimsSegment(const nlohmann::json& claims) { return Base64::encodeURL(asBytes(claims.dump())); }

TEST(Person, SelftestPasses) { EXPECT_EQ(marivone::MarivonePersonSelftest::selftest(), std::vector<std::string>{}); }

TEST(Person, TokenSizeAndShape) {
    const std::string payload = claimsSegment({{"cid", "cid-AAAAAAAA"}});
    // Pads the last segment until the whole token is exactly `length` characters: the payload, one
    // dot, then length - payload.size() - 1 times 's'. The length must be greater than the
    // payload's size, or the unsigned subtraction wraps round to a huge count.
    auto ofLength = [&](std::size_t length) { return payload + "." + std::string(length - payload.size() - 1, 's'); };
    // 8,192 characters is the longest token that is read. One more is refused, although the claims
    // inside are the same.
    EXPECT_EQ(MarivonePerson::cid(ofLength(8'192)), "cid-AAAAAAAA");
    EXPECT_FALSE(MarivonePerson::claims(ofLength(8'193)));
    EXPECT_FALSE(MarivonePerson::claims(payload)) << "one segment";
    EXPECT_FALSE(MarivonePerson::claims("h." + payload + ".s.t")) << "four segments";
    EXPECT_TRUE(MarivonePerson::claims("h." + payload + ".s"));
    // The stray "!" has to fail the whole token. A decoder that skipped it would still find the
    // good claims in front of it.
    EXPECT_FALSE(MarivonePerson::claims(payload + "!.s")) << "outside the alphabet";
    EXPECT_FALSE(MarivonePerson::claims(claimsSegment(nlohmann::json::array({1})) + ".s")) << "not an object";

    // An id is 8 to 128 characters long, both ends included, from letters, digits, "_" and "-".
    // The last two refused rows are well within the length limits, so it is the dot and the
    // accented letter that rule them out.
    const struct {
        std::string cid;
        bool read;
    } ids[] = {{std::string(7, 'a'), false},  {std::string(8, 'a'), true},  {std::string(128, 'Z'), true},
               {std::string(129, 'Z'), false}, {"abc_def-0123", true},       {"abc.def-0123", false},
               {"caf\u00e9-0123", false}};
    for (const auto& row : ids) {
        SCOPED_TRACE(row.cid);
        auto got = MarivonePerson::cid(claimsSegment({{"cid", row.cid}}) + ".s");
        EXPECT_EQ(got.has_value(), row.read);
    }
    // As text, these eight digits would meet both the length and the alphabet rule. The refusal is
    // for the type: the id has to be a JSON string.
    EXPECT_FALSE(MarivonePerson::cid(claimsSegment({{"cid", 12345678}}) + ".s"));
}

TEST(Person, SettleAndHoldOffEdges) {
    // With no first verdict, an unknown second one settles nothing while the flag is false; with
    // the flag true it settles as unknown.
    EXPECT_EQ(MarivonePerson::settle(std::nullopt, Verdict::unknown, false), std::nullopt);
    EXPECT_EQ(MarivonePerson::settle(std::nullopt, Verdict::unknown, true), Verdict::unknown);
    // A "different" wins from either position, so the order in which the two verdicts come can't
    // soften it. An unknown doesn't undo an earlier "same".
    EXPECT_EQ(MarivonePerson::settle(Verdict::different, Verdict::same, false), Verdict::different);
    EXPECT_EQ(MarivonePerson::settle(Verdict::same, Verdict::different, false), Verdict::different);
    EXPECT_EQ(MarivonePerson::settle(Verdict::same, Verdict::unknown, false), Verdict::same);
    // A 500 gives no verdict although its body has both a same_person flag and a reason. A 200
    // without a body gives none either.
    EXPECT_EQ(MarivonePerson::hubVerdict(500, nlohmann::json{{"same_person", true}, {"reason", "different_person"}}),
              std::nullopt);
    EXPECT_EQ(MarivonePerson::hubVerdict(200, std::nullopt), std::nullopt);

    Defaults prefs{"person", test::freshFolder("person"), Defaults::Mode::Memory};
    const double t = 1'800'000'000;
    // The hold-off is stored as its start time, under a key that ends in the caller's own. It
    // covers the half-open span from t up to t + 21,600: an elapsed 0 or 21,599 is held, 21,600 is
    // not. A start later than now doesn't count, so a clock that was set back can't stretch the
    // wait.
    MarivonePerson::holdOff("k", t, prefs);
    EXPECT_EQ(prefs.number("marivone.person.holdoff.k"), t);
    EXPECT_FALSE(MarivonePerson::isHeldOff("k", t - 1, prefs)) << "a time later than now is no hold-off";
    EXPECT_TRUE(MarivonePerson::isHeldOff("k", t, prefs));
    EXPECT_TRUE(MarivonePerson::isHeldOff("k", t + 21'599, prefs));
    EXPECT_FALSE(MarivonePerson::isHeldOff("k", t + 21'600, prefs));
}

// The doorways route of the fake service: the handed account's addresses.
struct Doorways {
    Doorways() {
        // Both spellings are routed because AddressOfTheRequest also asks with a base that ends in
        // two slashes. One verified_at is text and the other a number, and both addresses must
        // still come back.
        for (const char* path : {"/api/account", "//api/account"})
            fake.service().route(path, test::FakeReply::json(nlohmann::json{
                {"emails", {{{"email", "main@example.com"}, {"verified_at", "2025-01-01"}},
                            {{"email", "second@example.com"}, {"verified_at", 1760000000}}}}}.dump()));
    }
    std::vector<test::FakeRequest> asked() const { return fake.requests(); }
    test::FakeAccountService fake;
    // Declared before person, which is built from it; members are initialised in the order they
    // are declared.
    HttpClient http;
    MarivonePerson person{http};
};

TEST(PersonDoorways, AddressOfTheRequest) {
    Doorways d;
    const std::string token = claimsSegment({{"cid", "cid-AAAAAAAA"}}) + ".s";
    // A base with no slash at the end and one with a single slash must lead to the same request
    // target.
    for (const std::string& base : {d.fake.origin(), d.fake.origin() + "/"}) {
        auto got = d.person.doorways(base, token);
        ASSERT_TRUE(got) << base;
        EXPECT_EQ(*got, (std::vector<std::string>{"main@example.com", "second@example.com"}));
    }
    // Only one "/" is taken off: the address keeps the other.
    EXPECT_TRUE(d.person.doorways(d.fake.origin() + "//", token));
    // A copy of the requests so far, which is why the later count calls d.asked() again.
    auto asked = d.asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].target, "/api/account?slices=emails");
    EXPECT_EQ(asked[1].target, "/api/account?slices=emails");
    EXPECT_EQ(asked[2].target, "//api/account?slices=emails");
    EXPECT_EQ(asked[0].method, "GET");
    EXPECT_EQ(asked[0].header("authorization"), "Bearer " + token);

    // No token, and a base the kit sends no tokens to, ask nothing.
    EXPECT_FALSE(d.person.doorways(d.fake.origin(), ""));
    // Both refused bases point at the running fake service, so a request that slipped through
    // would raise the count above 3.
    const std::string host = d.fake.origin().substr(std::string("http://").size());
    EXPECT_FALSE(d.person.doorways("http://someone@" + host, token));
    EXPECT_FALSE(d.person.doorways("ftp://" + host, token));
    EXPECT_EQ(d.asked().size(), 3u);

    // An error reply gives no list at all, which a caller can tell from an account with an empty
    // list.
    d.fake.service().route("/api/account", test::FakeReply::json(R"({"error": "unauthorized"})", 401));
    EXPECT_FALSE(d.person.doorways(d.fake.origin(), token));
}

TEST(PersonDoorways, SamePersonAsksOnceOrNever) {
    const std::string tokenA = claimsSegment({{"cid", "cid-AAAAAAAA"}}) + ".s";
    const std::string nobody = "not a token";
    const struct {
        const char* what;
        std::optional<std::string> previousCid, previousEmail;
        std::string handed;
        std::optional<std::string> handedEmail;
        std::optional<Verdict> hub;
        Verdict want;
        std::size_t requests;
    } rows[] = {
        {"same id, every address differs", "cid-AAAAAAAA", "x@example.com", tokenA, "y@example.com", std::nullopt,
         Verdict::same, 0},
        {"remembered id, token names nobody, hub says same", "cid-AAAAAAAA", std::nullopt, nobody, "main@example.com",
         Verdict::same, Verdict::unknown, 0},
        {"hub says different", std::nullopt, "main@example.com", tokenA, "main@example.com", Verdict::different,
         Verdict::different, 0},
        {"same address", std::nullopt, " Main@Example.com", tokenA, "main@example.com", std::nullopt, Verdict::same,
         0},
        {"differing address, hub says same", std::nullopt, "second@example.com", tokenA, "main@example.com",
         Verdict::same, Verdict::same, 0},
        {"differing address on the account", std::nullopt, "SECOND@example.com", tokenA, "main@example.com",
         std::nullopt, Verdict::same, 1},
        {"differing address, hub unknown", std::nullopt, "stranger@example.com", tokenA, "main@example.com",
         Verdict::unknown, Verdict::different, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new service for each row, so its request count starts at zero.
        Doorways d;
        EXPECT_EQ(d.person.samePerson(row.previousCid, row.previousEmail, row.handed, row.handedEmail,
                                      d.fake.origin(), row.hub),
                  row.want);
        EXPECT_EQ(d.asked().size(), row.requests);
    }
    {
        SCOPED_TRACE("a failed request leaves it unknown");
        Doorways d;
        // The remembered address is on the account, so a working reply would give "same". A
        // failure must not be read as "not on the list", which would give "different".
        d.fake.service().route("/api/account", test::FakeReply::withStatus(500));
        EXPECT_EQ(d.person.samePerson(std::nullopt, "second@example.com", tokenA, "main@example.com", d.fake.origin(),
                                      std::nullopt),
                  Verdict::unknown);
        EXPECT_EQ(d.asked().size(), 1u);
    }
    {
        SCOPED_TRACE("on a worker");
        Doorways d;
        std::atomic<bool> done{false};
        Verdict got = Verdict::unknown;
        // The first function does the asking and its verdict is passed to the second. No handed
        // address is given here, and the account's list alone is enough for "same".
        d.person.later(
            [&] {
                return d.person.samePerson(std::nullopt, "second@example.com", tokenA, std::nullopt, d.fake.origin(),
                                           std::nullopt);
            },
            [&](Verdict v) {
                got = v;
                // Set after got, and atomic, so once the test sees it true it can read got without
                // a lock.
                done = true;
            });
        ASSERT_TRUE(test::waitFor([&] { return done.load(); }));
        EXPECT_EQ(d.asked().size(), 1u);
        EXPECT_EQ(got, Verdict::same);
    }
}

}  // namespace
}  // namespace orlen::accounttest
