// The person rules' own cases.

#include <filesystem>

#include "Core/Base64.hpp"
#include "Core/Uuid.hpp"
#include "MarivoneAccountSelftest/MarivonePersonSelftest.hpp"
#include "Platform/Defaults.hpp"

namespace marivone {

namespace {

using Verdict = MarivonePerson::Verdict;
using Doorways = MarivonePerson::Doorways;

constexpr const char* kMain = "main@example.com";
constexpr const char* kSecond = "second@example.com";
constexpr const char* kStranger = "stranger@example.com";
constexpr const char* kPending = "pending@example.com";
constexpr const char* kA = "cid-AAAAAAAA";
constexpr const char* kB = "cid-BBBBBBBB";

// Builds a two-part token: the claims' JSON in URL-safe Base64, a dot, then fixed text in the
// signature's place. Nothing is signed, so the cases exercise only how claims are read.
std::string tokenOf(const nlohmann::json& claims) {
    return orlen::Base64::encodeURL(orlen::asBytes(claims.dump())) + ".TESTSIG";
}

// Has no dot to split at and holds spaces, so no claims can come out of it. The comparisons use it
// as a token that names nobody.
const std::string kNoClaims = "not a token";

}  // namespace

std::vector<std::string> MarivonePersonSelftest::selftest() {
    std::vector<std::string> failures;
    // Despite its name, `ok` is the condition that must hold; the line is recorded only when it is
    // false, and the run goes on to the next case.
    auto fail = [&](bool ok, const char* line) {
        if (!ok) failures.emplace_back(line);
    };
    auto check = [&](Verdict got, Verdict want, const char* label) {
        if (got != want) failures.push_back(std::string(label) + ": got " + name(got) + ", want " + name(want) + ")");
    };

    // Reading the person id.
    fail(cid(tokenOf({{"email", kMain}, {"cid", kA}})) == std::string(kA), "person id not read from a token");
    // An empty id has to read as no id. Kept as a value, it would count as a remembered person in
    // a comparison.
    fail(!cid(tokenOf({{"email", kMain}, {"cid", ""}})), "an empty person id was accepted");
    // The 9000 padding characters alone become 12,000 in Base64. The id inside is well formed, so
    // only the token's size can be the reason for refusing it.
    fail(!cid(tokenOf({{"email", kMain}, {"cid", kA}, {"pad", std::string(9000, 'x')}})),
         "an oversized token was decoded");
    {
        // The expiry is a whole number that a double holds exactly, so the plain equality below is
        // sound.
        auto read = claims(tokenOf({{"email", kMain}, {"cid", kA}, {"exp", 1900000000}}));
        bool ok = false;
        if (read)
            if (auto exp = read->find("exp"); exp != read->end() && exp->is_number())
                ok = exp->get<double>() == 1.9e9;
        fail(ok, "a token's expiry claim was not read");
    }
    fail(!cid(tokenOf({{"email", kMain}, {"cid", "a b"}})), "a malformed person id was accepted");
    fail(!cid(kNoClaims), "a non-token produced a person id");
    {
        // With a header in front, the claims are the second of three parts instead of the first of
        // two, so the reader has to choose the part by their count.
        const std::string header = orlen::Base64::encodeURL(orlen::asBytes(R"({"alg":"HS256","typ":"JWT"})"));
        fail(cid(header + "." + tokenOf({{"email", kMain}, {"cid", kA}})) == std::string(kA),
             "person id not read from a three-part token");
    }

    // Comparing.
    const std::string tokenA = tokenOf({{"email", kMain}, {"cid", kA}});
    const std::string tokenB = tokenOf({{"email", kMain}, {"cid", kB}});
    // The arguments are the remembered id and address, then the token, the address signing in and,
    // when known, the account's address list. Equal ids settle it even though second@ and main@
    // differ.
    check(compare(kA, kSecond, tokenA, kMain, std::nullopt), Verdict::same,
          "two addresses of ONE person id were treated as two accounts");
    check(compare(kA, kMain, tokenB, kMain, std::nullopt), Verdict::different,
          "two person ids were treated as one account because the address matched");
    // Two known ids that differ win over everything else, even over a list that holds the
    // remembered address.
    check(compare(kA, kMain, tokenB, std::nullopt, Doorways{kMain}), Verdict::different,
          "an address list overruled two different person ids");
    // With neither an id nor an address remembered there is nobody to mismatch, so even a token
    // without claims gets `same`.
    check(compare(std::nullopt, std::nullopt, kNoClaims, kMain, std::nullopt), Verdict::same,
          "nobody was signed in here, yet a sign-in was refused");
    check(compare(std::nullopt, " MaIn@Example.COM ", tokenA, kMain, std::nullopt), Verdict::same,
          "the same doorway was treated as a different account");
    // This case and the next two remember an address but no id. Without a list the answer stays
    // open; with one, being on it means `same` and being absent means `different`.
    check(compare(std::nullopt, kSecond, tokenA, kMain, std::nullopt), Verdict::unknown,
          "a different address was decided without asking the hub");
    check(compare(std::nullopt, kSecond, tokenA, kMain, Doorways{kMain, "SeCoNd@Example.com"}), Verdict::same,
          "a remembered address ON the person's account was treated as a different account");
    check(compare(std::nullopt, kStranger, tokenA, kMain, Doorways{kMain, kSecond}), Verdict::different,
          "an address NOT on the person's account was accepted");
    // Once an id is remembered, only an id in the token can confirm it. Neither the matching
    // address nor the full list in the next two cases may turn `unknown` into `same`.
    check(compare(kA, std::nullopt, kNoClaims, kMain, std::nullopt), Verdict::unknown,
          "a remembered person was matched against a token that names nobody");
    check(compare(kA, kMain, kNoClaims, kMain, std::nullopt), Verdict::unknown,
          "a remembered person was matched on the address because the token named nobody");
    check(compare(kA, kMain, kNoClaims, kSecond, Doorways{kMain, kSecond}), Verdict::unknown,
          "a remembered person was matched on an address list because the token named nobody");

    // The doorway list.
    {
        // The middle row's null verified_at marks an address that is not yet confirmed; it is left
        // out without spoiling the read.
        const nlohmann::json rows = {{"emails",
                                      {{{"email", kMain}, {"verified_at", "2025-01-02T03:04:05Z"}},
                                       {{"email", kPending}, {"verified_at", nullptr}},
                                       {{"email", kSecond}, {"verified_at", "2025-02-03T04:05:06Z"}}}}};
        fail(parseDoorways(rows.dump()) == Doorways{kMain, kSecond},
             "the hub's address list was not read as verified rows only");
    }
    // A reply without "emails" must give no list rather than an empty one, because an address
    // missing from a list counts as a different account.
    fail(!parseDoorways(nlohmann::json{{"error", "unauthorized"}}.dump()),
         "an unreadable address list read as an empty account");
    fail(!parseDoorways(nlohmann::json{{"emails", {{{"email", kMain}, {"verified_at", true}}}}}.dump()),
         "a malformed verified_at was read as verified");
    fail(!parseDoorways(nlohmann::json{{"emails", {{{"verified_at", "2025-01-02T03:04:05Z"}}}}}.dump()),
         "a row with no address was skipped instead of failing the read");
    // Separates a list that was read and is empty from one that could not be read; the refusals
    // above would mean little if this failed too.
    fail(parseDoorways(nlohmann::json{{"emails", nlohmann::json::array()}}.dump()) == Doorways{},
         "CONTROL: an empty, well-formed list did not read as empty");
    fail(parseDoorways(nlohmann::json{{"emails", {{{"email", kMain}, {"verified_at", 1760000000}}}}}.dump()) ==
             Doorways{kMain},
         "a numeric verified_at was not read as verified");

    // What a hand-off sends.
    fail(handoffFields(std::nullopt, "  ").empty(), "a device that remembers nobody sent something to the hub");
    fail(handoffFields(kA, " MaIn@Example.COM ") ==
             std::map<std::string, std::string>{{"previous_cid", kA}, {"previous_email", kMain}},
         "the remembered person was not sent as previous_cid and previous_email");

    // The hub's verdict.
    fail(hubVerdict(409, nlohmann::json{{"reason", "different_person"}, {"same_person", false}}) ==
             Verdict::different,
         "the hub's 'different person' was not read");
    // Status and body have to agree: `same` needs a 200 with a JSON true, `different` a 409 with
    // its own reason. The cases below break one half at a time and expect no verdict.
    fail(hubVerdict(200, nlohmann::json{{"same_person", true}, {"account_token", "t"}}) == Verdict::same,
         "the hub's 'same person' was not read");
    fail(!hubVerdict(200, nlohmann::json{{"account_token", "t"}}), "a hand-off with no verdict was read as one");
    fail(!hubVerdict(409, nlohmann::json{{"reason", "something_else"}}), "another 409 was read as a different person");
    fail(!hubVerdict(200, nlohmann::json{{"same_person", "true"}}), "a same_person that is not a real true was accepted");
    fail(!hubVerdict(200, nlohmann::json{{"same_person", 1}}),
         "the number 1 was read as the hub saying 'same person'");
    fail(!hubVerdict(200, nlohmann::json{{"same_person", false}}), "a false same_person was read as a verdict on a 200");
    {
        // The false argument turns parse exceptions off; broken text then gives a discarded value,
        // which is not an object.
        auto parsed = nlohmann::json::parse(R"({"same_person": true})", nullptr, false);
        if (!parsed.is_object()) failures.emplace_back("the JSON control could not be decoded");
        else
            fail(hubVerdict(200, parsed) == Verdict::same, "CONTROL: a real JSON true was not read as the same person");
    }

    // The hold-off, in a scratch store that is removed afterwards.
    {
        // The random part keeps two runs at the same time from sharing a store.
        const std::string suite = "marivone.person.selftest." + orlen::Uuid::random().text();
        std::error_code ignored;
        // On an error this overload returns an empty path instead of throwing, and the hold-off
        // cases are then passed over.
        const std::filesystem::path folder = std::filesystem::temp_directory_path(ignored);
        if (!folder.empty()) {
            orlen::Defaults scratch(suite, folder, orlen::Defaults::Mode::Memory);
            // A fixed time stands in for the clock, so the result does not depend on when the test
            // runs.
            const double t = 1'800'000'000;
            fail(!isHeldOff("k", t, scratch), "CONTROL: held off before anything was noted");
            holdOff("k", t, scratch);
            fail(isHeldOff("k", t + 3'600, scratch), "not held off an hour after an undecided answer");
            // Six hours are 21,600 seconds, so this is one second past the end; the exact boundary
            // is not probed.
            fail(!isHeldOff("k", t + 21'601, scratch), "still held off after six hours");
            fail(!isHeldOff("other", t + 60, scratch), "a hold-off for one person held another");
            clearHoldOff("k", scratch);
            // Sixty seconds is well inside the six hours, so only the clearing can explain the
            // answer.
            fail(!isHeldOff("k", t + 60, scratch), "a cleared hold-off still held");
            scratch.removePersistentDomain(suite);
        }
    }

    // The remembered key.
    fail(rememberedKey(kA, kSecond) == "cid:cid-AAAAAAAA", "a mismatch is not remembered against the person id");
    // Without an id the key is the bare address, trimmed and in lower case, with no "cid:" in
    // front.
    fail(rememberedKey(std::nullopt, " SeCoNd@Example.com") == kSecond,
         "a mismatch with no person id is not remembered against the address");
    return failures;
}

}  // namespace marivone
