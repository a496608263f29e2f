/*
 * Reads, stores and applies an organisation's settings layer. parseDelivery builds a Delivery from
 * the service's reply and forgives most defects, while stored and fromStored carry one to and from
 * JSON, the latter refusing a damaged copy whole. resolve asks Delivery::applicable for the layer,
 * checks its schema, and merges three maps so that device values beat team values and team values
 * beat account values, apart from owned keys. The functions keep no state between calls.
 */
#include "MarivoneAccount/MarivoneTeamLayer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Json.hpp"

namespace marivone::MarivoneTeam {

std::string OrgReasons::rawValue(OrgReason reason) {
    switch (reason) {
        case OrgReason::seat: return "seat";
        case OrgReason::soleMembership: return "sole-membership";
        case OrgReason::ambiguous: return "ambiguous";
        case OrgReason::optout: return "optout";
        case OrgReason::none: return "none";
    }
    // Reached only if reason holds a value outside the enumeration.
    return "none";
}

// Searches allCases through rawValue, so the two directions can't drift apart; a new case has to
// be added to both the switch and allCases.
std::optional<OrgReason> OrgReasons::fromRawValue(std::string_view raw) {
    for (OrgReason reason : allCases)
        if (rawValue(reason) == raw) return reason;
    return std::nullopt;
}

// An unknown reason becomes none, which does not deliver: a text such as "Seat" leaves the layer
// unapplied.
OrgReason OrgReasons::fromHub(const std::optional<std::string>& value) {
    if (!value) return OrgReason::none;
    return fromRawValue(*value).value_or(OrgReason::none);
}

std::optional<Layer> Delivery::applicable() const {
    if (!OrgReasons::delivers(reason)) return std::nullopt;
    return layer;
}

bool Delivery::sameAs(const std::optional<Delivery>& other) const {
    return other && layer == other->layer && reason == other->reason;
}

namespace {

// The pointer leads into object and lasts only as long as it does. A non-object gives null, so
// callers need no type check first.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A JSON integer that fits a signed 64-bit value.
std::optional<std::int64_t> int64Of(const nlohmann::json& value) { return orlen::json::strictInt(value); }

std::optional<std::string> textOf(const nlohmann::json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The stored layer object; none when it breaks the strict form.
std::optional<Layer> storedLayer(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    auto organization = textOf(member(object, "organizationID"));
    auto blob = textOf(member(object, "blob"));
    const nlohmann::json* revision = member(object, "revision");
    const nlohmann::json* schema = member(object, "schemaVersion");
    if (!organization || !blob || !revision || !schema) return std::nullopt;
    auto revisionValue = int64Of(*revision);
    auto schemaValue = int64Of(*schema);
    if (!revisionValue || !schemaValue) return std::nullopt;
    Layer layer{*organization, *revisionValue, *schemaValue, *blob, std::nullopt};
    if (const nlohmann::json* published = member(object, "publishedAt"); published && !published->is_null()) {
        if (!published->is_number()) return std::nullopt;
        layer.publishedAt = published->get<double>();
    }
    return layer;
}

// The wire "revision": an integer, or a finite number inside the signed
// 64-bit range truncated toward zero; 0 when it is no number; none (the
// layer is unreadable) for a number outside that range.
std::optional<std::int64_t> wireRevision(const nlohmann::json* value) {
    if (!value || !value->is_number()) return 0;
    // Integers skip the double, which would round many of those beyond 2^53.
    if (value->is_number_integer()) return int64Of(*value);
    double number = value->get<double>();
    // 2^63 is exactly representable; every double below it and at or above
    // -2^63 converts without overflow once truncated.
    constexpr double limit = 9223372036854775808.0;
    // The range is tested before the cast, since casting an out-of-range double is undefined. 7.9
    // gives 7, -7.9 gives -7, and 2^63 gives none.
    if (!std::isfinite(number) || number >= limit || number < -limit) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(number));
}

}  // namespace

// An absent layer or publishedAt is left out, not written as null; fromStored accepts both.
nlohmann::json Delivery::stored() const {
    nlohmann::json out = nlohmann::json::object();
    if (layer) {
        nlohmann::json object = {{"organizationID", layer->organizationID},
                                 {"revision", layer->revision},
                                 {"schemaVersion", layer->schemaVersion},
                                 {"blob", layer->blob}};
        if (layer->publishedAt) object["publishedAt"] = *layer->publishedAt;
        out["layer"] = std::move(object);
    }
    out["reason"] = OrgReasons::rawValue(reason);
    out["fetchedAt"] = fetchedAt;
    return out;
}

std::optional<Delivery> Delivery::fromStored(const nlohmann::json& stored) {
    if (!stored.is_object()) return std::nullopt;
    auto reasonText = textOf(member(stored, "reason"));
    if (!reasonText) return std::nullopt;
    auto reason = OrgReasons::fromRawValue(*reasonText);
    const nlohmann::json* fetched = member(stored, "fetchedAt");
    if (!reason || !fetched || !fetched->is_number()) return std::nullopt;
    Delivery delivery{std::nullopt, *reason, fetched->get<double>()};
    if (const nlohmann::json* layer = member(stored, "layer"); layer && !layer->is_null()) {
        delivery.layer = storedLayer(*layer);
        // A damaged layer spoils the whole delivery: without this, the reason would survive as if
        // the service had sent no layer.
        if (!delivery.layer) return std::nullopt;
    }
    return delivery;
}

// The reason is read first and kept on each early return, so a reply whose layer can't be read
// still explains itself. A missing blob or an out-of-range revision drops the layer; a missing
// organization_id becomes an empty text.
Delivery parseDelivery(const nlohmann::json& reply, double now) {
    Delivery delivery{std::nullopt, OrgReasons::fromHub(textOf(member(reply, "org_reason"))), now};
    const nlohmann::json* org = member(reply, "org");
    if (!org || !org->is_object()) return delivery;
    auto blob = textOf(member(*org, "blob"));
    if (!blob) return delivery;
    auto revision = wireRevision(member(*org, "revision"));
    if (!revision) return delivery;
    Layer layer{textOf(member(*org, "organization_id")).value_or(""), *revision, 1, *blob, std::nullopt};
    // When missing, null or not an integer, the schema version counts as 1.
    if (const nlohmann::json* schema = member(*org, "schema_version"); schema)
        layer.schemaVersion = int64Of(*schema).value_or(1);
    if (const nlohmann::json* published = member(*org, "published_at"); published && published->is_number())
        layer.publishedAt = published->get<double>();
    delivery.layer = std::move(layer);
    return delivery;
}

// With account {a:1}, team {a:2, b:3, c:4}, bucket {a, b}, owned {b} and no device values, the
// walk sets a to 2, skips b as owned and stops at c because the bucket has run out: effective is
// {a:2} and fromTeam is [a]. When the layer is not applied, effective is still the account
// overlaid with the device.
Resolution resolve(const ResolveInput& input) {
    Resolution out{input.account, NotApplied{}};
    const OrgReason reason = input.delivery ? input.delivery->reason : OrgReason::none;
    std::optional<Layer> layer = input.delivery ? input.delivery->applicable() : std::nullopt;
    if (!layer || !input.team) {
        out.outcome = NotApplied{explain(reason, input.productName)};
    } else if (input.clientSchema < layer->schemaVersion) {
        // Equal schemas pass: a client at 2 applies a layer at 2, but not one at 3.
        out.outcome = NeedsNewerApp{layer->schemaVersion, input.clientSchema,
                                    "Your team's settings need a newer version of " +
                                        std::string(input.productName) + "."};
    } else {
        // The team map, the two key sets and the settings are all in key
        // order: one walk along each, and the applied keys come sorted.
        Applied applied{{}, layer->revision};
        auto bucket = input.accountBucket.begin(), owned = input.ownedKeys.begin();
        auto place = out.effective.begin();
        for (const auto& [key, value] : *input.team) {
            while (bucket != input.accountBucket.end() && *bucket < key) ++bucket;
            // No later team key can match once the bucket is used up.
            if (bucket == input.accountBucket.end()) break;
            if (*bucket != key) continue;
            while (owned != input.ownedKeys.end() && *owned < key) ++owned;
            if (owned != input.ownedKeys.end() && *owned == key) continue;
            while (place != out.effective.end() && place->first < key) ++place;
            // place is the first setting not below key, which makes it both the match to overwrite
            // and the right hint for an insertion.
            if (place != out.effective.end() && place->first == key) place->second = value;
            else place = out.effective.emplace_hint(place, key, value);
            ++place;
            applied.fromTeam.push_back(key);
        }
        out.outcome = std::move(applied);
    }
    // Runs for every outcome and after fromTeam is filled, so a team key that the device overrides
    // stays listed there.
    for (const auto& [key, value] : input.device) out.effective[key] = value;
    return out;
}

std::string explain(OrgReason reason, std::string_view productName) {
    const std::string product(productName);
    switch (reason) {
        case OrgReason::seat:
        case OrgReason::soleMembership: return "Your team's settings for " + product + " are on.";
        case OrgReason::ambiguous:
            return "You are on two teams with settings for " + product +
                   ", so neither is applied. A team admin can assign you a seat to choose.";
        case OrgReason::optout: return "You turned your team's settings off for " + product + ".";
        case OrgReason::none: return "No team settings for " + product + ".";
    }
    return "No team settings for " + product + ".";
}

}  // namespace marivone::MarivoneTeam
