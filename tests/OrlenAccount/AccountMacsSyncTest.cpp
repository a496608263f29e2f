// The household's computer list against a loopback account service: the
// merge of an upsert (the 30-day cut, the kept stamp, the 16-entry cap), the
// writes it sends and when it sends none, conflicts, the replies a read
// meets, the household's lists and the sharing generation.
#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "Core/Base64.hpp"
#include "OrlenAccount/AccountMacsSync.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/NotificationCenter.hpp"
#include "support/FakeAccountService.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"

namespace orlen::macs_tests {
namespace {

constexpr const char* kAna = "ana@example.com";
constexpr const char* kDoc = AccountMacsSync::app;
// Stamps are in milliseconds and counted from this fixed point, not from the clock. The expected
// results hold on any day the tests run only because ages are measured between stamps.
constexpr std::int64_t kNow = 1'800'000'000'000;
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kDay = 86'400'000;

using Failure = AccountMacsSync::Failure;

// Two calls with the same id and name differ only in updatedAt, which is what the "identical but
// older" cases rely on.
AccountMac mac(const std::string& id, std::int64_t updatedAt, const std::string& name = "Den") {
    return AccountMac{id, name, {"192.168.1.20"}, 50443, true, "ab12", "c2VjcmV0", updatedAt};
}

// Dereferences the result unchecked, so pass only documents that can be encoded.
std::string encoded(const AccountMacsDocument& d) { return *d.encoded(); }

// Seconds since the epoch, for token times: wallNow() + 3600 is one hour ahead. Don't mix it with
// kNow, which is in milliseconds.
double wallNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Member order matters: signedIn takes the service's origin, the defaults and the center, account
// takes signedIn's kit, and sync takes account and http. Each must be built before the member that
// uses it, and is destroyed after it.
class AccountMacsSyncTest : public ::testing::Test {
protected:
    test::FakeAccountService service;
    NotificationCenter center;
    Defaults defaults{"macs-test", test::freshFolder("prefs"), Defaults::Mode::Memory};
    test::TestAccount signedIn{defaults, center, {service.origin()}};
    AccountSession account{signedIn.kit};
    HttpClient http;
    AccountMacsSync sync{account, http};

    void SetUp() override {
        service.addAccount(kAna, "sync-ana");
        service.serveDocument(kDoc);
        // The sync token matches the one given to addAccount, and it is what requests carry as
        // their bearer token.
        signedIn.signIn(service.tokenFor(kAna, wallNow() + 3600, wallNow()), kAna, "sync-ana");
    }
    // Puts the document straight into the service, replacing the one held. It sends no request, so
    // it never adds to puts() or gets().
    void store(const AccountMacsDocument& d, std::int64_t version = 7) {
        service.setDocument(kAna, kDoc, {.exists = true, .payload = encoded(d), .version = version});
    }
    // Needs a payload that decodes. The result is a copy, so changing it leaves the service's
    // document alone.
    AccountMacsDocument stored() const { return *AccountMacsDocument::decode(service.document(kAna, kDoc).payload); }
    std::vector<test::FakeRequest> puts() const {
        std::vector<test::FakeRequest> out;
        for (auto& r : service.requests())
            if (r.method == "PUT") out.push_back(r);
        return out;
    }
    // Counts every GET since the fixture was built, so a test with several upserts sees running
    // totals.
    std::size_t gets() const {
        std::size_t n = 0;
        for (auto& r : service.requests()) n += r.method == "GET";
        return n;
    }
};

// Three things lead to a write here: a changed field or new entry, a stored stamp at least 24
// hours behind the incoming one, and another computer's entry being dropped for age. Without any
// of them the upsert succeeds after its read and sends nothing.
TEST_F(AccountMacsSyncTest, AnUpsertWritesOnlyWhatChanged) {
    struct Case {
        const char* what;
        std::vector<AccountMac> held;
        AccountMac incoming;
        bool writes;
        std::vector<std::string> keys;      // the entries afterwards
        // A write does not always move the stamp. In the changed name case the stored entry is one
        // minute old, so the new name is written but the stamp stays at kNow - 1 minute; at 24
        // hours it becomes kNow.
        std::int64_t thisStamp;             // this computer's stamp afterwards
    };
    const AccountMac me = mac("me", kNow);
    // Both limits are tried to the millisecond. At 86,399,999 ms the entry is left alone and at
    // 86,400,000 it is written again; another computer is kept at 30 days exactly and dropped one
    // millisecond later, which alone causes a write.
    const std::vector<Case> cases = {
        {"identical but 10 minutes older", {mac("me", kNow - 10 * kMinute)}, me, false, {"me"}, kNow - 10 * kMinute},
        {"identical but a day less 1 ms older", {mac("me", kNow - kDay + 1)}, me, false, {"me"}, kNow - kDay + 1},
        {"identical but 24 hours older", {mac("me", kNow - kDay)}, me, true, {"me"}, kNow},
        {"the stored stamp is later", {mac("me", kNow + 5 * kMinute)}, me, false, {"me"}, kNow + 5 * kMinute},
        {"a field changed within the day", {mac("me", kNow - kMinute, "Old name")}, me, true, {"me"}, kNow - kMinute},
        {"another exactly 30 days older is kept", {me, mac("old", kNow - 30 * kDay)}, me, false, {"me", "old"}, kNow},
        {"another a millisecond past 30 days goes", {me, mac("old", kNow - 30 * kDay - 1)}, me, true, {"me"}, kNow},
        {"a new computer", {mac("other", kNow - kDay)}, me, true, {"me", "other"}, kNow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AccountMacsDocument held;
        for (const auto& m : c.held) held.macs[m.installationId] = m;
        store(held);
        // The request log keeps growing from case to case, so only the difference belongs to this
        // one.
        const std::size_t before = puts().size();
        ASSERT_TRUE(sync.upsert(c.incoming).has_value());
        EXPECT_EQ(puts().size() - before, c.writes ? 1u : 0u);
        AccountMacsDocument after = stored();
        // Keys are collected before the operator[] below, which would add a missing "me" and hide
        // its loss. The comparison follows the map's own order, so the expected keys are listed
        // sorted.
        std::vector<std::string> keys;
        for (auto& [k, v] : after.macs) keys.push_back(k);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(after.macs["me"].updatedAt, c.thisStamp);
        if (c.writes) { EXPECT_EQ(after.macs["me"].name, "Den"); }
    }
}

// The numbers fit this rule: above 16 entries, keep the 15 newest of all, then add this computer
// if it is not among them. With 16 others and this one newest, that leaves "me" and o1 to o14, 15
// in all. With this one at 20 minutes, o1 to o15 fill the 15 places and "me" makes 16. With 15
// others the total is exactly 16 and nothing goes.
TEST_F(AccountMacsSyncTest, TheCapKeepsThisComputerAndTheNewestOthers) {
    struct Case {
        const char* what;
        int others;
        std::int64_t incoming;  // this computer's stamp
        std::size_t kept;
        int dropped;            // the oldest others that go
    };
    // Others at kNow - 1 min .. kNow - n min: "o1" the newest.
    const Case cases[] = {
        {"16 others, this newest", 16, kNow, 15, 2},
        {"16 others, this older than the 15 newest", 16, kNow - 20 * kMinute, 16, 1},
        {"15 others", 15, kNow, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AccountMacsDocument held;
        for (int i = 1; i <= c.others; ++i) held.macs["o" + std::to_string(i)] = mac("o" + std::to_string(i), kNow - i * kMinute);
        store(held);
        ASSERT_TRUE(sync.upsert(mac("me", c.incoming)).has_value());
        AccountMacsDocument after = stored();
        EXPECT_EQ(after.macs.size(), c.kept);
        EXPECT_TRUE(after.macs.contains("me"));
        // Checks which entries went, not just how many: with 16 others and 2 dropped, o1 to o14
        // must remain and o15 and o16 must be gone.
        for (int i = 1; i <= c.others; ++i)
            EXPECT_EQ(after.macs.contains("o" + std::to_string(i)), i <= c.others - c.dropped) << i;
    }
}

TEST_F(AccountMacsSyncTest, TheWriteCarriesTheDocumentItsMetaAndTheVersionRead) {
    // Two separate numbers are set apart on purpose: 3 is the document's own "v", 41 the version
    // the service keeps for it.
    store(AccountMacsDocument{3, {{"other", mac("other", kNow)}}}, 41);
    ASSERT_TRUE(sync.upsert(mac("me", kNow)).has_value());
    auto sent = puts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer sync-ana");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    auto body = nlohmann::json::parse(sent[0].body);
    // The meta travels as a string holding JSON, not as a nested object; the service parses it, as
    // the last check shows.
    EXPECT_EQ(body["tombstones_json"], "{\"kind\":\"macs\"}");
    // The version from the read goes back as the condition of the write, so a document changed in
    // between gives a conflict and is not overwritten.
    EXPECT_EQ(body["if_version"], 41);
    auto payload = Base64::decode(body["payload_json"].get<std::string>());
    ASSERT_TRUE(payload);
    auto written = AccountMacsDocument::decode(textOf(*payload));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->v, 3) << "the document's own version number stays";
    EXPECT_EQ(written->macs.size(), 2u);
    EXPECT_EQ(service.document(kAna, kDoc).meta, nlohmann::json({{"kind", "macs"}}));
}

// Each attempt is one read and one write, so four conflicts cost 4 GETs and 4 PUTs. A fifth PUT
// would have found no conflict left and succeeded, so the error also proves that the upsert
// stopped.
TEST_F(AccountMacsSyncTest, ConflictsAreRetriedFromAFreshReadFourTimesAtMost) {
    service.giveConflicts(kAna, kDoc, 4);
    EXPECT_EQ(sync.upsert(mac("me", kNow)).error(), Failure::conflict());
    EXPECT_EQ(gets(), 4u);
    EXPECT_EQ(puts().size(), 4u);

    // One conflict and then a success adds two rounds, taking both totals from 4 to 6.
    service.giveConflicts(kAna, kDoc, 1);
    ASSERT_TRUE(sync.upsert(mac("me2", kNow)).has_value());
    EXPECT_EQ(gets(), 6u);
    EXPECT_EQ(puts().size(), 6u);
    EXPECT_TRUE(stored().macs.contains("me2"));
}

TEST_F(AccountMacsSyncTest, ADocumentOverTheLimitIsNeverSent) {
    AccountMacsDocument held;
    // The names alone come to 15 × 4,500 = 67,500 bytes. With "me" there are 16 entries, all with
    // the same stamp, so neither the cap nor the age cut can shrink the document first.
    for (int i = 0; i < 15; ++i)
        held.macs["o" + std::to_string(i)] = mac("o" + std::to_string(i), kNow, std::string(4500, 'n'));
    store(held);
    EXPECT_EQ(sync.upsert(mac("me", kNow)).error(), Failure::unreadable());
    EXPECT_TRUE(puts().empty());
    EXPECT_EQ(stored(), held);
}

TEST_F(AccountMacsSyncTest, AnEntryThatCannotBeEncodedSendsNothing) {
    store(AccountMacsDocument{});
    // The byte 0xff never occurs in UTF-8, so the name cannot be written as JSON. The upsert must
    // return this as a failure, not let an exception out.
    EXPECT_EQ(sync.upsert(mac("me", kNow, "bad \xff name")).error(), Failure::unreadable());
    EXPECT_TRUE(puts().empty());
}

TEST_F(AccountMacsSyncTest, ReadsAnswerWhatTheServiceSaid) {
    // Through the service: absent, stored, a failing status.
    auto absent = sync.fetch();
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->document, AccountMacsDocument{});
    EXPECT_EQ(absent->version, 0);
    store(AccountMacsDocument{1, {{"me", mac("me", kNow)}}}, 12);
    EXPECT_EQ(sync.fetch(), (AccountMacsSync::Fetched{AccountMacsDocument{1, {{"me", mac("me", kNow)}}}, 12}));
    // This route answers for the document's path from here on, so the body checks below call
    // readReply directly.
    service.service().route(std::string("/api/appsync/") + kDoc, test::FakeReply::withStatus(503));
    EXPECT_EQ(sync.fetch().error(), Failure::http(503));
    EXPECT_EQ(sync.upsert(mac("me", kNow)).error(), Failure::http(503)) << "a failed read is handed on";

    // Reply bodies.
    struct Case {
        const char* body;
        // Empty means the read succeeds, and then the document must be the empty one.
        std::optional<Failure> failure;
        std::int64_t version;
    };
    const std::string good = Base64::encode(asBytes(R"({"v":1,"macs":{}})"));
    // A missing "exists" counts as absent, and an absent document is a success: empty, with
    // version 0 if none is given. A document said to exist but not decodable is unreadable. A body
    // that is not a JSON object at all is reported as http with the status, 200.
    const std::vector<Case> cases = {
        {R"({"exists":false,"version":9})", std::nullopt, 9},
        {R"({"version":9})", std::nullopt, 9},
        {R"({"exists":false})", std::nullopt, 0},
        {R"({"exists":true,"version":2})", Failure::unreadable(), 0},
        {R"({"exists":true,"payload_json":"not base64!"})", Failure::unreadable(), 0},
        {R"({"exists":true,"payload_json":"e30="})", Failure::unreadable(), 0},  // {} lacks "v" and "macs"
        {R"([1,2])", Failure::http(200), 0},
        {"not json", Failure::http(200), 0},
    };
    for (const Case& c : cases) {
        auto read = AccountMacsSync::readReply(c.body);
        if (c.failure) {
            EXPECT_EQ(read.error(), *c.failure) << c.body;
        } else {
            ASSERT_TRUE(read) << c.body;
            EXPECT_EQ(read->version, c.version) << c.body;
            EXPECT_EQ(read->document, AccountMacsDocument{}) << c.body;
        }
    }
    // The reply has no "version", and a stored document is still accepted without it.
    EXPECT_TRUE(AccountMacsSync::readReply(R"({"exists":true,"payload_json":")" + good + "\"}"));
}

TEST_F(AccountMacsSyncTest, TheSharingGenerationIsAnIntegerOfA200Answer) {
    EXPECT_EQ(sync.sharingGeneration(), std::nullopt);
    // The generation is read even though the document itself does not exist.
    service.setDocument(kAna, kDoc, {.exists = false, .sharingGeneration = 5});
    EXPECT_EQ(sync.sharingGeneration(), 5);
    for (const char* body : {R"({"sharing_generation":"5"})", R"({"sharing_generation":5.5})", "[5]"}) {
        service.service().route(std::string("/api/appsync/") + kDoc, test::FakeReply::json(body));
        EXPECT_EQ(sync.sharingGeneration(), std::nullopt) << body;
    }
    // The body is a good one, so only the status 500 can make the answer empty.
    service.service().route(std::string("/api/appsync/") + kDoc, test::FakeReply::json(R"({"sharing_generation":5})", 500));
    EXPECT_EQ(sync.sharingGeneration(), std::nullopt);
    for (const auto& r : service.requests()) EXPECT_EQ(r.header("cache-control"), "no-cache");
}

TEST_F(AccountMacsSyncTest, TheHouseholdsListsKeepTheirOwnEntriesOnly) {
    EXPECT_EQ(sync.fetchHousehold(), std::vector<AccountMacsSync::HouseholdMacs>{});
    auto payload = [](const nlohmann::json& doc) { return Base64::encode(asBytes(doc.dump())); };
    const nlohmann::json sameKey = mac("den", kNow).toJSON();
    // Filed below under "attic" while its installationId is "study". An entry whose key and id
    // differ is dropped, and the rest of its list stays.
    const nlohmann::json mislabeled = mac("study", kNow).toJSON();
    service.setHousehold(kAna, kDoc,
                         {{"exists", true},
                          {"sources",
                           {{{"household_id", "h1"},
                             {"owner_name", "Bo"},
                             {"payload_json", payload({{"v", 1}, {"macs", {{"den", sameKey}, {"attic", mislabeled}}}})}},
                            {{"payload_json", payload({{"v", 1}, {"macs", nlohmann::json::object()}})}},
                            {{"household_id", "h3"}, {"payload_json", "%%"}}}}});
    auto lists = sync.fetchHousehold();
    ASSERT_TRUE(lists);
    ASSERT_EQ(lists->size(), 2u) << "the source that does not decode is skipped";
    EXPECT_EQ((*lists)[0].householdID, "h1");
    EXPECT_EQ((*lists)[0].ownerName, "Bo");
    EXPECT_EQ((*lists)[0].doc.macs.size(), 1u);
    EXPECT_TRUE((*lists)[0].doc.macs.contains("den"));
    EXPECT_EQ((*lists)[1].householdID, "");
    EXPECT_EQ((*lists)[1].ownerName, "your household");

    // Unlike a bad payload, a wrong shape fails the whole read: "sources" must be present, an
    // array, and made of objects.
    for (const char* body : {R"({"exists":true})", R"({"exists":true,"sources":{}})", R"({"exists":true,"sources":[1]})"})
        EXPECT_EQ(AccountMacsSync::readHousehold(body).error(), Failure::unreadable()) << body;
    EXPECT_EQ(AccountMacsSync::readHousehold("[]").error(), Failure::http(200));
}

TEST_F(AccountMacsSyncTest, WithoutASyncTokenNothingIsAsked) {
    // Signs in again with a valid account token but no sync token, so it is the missing sync token
    // alone that ends each call.
    signedIn.signIn(service.tokenFor(kAna, wallNow() + 3600, wallNow()), kAna, std::nullopt);
    // Counted after the second sign-in, so that only requests from the calls below would show.
    const std::size_t before = service.requests().size();
    EXPECT_EQ(sync.fetch().error(), Failure::signedOut());
    EXPECT_EQ(sync.fetchHousehold().error(), Failure::signedOut());
    EXPECT_EQ(sync.sharingGeneration(), std::nullopt);
    EXPECT_EQ(sync.upsert(mac("me", kNow)).error(), Failure::signedOut());
    EXPECT_EQ(service.requests().size(), before);
}

TEST(AccountMacsSyncRules, FailureNamesAndTheRotationRule) {
    EXPECT_EQ(Failure::http(503).name(), "http(503)");
    EXPECT_EQ(Failure::http(0).name(), "http(0)");
    EXPECT_EQ(Failure::signedOut().name(), "signedOut");
    EXPECT_EQ(Failure::conflict().name(), "conflict");
    struct Case {
        std::optional<std::int64_t> acknowledged;
        std::int64_t current;
        bool rotate;
    };
    // Rotation is due only when the current generation is above the acknowledged one, with none
    // acknowledged treated as 0: 1 rotates, 0 and -2 do not. A generation that went back, 5 to 4,
    // does not rotate either.
    for (const Case c : {Case{std::nullopt, 0, false}, Case{std::nullopt, 1, true}, Case{3, 3, false},
                         Case{3, 4, true}, Case{5, 4, false}, Case{std::nullopt, -2, false}})
        EXPECT_EQ(AccountMacsSync::shouldRotate(c.acknowledged, c.current), c.rotate)
            << c.acknowledged.value_or(-99) << " " << c.current;
}

TEST(AccountMacsSyncRules, TransportAnswersEndTheUpsertAsTheyShould) {
    struct Case {
        // The scripted answers to successive writes, a status or a failure. The lambda below
        // indexes them unchecked, so each script must end with an answer that stops the upsert.
        std::vector<std::expected<int, Failure>> puts;
        std::expected<void, Failure> result;
        int writes;
    };
    // Only 409 leads to another attempt. Any other failing status comes back as http with that
    // number, and a failure from the transport itself is handed on unchanged.
    const std::vector<Case> cases = {
        {{200}, {}, 1},
        {{409, 409, 200}, {}, 3},
        {{500}, std::unexpected(Failure::http(500)), 1},
        {{0}, std::unexpected(Failure::http(0)), 1},
        {{409, std::unexpected(Failure::signedOut())}, std::unexpected(Failure::signedOut()), 2},
    };
    for (const Case& c : cases) {
        int fetches = 0, writes = 0;
        AccountMacsSync::Transport t{[&]() -> std::expected<AccountMacsSync::Fetched, Failure> {
                                         ++fetches;
                                         // Every read returns an empty document, so "me" is always
                                         // new and each round reaches the write.
                                         return AccountMacsSync::Fetched{};
                                     },
                                     [&](std::string_view, std::int64_t) { return c.puts[writes++]; }};
        EXPECT_EQ(AccountMacsSync::upsert(mac("me", kNow), t), c.result);
        EXPECT_EQ(writes, c.writes);
        // Equal counts show that each retry reads again and does not reuse the earlier document.
        EXPECT_EQ(fetches, c.writes);
    }
}

TEST(AccountMacRules, ControlURLsSecretBytesAndTheJSONMembers) {
    AccountMac m = mac("me", kNow);
    m.hosts = {"10.0.0.2", "10.0.0.3"};
    m.port = 443;
    EXPECT_EQ(m.controlURLs(), (std::vector<std::string>{"https://10.0.0.2:443", "https://10.0.0.3:443"}));
    m.tls = false;
    EXPECT_EQ(m.controlURLs(), (std::vector<std::string>{"http://10.0.0.2:443", "http://10.0.0.3:443"}));
    m.hosts = {};
    EXPECT_TRUE(m.controlURLs().empty());
    // Hosts that cannot form a URL are skipped one by one, so the usable one still yields its
    // address.
    m.hosts = {"", "bad host", "10.0.0.4"};
    EXPECT_EQ(m.controlURLs(), (std::vector<std::string>{"http://10.0.0.4:443"}));

    struct Secret {
        const char* text;
        std::optional<Bytes> bytes;
    };
    // Secrets use the URL-safe alphabet and need no padding. In "-_8" the values 62, 63 and 60
    // give 18 bits: 0xfb, 0xff and two spare zero bits. A space or other foreign character refuses
    // the whole text, it is not skipped.
    for (const Secret& s : {Secret{"-_8", Bytes{0xfb, 0xff}}, Secret{"AQID", Bytes{1, 2, 3}},
                            Secret{"AQ", Bytes{1}}, Secret{"A Q", std::nullopt}, Secret{"A*Q", std::nullopt}}) {
        m.secret = s.text;
        EXPECT_EQ(m.secretData(), s.bytes) << s.text;
    }

    m = mac("me", kNow);
    // An absent fingerprint is left out of the JSON, not written as null, and reads back as
    // absent. It is the one member missing from the required list below.
    m.fingerprint = std::nullopt;
    const nlohmann::json j = m.toJSON();
    EXPECT_FALSE(j.contains("fingerprint"));
    EXPECT_EQ(AccountMac::fromJSON(j), m);
    nlohmann::json extra = mac("me", kNow).toJSON();
    extra["color"] = "teal";
    EXPECT_EQ(AccountMac::fromJSON(extra), mac("me", kNow)) << "members not named are ignored";
    for (const char* member : {"installationId", "name", "hosts", "port", "tls", "secret", "updatedAt"}) {
        // Built anew each turn, so exactly one member is missing at a time.
        nlohmann::json missing = mac("me", kNow).toJSON();
        missing.erase(member);
        EXPECT_FALSE(AccountMac::fromJSON(missing)) << member;
    }
    EXPECT_FALSE(AccountMacsDocument::decode(R"({"macs":{}})"));
    EXPECT_EQ(AccountMacsDocument::decode(R"({"v":1,"macs":{}})"), AccountMacsDocument{});
}

}  // namespace
}  // namespace orlen::macs_tests
