#pragma once
// Organisation settings layers: a settings layer an organisation published
// for one application, what the account service answered about it for this
// user (a delivery, with the reason it does or does not apply), the reading
// of that answer, the stored form of a delivery (the cache file's content),
// the rule that lays the organisation's values between the user's account
// settings and this device's, and the sentence for every reason. Pure; any
// thread.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace marivone::MarivoneTeam {

enum class OrgReason { seat, soleMembership, ambiguous, optout, none };

struct OrgReasons {
    static constexpr OrgReason allCases[] = {OrgReason::seat, OrgReason::soleMembership, OrgReason::ambiguous,
                                             OrgReason::optout, OrgReason::none};
    // "seat", "sole-membership", "ambiguous", "optout", "none".
    static std::string rawValue(OrgReason reason);
    // Exact, case-sensitive; none for any other text.
    static std::optional<OrgReason> fromRawValue(std::string_view raw);
    // The service's value: the matching case, `none` for no text or any other.
    static OrgReason fromHub(const std::optional<std::string>& value);
    // Whether the layer applies: a seat or the only membership.
    static bool delivers(OrgReason reason) { return reason == OrgReason::seat || reason == OrgReason::soleMembership; }
};

struct Layer {
    std::string organizationID;
    std::int64_t revision = 0;
    std::int64_t schemaVersion = 1;
    // The settings document, opaque to the kit.
    std::string blob;
    // As the service sends it; never interpreted.
    std::optional<double> publishedAt;

    bool operator==(const Layer&) const = default;
};

struct Delivery {
    // The layer the service described, whether or not it applies.
    std::optional<Layer> layer;
    OrgReason reason = OrgReason::none;
    // Seconds since 1970 when the answer was obtained.
    double fetchedAt = 0;

    // The layer when the reason delivers it.
    std::optional<Layer> applicable() const;
    // Same layer (or both none) and same reason; `fetchedAt` is not compared.
    bool sameAs(const std::optional<Delivery>& other) const;
    bool operator==(const Delivery&) const = default;

    // The stored form: {"layer": {"organizationID", "revision",
    // "schemaVersion", "blob", "publishedAt"?}?, "reason", "fetchedAt"}.
    nlohmann::json stored() const;
    // Strict: a missing required key, a value of the wrong type or a reason
    // that is no case gives none; a null "layer" or "publishedAt" is absent.
    static std::optional<Delivery> fromStored(const nlohmann::json& stored);
};

// The service's answer for a layer, read with the wire defaults ("org_reason";
// "org" with "blob", "organization_id", "revision", "schema_version",
// "published_at"); `fetchedAt` is `now`. A "revision" that is no integer is
// truncated toward zero when it is a finite number inside the signed 64-bit
// range; a number outside that range makes the layer absent. Never fails.
Delivery parseDelivery(const nlohmann::json& reply, double now);

struct Applied {
    // Keys whose value came from the organisation, ascending.
    std::vector<std::string> fromTeam;
    std::int64_t revision = 0;
    bool operator==(const Applied&) const = default;
};
struct NotApplied {
    std::string reason;  // the sentence for the user
    bool operator==(const NotApplied&) const = default;
};
struct NeedsNewerApp {
    std::int64_t profileSchema = 0;
    std::int64_t clientSchema = 0;
    std::string message;
    bool operator==(const NeedsNewerApp&) const = default;
};
using Outcome = std::variant<Applied, NotApplied, NeedsNewerApp>;

using Settings = std::map<std::string, std::string>;

struct Resolution {
    Settings effective;
    Outcome outcome;
    bool operator==(const Resolution&) const = default;
};

struct ResolveInput {
    const Settings& account;
    const Settings& device;
    // The layer's values as the application decoded them from its blob.
    const std::optional<Settings>& team;
    const std::optional<Delivery>& delivery;
    // Keys the user owns: a team value never replaces them.
    const std::set<std::string>& ownedKeys;
    // The only keys a team value may set.
    const std::set<std::string>& accountBucket;
    std::int64_t clientSchema = 0;
    std::string_view productName;
};

// The account's settings, then the applicable team values (only keys of the
// account bucket that the user does not own, and only when the client's
// schema is at least the layer's), then every device value on top.
Resolution resolve(const ResolveInput& input);

// The sentence for a reason.
std::string explain(OrgReason reason, std::string_view productName);

}  // namespace marivone::MarivoneTeam
