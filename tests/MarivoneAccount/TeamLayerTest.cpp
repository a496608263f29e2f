// Organisation settings layers: reading the service's answer, the stored
// form of a delivery, which layer applies, the merge of account, team and
// device settings, the sentences and the error values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MarivoneAccount/MarivoneTeamLayer.hpp"
#include "MarivoneAccount/MarivoneTeamError.hpp"
#include "MarivoneAccount/MarivoneTeamJson.hpp"

namespace orlen::accounttest {
namespace {

using namespace marivone::MarivoneTeam;
using nlohmann::json;

// The quarter second is exact in a double, so fetch times can be compared with EXPECT_EQ, even
// after a trip through JSON text.
constexpr double kAt = 1'800'000'123.25;

// Each reply goes through parseDelivery with the same fetch time, and layer, reason and time are
// checked apart. A missing or unusable layer doesn't spoil the reason: a seat reply whose org has
// no blob still reads as seat, with no layer.
TEST(TeamLayer, ParseDeliveryReadsTheWireWithItsDefaults) {
    struct Case {
        const char* name;
        json reply;
        // Empty means that no layer may be read from the reply. That differs from a layer filled
        // with defaults, which needs a blob to exist.
        std::optional<Layer> layer;
        OrgReason reason;
    };
    // A revision of the wrong type falls back to 0, but a number that doesn't fit a signed 64-bit
    // integer drops the whole layer. Fractions are cut toward zero, so -7.9 gives -7 where
    // rounding down would give -8. 9223372036854774784 is 2^63 - 1024, the largest double below
    // 2^63, and is still accepted; 2^63 itself is not. A schema that is not a whole number becomes
    // 1, not a truncated 2.
    const std::vector<Case> cases = {
        {"empty", json::object(), std::nullopt, OrgReason::none},
        {"seat without blob", {{"org_reason", "seat"}, {"org", {{"revision", 4}}}}, std::nullopt, OrgReason::seat},
        {"fraction truncated", {{"org", {{"blob", "x"}, {"revision", 7.9}}}}, Layer{"", 7, 1, "x", std::nullopt},
         OrgReason::none},
        {"negative fraction toward zero", {{"org", {{"blob", "x"}, {"revision", -7.9}}}},
         Layer{"", -7, 1, "x", std::nullopt}, OrgReason::none},
        {"fractional schema gives 1",
         {{"org_reason", "sole-membership"}, {"org", {{"blob", "b"}, {"schema_version", 2.5}, {"revision", 3}}}},
         Layer{"", 3, 1, "b", std::nullopt}, OrgReason::soleMembership},
        {"every field",
         {{"org_reason", "optout"},
          {"org", {{"blob", "b"}, {"organization_id", "org1"}, {"revision", 9}, {"schema_version", 4},
                   {"published_at", 12.5}}}},
         Layer{"org1", 9, 4, "b", 12.5}, OrgReason::optout},
        {"wrong types default", {{"org", {{"blob", "b"}, {"organization_id", 5}, {"revision", "NaN"},
                                           {"schema_version", "2"}, {"published_at", "x"}}}},
         Layer{"", 0, 1, "b", std::nullopt}, OrgReason::none},
        {"reason in other case", {{"org_reason", "Seat"}}, std::nullopt, OrgReason::none},
        {"reason a number", {{"org_reason", 3}}, std::nullopt, OrgReason::none},
        {"org not an object", {{"org_reason", "ambiguous"}, {"org", "x"}}, std::nullopt, OrgReason::ambiguous},
        {"revision 1e30", {{"org", {{"blob", "x"}, {"revision", 1e30}}}}, std::nullopt, OrgReason::none},
        {"revision -1e30", {{"org", {{"blob", "x"}, {"revision", -1e30}}}}, std::nullopt, OrgReason::none},
        {"revision 2^63", {{"org", {{"blob", "x"}, {"revision", 9223372036854775808.0}}}}, std::nullopt,
         OrgReason::none},
        {"revision beyond int64 as integer", {{"org", {{"blob", "x"}, {"revision", 18446744073709551615ull}}}},
         std::nullopt, OrgReason::none},
        {"revision NaN", {{"org", {{"blob", "x"}, {"revision", std::numeric_limits<double>::quiet_NaN()}}}},
         std::nullopt, OrgReason::none},
        {"revision infinite", {{"org", {{"blob", "x"}, {"revision", std::numeric_limits<double>::infinity()}}}},
         std::nullopt, OrgReason::none},
        {"largest revision below 2^63", {{"org", {{"blob", "x"}, {"revision", 9223372036854774784.0}}}},
         Layer{"", 9223372036854774784LL, 1, "x", std::nullopt}, OrgReason::none},
    };
    for (const auto& c : cases) {
        Delivery delivery = parseDelivery(c.reply, kAt);
        EXPECT_EQ(delivery.layer, c.layer) << c.name;
        EXPECT_EQ(delivery.reason, c.reason) << c.name;
        // The time comes from the caller's argument, so it must be set even for a reply that is an
        // empty object.
        EXPECT_EQ(delivery.fetchedAt, kAt) << c.name;
    }
    // The service's own text for a revision beyond 64 bits, as it arrives.
    for (const char* text : {R"({"org":{"blob":"x","revision":1e400}})",
                             R"({"org":{"blob":"x","revision":100000000000000000000000}})"})
        EXPECT_EQ(parseDelivery(readJSON(text), kAt).layer, std::nullopt) << text;
}

// readJSON is held to nlohmann's own parser: it must refuse the same texts and give equal values
// for the rest. The list therefore leans on places where two readers could part, such as repeated
// keys, integers past 64 bits, bytes that are not UTF-8, trailing text and 3000 nested arrays.
TEST(TeamLayer, AnswersReadAsATreeParserReadsThem) {
    const std::vector<std::string> texts = {
        R"({"a":1,"b":[true,false,null],"c":{"d":-2.5e-3,"e":"t\u00e9\"x\""}})",
        R"({"a":1,"a":2})",
        R"({"big":18446744073709551615,"bigger":100000000000000000000000,"neg":-9223372036854775808})",
        R"({"f":1.0,"g":0.1,"h":1e308})",
        R"([1,2])",
        R"("text")",
        R"({"a":1e400})",
        "",
        "{",
        R"({"a":1} x)",
        "{\"bad\":\"\xff\"}",
        std::string(3000, '[') + std::string(3000, ']'),
    };
    for (const auto& text : texts) {
        const json ours = readJSON(text);
        // With the last argument false, a bad text gives a discarded value instead of an
        // exception, which lets refused texts share the loop with accepted ones.
        const json theirs = json::parse(text, nullptr, false);
        // Refusal is compared first, and the values below only where the text was accepted, as a
        // discarded value has no content to compare. The message is cut to 80 characters because
        // one text is 6000 long.
        EXPECT_EQ(ours.is_discarded(), theirs.is_discarded()) << text.substr(0, 80);
        if (!theirs.is_discarded()) { EXPECT_EQ(ours, theirs) << text.substr(0, 80); }
    }
    // nlohmann compares an integer and a float by value, so 5 == 5.0 holds and the loop above
    // would miss a number read as the wrong kind. The kind matters to code that tells whole
    // numbers from fractions.
    EXPECT_TRUE(readJSON(R"({"n":5})")["n"].is_number_integer());
    EXPECT_TRUE(readJSON(R"({"n":5.0})")["n"].is_number_float());
}

TEST(TeamLayer, ReasonsMatchTheirRawTextsExactly) {
    // fromRawValue returns an optional, so a reason whose text isn't recognised on the way back
    // fails here as an empty value.
    for (OrgReason reason : OrgReasons::allCases)
        EXPECT_EQ(OrgReasons::fromRawValue(OrgReasons::rawValue(reason)), reason);
    EXPECT_EQ(OrgReasons::rawValue(OrgReason::soleMembership), "sole-membership");
    EXPECT_EQ(OrgReasons::fromRawValue("Seat"), std::nullopt);
    EXPECT_EQ(OrgReasons::fromRawValue("sole_membership"), std::nullopt);
    // fromHub takes what the service sent and turns an absent or unknown text into none, where
    // fromRawValue reports nothing found. Both match case exactly: "OPTOUT" is unknown, "optout"
    // is not.
    EXPECT_EQ(OrgReasons::fromHub(std::nullopt), OrgReason::none);
    EXPECT_EQ(OrgReasons::fromHub("OPTOUT"), OrgReason::none);
    EXPECT_EQ(OrgReasons::fromHub("optout"), OrgReason::optout);
    std::vector<OrgReason> delivering;
    for (OrgReason reason : OrgReasons::allCases)
        if (OrgReasons::delivers(reason)) delivering.push_back(reason);
    // The vectors compare in order, so this also holds seat ahead of soleMembership in allCases,
    // and it fails if another listed reason starts to deliver.
    EXPECT_EQ(delivering, (std::vector<OrgReason>{OrgReason::seat, OrgReason::soleMembership}));
}

TEST(TeamLayer, ApplicableAndSameAs) {
    const Layer layer{"o", 2, 1, "b", std::nullopt};
    // A delivery can carry a layer that must not be used. applicable() hands the layer out when
    // the reason delivers as well, so optout with a layer gives nothing, and so does seat without
    // one.
    EXPECT_EQ((Delivery{layer, OrgReason::optout, 1}.applicable()), std::nullopt);
    EXPECT_EQ((Delivery{layer, OrgReason::soleMembership, 1}.applicable()), layer);
    EXPECT_EQ((Delivery{std::nullopt, OrgReason::seat, 1}.applicable()), std::nullopt);

    const Delivery first{layer, OrgReason::seat, 1};
    // sameAs leaves the fetch time out, here 1 against 99, while == counts it. That lets a
    // repeated answer with a newer time be seen as no change.
    EXPECT_TRUE(first.sameAs(Delivery{layer, OrgReason::seat, 99}));
    EXPECT_FALSE(first == (Delivery{layer, OrgReason::seat, 99}));
    EXPECT_FALSE(first.sameAs(std::nullopt));
    EXPECT_FALSE(first.sameAs(Delivery{std::nullopt, OrgReason::seat, 1}));
    EXPECT_FALSE(first.sameAs(Delivery{layer, OrgReason::soleMembership, 1}));
    // publishedAt is part of the layer's identity: the same revision and blob with another
    // publishing time is a different delivery.
    Layer published = layer;
    published.publishedAt = 5;
    EXPECT_FALSE(first.sameAs(Delivery{published, OrgReason::seat, 1}));
    // Two deliveries without a layer are the same when their reasons agree, so the absence of a
    // layer is compared like a value.
    EXPECT_TRUE((Delivery{std::nullopt, OrgReason::none, 1}.sameAs(Delivery{std::nullopt, OrgReason::none, 2})));
}

TEST(TeamLayer, StoredFormRoundTripsAndIsStrict) {
    // The first delivery fills every field, and its blob is itself JSON text, so its quotes must
    // survive being escaped. The second shows that an empty organisation, an empty blob and a
    // negative revision are valid stored values.
    const std::vector<Delivery> kept = {
        {Layer{"org", 7, 2, "{\"a\":1}", 1'700'000'000.75}, OrgReason::seat, kAt},
        {Layer{"", -3, 1, "", std::nullopt}, OrgReason::ambiguous, 0.5},
        {std::nullopt, OrgReason::none, kAt},
    };
    for (const auto& delivery : kept) {
        // Going through text rather than the json object also exercises the number kinds that
        // parsing produces.
        auto text = delivery.stored().dump();
        EXPECT_EQ(Delivery::fromStored(json::parse(text)), delivery) << text;
    }
    // Absent optionals are left out of the stored form, not written as null. Reading is a little
    // wider: the null layer just below is accepted as no layer.
    EXPECT_FALSE(kept[2].stored().contains("layer"));
    EXPECT_FALSE(kept[1].stored()["layer"].contains("publishedAt"));

    const json good = kept[0].stored();
    EXPECT_EQ(Delivery::fromStored(json::parse(R"({"layer":null,"reason":"optout","fetchedAt":3})")),
              (Delivery{std::nullopt, OrgReason::optout, 3}));
    struct Broken {
        const char* name;
        json value;
    };
    // Copies the good form and removes the entry at the end of the path. The loop stops one key
    // early, at the parent: for layer, revision it ends on the layer object and erases revision
    // there. The path must not be empty, since the loop looks one past its first key.
    auto without = [&](std::initializer_list<const char*> path) {
        json copy = good;
        json* at = &copy;
        auto it = path.begin();
        for (; std::next(it) != path.end(); ++it) at = &(*at)[*it];
        at->erase(*it);
        return copy;
    };
    // Walks the whole path, unlike the helper above, because it overwrites the last value in
    // place. Operator [] would add a missing key, so a mistyped path would add an entry instead of
    // breaking the intended one.
    auto with = [&](std::initializer_list<const char*> path, json value) {
        json copy = good;
        json* at = &copy;
        for (const char* key : path) at = &(*at)[key];
        *at = std::move(value);
        return copy;
    };
    // The stored form has no defaults for these fields, in contrast to the wire. A revision of 7.5
    // is cut to 7 by parseDelivery but makes fromStored refuse the whole delivery.
    const std::vector<Broken> broken = {
        {"no reason", without({"reason"})},
        {"no fetchedAt", without({"fetchedAt"})},
        {"no organizationID", without({"layer", "organizationID"})},
        {"no revision", without({"layer", "revision"})},
        {"no schemaVersion", without({"layer", "schemaVersion"})},
        {"no blob", without({"layer", "blob"})},
        {"reason in other case", with({"reason"}, "Seat")},
        {"reason a number", with({"reason"}, 3)},
        {"fetchedAt text", with({"fetchedAt"}, "now")},
        {"fractional revision", with({"layer", "revision"}, 7.5)},
        {"revision text", with({"layer", "revision"}, "7")},
        {"publishedAt text", with({"layer", "publishedAt"}, "x")},
        {"layer a list", with({"layer"}, json::array())},
        {"not an object", json::array()},
    };
    for (const auto& b : broken) EXPECT_EQ(Delivery::fromStored(b.value), std::nullopt) << b.name;
}

struct Resolved {
    Settings account, device;
    // An absent map is not the same as an empty one: without it resolve applies nothing, even when
    // the delivery's layer is applicable.
    std::optional<Settings> team;
    std::optional<Delivery> delivery;
    std::set<std::string> owned, bucket;
    std::int64_t clientSchema = 2;
    Resolution run() const {
        // The arguments are matched by position. account and device share a type, as do owned and
        // bucket, so swapping either pair would still compile and quietly change the merge.
        return resolve({account, device, team, delivery, owned, bucket, clientSchema, "Orlen Player"});
    }
};

TEST(TeamLayer, ResolveLaysTeamValuesBetweenAccountAndDevice) {
    const Layer layer{"org", 11, 2, "blob", std::nullopt};
    Resolved r;
    r.account = {{"a", "account-a"}, {"b", "account-b"}, {"z", "account-z"}};
    r.team = Settings{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    r.delivery = Delivery{layer, OrgReason::seat, kAt};
    r.bucket = {"a", "b"};
    r.owned = {"b"};
    // Team keys pass two filters. c is not in the bucket and is dropped; b is in the bucket but
    // owned, so the account's value stays; a passes both and replaces account-a. z is untouched,
    // and 11 is the layer's revision.
    EXPECT_EQ(r.run(), (Resolution{{{"a", "1"}, {"b", "account-b"}, {"z", "account-z"}}, Applied{{"a"}, 11}}));

    // A device value wins over the team's, and the outcome still names it.
    r.device = {{"a", "device-a"}, {"d", "device-d"}};
    // Device values are laid on last. a stays in the applied list because that list records what
    // the team layer supplied, not which value won.
    EXPECT_EQ(r.run(), (Resolution{{{"a", "device-a"}, {"b", "account-b"}, {"d", "device-d"}, {"z", "account-z"}},
                                   Applied{{"a"}, 11}}));

    // Keys the account lacks are added; fromTeam comes sorted.
    Resolved added = r;
    added.device.clear();
    added.team = Settings{{"y", "1"}, {"x", "2"}, {"b", "3"}};
    added.bucket = {"x", "y", "b"};
    // With nothing owned, b now comes from the team too, so all three team keys are applied.
    added.owned = {};
    auto out = added.run();
    EXPECT_EQ(out.outcome, (Outcome{Applied{{"b", "x", "y"}, 11}}));
    EXPECT_EQ(out.effective.at("x"), "2");

    // An empty bucket lets no key through, yet the outcome is still Applied with an empty list and
    // revision 11, not NotApplied.
    Resolved empty = r;
    empty.bucket = {};
    EXPECT_EQ(empty.run().outcome, (Outcome{Applied{{}, 11}}));
}

TEST(TeamLayer, ResolveAppliesNothingWithoutAnApplicableLayerOrSchema) {
    const std::string product = "Orlen Player";
    const Layer layer{"org", 4, 3, "blob", std::nullopt};
    Resolved base;
    base.account = {{"a", "account"}};
    base.device = {{"d", "device"}};
    base.team = Settings{{"a", "team"}};
    base.bucket = {"a"};
    // When the team layer is not applied, the device settings are still merged over the account's.
    const Settings untouched = {{"a", "account"}, {"d", "device"}};

    Resolved absent = base;
    EXPECT_EQ(absent.run(), (Resolution{untouched, NotApplied{explain(OrgReason::none, product)}}));

    // The layer's schema 3 is above the client's default of 2 here, and so it is in the next case.
    // Both still give NotApplied, so the reason and the missing map are decided before the schema.
    Resolved ambiguous = base;
    ambiguous.delivery = Delivery{layer, OrgReason::ambiguous, kAt};
    EXPECT_EQ(ambiguous.run(), (Resolution{untouched, NotApplied{explain(OrgReason::ambiguous, product)}}));

    Resolved noMap = base;
    noMap.team.reset();
    noMap.delivery = Delivery{layer, OrgReason::soleMembership, kAt};
    EXPECT_EQ(noMap.run(), (Resolution{untouched, NotApplied{"Your team's settings for Orlen Player are on."}}));

    Resolved older = base;
    older.delivery = Delivery{layer, OrgReason::seat, kAt};
    older.clientSchema = 2;
    EXPECT_EQ(older.run(),
              (Resolution{untouched,
                          NeedsNewerApp{3, 2, "Your team's settings need a newer version of Orlen Player."}}));
    // The client's schema may equal the layer's: 3 against 3 applies, while 2 against 3 asks for a
    // newer app.
    older.clientSchema = 3;
    EXPECT_EQ(older.run().outcome, (Outcome{Applied{{"a"}, 4}}));
    EXPECT_EQ(older.run().effective.at("a"), "team");
}

TEST(TeamLayer, ExplainHasASentencePerReason) {
    EXPECT_EQ(explain(OrgReason::seat, "P"), "Your team's settings for P are on.");
    EXPECT_EQ(explain(OrgReason::soleMembership, "P"), "Your team's settings for P are on.");
    EXPECT_EQ(explain(OrgReason::ambiguous, "P"),
              "You are on two teams with settings for P, so neither is applied. A team admin can assign you a seat "
              "to choose.");
    EXPECT_EQ(explain(OrgReason::optout, "P"), "You turned your team's settings off for P.");
    EXPECT_EQ(explain(OrgReason::none, "P"), "No team settings for P.");
}

TEST(TeamLayer, ErrorsCompareByCaseAndValue) {
    const std::vector<TeamError> all = {TeamError::server(404),    TeamError::chooseTeam({{"a", "A", "member"}}),
                                        TeamError::refused("no"),  TeamError::notSignedIn(),
                                        TeamError::unauthorized(), TeamError::notAnAdmin(),
                                        TeamError::network(),      TeamError::noTeam()};
    // Each of the eight errors is compared with all eight, so the cases without a value must
    // differ from one another by case alone. The lines after it cover equal cases with different
    // values.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = 0; j < all.size(); ++j) EXPECT_EQ(all[i] == all[j], i == j) << i << " " << j;
    EXPECT_NE(TeamError::server(404), TeamError::server(500));
    EXPECT_NE(TeamError::refused("a"), TeamError::refused("b"));
    EXPECT_NE(TeamError::chooseTeam({}), TeamError::chooseTeam({{"a", "", "member"}}));
    EXPECT_EQ(TeamError::server(404).describe(), "server(404)");
}

}  // namespace
}  // namespace orlen::accounttest
