/*
 * Builds, checks, writes and reads a diagnostics report as JSON. Building and decoding both end in
 * the same validation, and encoding runs it once more before any text is made. Reading settles the
 * shape, the schema version and the fixed names; allowlists, count ranges and the rules for
 * durations are left to validation. A fault in the shape becomes a DiagReadError, a refused key,
 * name or value a DiagSchemaError. Switching validation off through the sabotage settings skips
 * only the validation, so the checks made while reading still hold.
 */
#include "OrlenDiagnostics/DiagnosticsBundle.hpp"

#include "Core/JsonStrict.hpp"
#include "Core/Overloaded.hpp"

namespace orlen {

namespace {

// Shared by the app version, the system version and the hardware model; the build has its own,
// shorter limit below.
constexpr std::size_t bundleTextLimit = 32;
constexpr std::size_t bundleBuildLimit = 16;

// 1 to `limit` characters, each an ASCII letter or digit or one of "._ ()-".
bool isVersionText(std::string_view text, std::size_t limit) {
    if (text.empty() || text.size() > limit) return false;
    // A byte of a multi-byte UTF-8 character matches none of these ranges, whether char is signed
    // or not, so text that passes is pure ASCII and its size in bytes is its length in characters.
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == ' ' || c == '(' || c == ')' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// 1 to 32 characters, each an ASCII letter or digit or ",".
bool isModelText(std::string_view text) {
    if (text.empty() || text.size() > bundleTextLimit) return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ',')) return false;
    return true;
}

// Zero passes, and so does maxCount itself.
bool inCountRange(std::int64_t n) { return n >= 0 && n <= DiagSchema::maxCount; }

// Returning std::unexpected rather than a full result lets the same helper serve functions with
// different value types: the bundle in `read` and the string in its `text` lambda.
std::unexpected<DiagnosticsBundle::DecodeError> readFailure(std::string message) {
    return std::unexpected(DiagnosticsBundle::DecodeError(DiagReadError{std::move(message)}));
}

std::unexpected<DiagnosticsBundle::DecodeError> schemaFailure(DiagSchemaError error) {
    return std::unexpected(DiagnosticsBundle::DecodeError(std::move(error)));
}

// A required member; the reader's own error names the member, which is one
// of the schema's own names, never the document's text.
const json::Value* requiredMember(const json::Value& object, std::string_view key) {
    // The pointer leads into `object` and is good only as long as that document lives. A member
    // holding a JSON null is still found; only an absent one gives nullptr.
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::string describe(const DiagnosticsBundle::DecodeError& error) {
    return std::visit(Overloaded{[](const DiagReadError& e) { return e.message; },
                                 [](const DiagSchemaError& e) { return e.description(); }},
                      error);
}

std::expected<DiagnosticsBundle, DiagSchemaError> DiagnosticsBundle::make(const DiagIdentity& identity,
                                                                          DiagReason reason,
                                                                          SessionLength sessionLength,
                                                                          Failures failures, Usage usage,
                                                                          const DiagSabotage& sabotage) {
    // Filled without any check first; the bundle leaves this function only if `validate` accepts
    // it as a whole.
    DiagnosticsBundle bundle;
    bundle.appVersion_ = identity.appVersion;
    bundle.appBuild_ = identity.appBuild;
    bundle.osVersion_ = identity.osVersion;
    bundle.hardwareModel_ = identity.hardwareModel;
    bundle.reason_ = reason;
    bundle.sessionLength_ = sessionLength;
    bundle.failures_ = std::move(failures);
    bundle.usage_ = std::move(usage);
    if (auto valid = bundle.validate(sabotage); !valid) return std::unexpected(valid.error());
    return bundle;
}

// Stops at the first fault: identity texts first, then failures, then usage.
std::expected<void, DiagSchemaError> DiagnosticsBundle::validate(const DiagSabotage& sabotage) const {
    if (sabotage.schemaValidationOff) return {};
    const std::string outside = "outside its allowlist";
    if (!isVersionText(appVersion_, bundleTextLimit)) return std::unexpected(DiagSchemaError::field("app_version", outside));
    if (!isVersionText(appBuild_, bundleBuildLimit)) return std::unexpected(DiagSchemaError::field("app_build", outside));
    if (!isVersionText(osVersion_, bundleTextLimit)) return std::unexpected(DiagSchemaError::field("os_version", outside));
    if (!isModelText(hardwareModel_)) return std::unexpected(DiagSchemaError::field("hardware_model", outside));
    const std::string outOfRange = "count out of range";
    // The error path uses the wire name, so a playbackError count of -1 is reported at
    // "failures.playback-error".
    for (const auto& [name, count] : failures_)
        if (!inCountRange(count))
            return std::unexpected(DiagSchemaError::field("failures." + std::string(name.rawValue()), outOfRange));
    for (const auto& [event, snapshot] : usage_) {
        const std::string path = "usage." + std::string(event.rawValue());
        if (!inCountRange(snapshot.count)) return std::unexpected(DiagSchemaError::field(path + ".count", outOfRange));
        // Durations are optional for a timed event too, and nothing compares their sum with the
        // count.
        if (!snapshot.durations) continue;
        // Judged before the size, so app-launch with five zero buckets is refused although the
        // list itself is well formed.
        if (!event.timed())
            return std::unexpected(DiagSchemaError::field(path + ".durations", "durations on an untimed event"));
        // A bucket is known only by its index, so a shorter or longer list could not be matched to
        // the DurationBucket cases.
        if (snapshot.durations->size() != DurationBucket::count)
            return std::unexpected(DiagSchemaError::field(
                path + ".durations", "must hold exactly " + std::to_string(DurationBucket::count) + " buckets"));
        for (std::int64_t n : *snapshot.durations)
            if (!inCountRange(n)) return std::unexpected(DiagSchemaError::field(path + ".durations", outOfRange));
    }
    return {};
}

// Checks nothing itself; `encoded` validates before calling it. The keys written here must stay in
// step with the lists of known keys in `read`, which refuses a document carrying any other.
json::Value DiagnosticsBundle::document() const {
    json::Value failures = json::Value::object();
    for (const auto& [name, count] : failures_) failures[std::string(name.rawValue())] = count;
    json::Value usage = json::Value::object();
    for (const auto& [event, snapshot] : usage_) {
        json::Value counter = {{"count", snapshot.count}};
        // Missing durations leave the member out instead of writing null.
        if (snapshot.durations) counter["durations"] = *snapshot.durations;
        usage[std::string(event.rawValue())] = std::move(counter);
    }
    return {
        {"schema", DiagSchema::version},
        {"app", appName},
        {"app_version", appVersion_},
        {"app_build", appBuild_},
        {"os_version", osVersion_},
        {"hardware_model", hardwareModel_},
        {"reason", reason_.rawValue()},
        {"session_length", sessionLength_.rawValue()},
        {"failures", std::move(failures)},
        {"usage", std::move(usage)},
    };
}

std::expected<std::string, DiagSchemaError> DiagnosticsBundle::encoded(const DiagSabotage& sabotage) const {
    // Needed although `make` and `decode` validate as well: a bundle built with validation
    // switched off is still stopped here when the caller encodes with it on.
    if (auto valid = validate(sabotage); !valid) return std::unexpected(valid.error());
    // The identity texts are held to their allowlists and every other text
    // is a fixed name, so the writer cannot refuse them; with validation off
    // an identity text that is no UTF-8 is refused as outside its allowlist.
    try {
        return json::canonical(document());
    } catch (const std::invalid_argument&) {
        // The exception does not tell which text was refused, so each one is written alone, in
        // this order, and the first that throws names the field.
        const std::pair<const char*, const std::string*> texts[] = {
            {"app_version", &appVersion_}, {"app_build", &appBuild_}, {"os_version", &osVersion_},
            {"hardware_model", &hardwareModel_}};
        for (auto [field, text] : texts) {
            try {
                // The result is dropped; only whether it throws matters.
                json::canonical(json::Value(*text));
            } catch (const std::invalid_argument&) {
                return std::unexpected(DiagSchemaError::field(field, "outside its allowlist"));
            }
        }
        // Reached when each text passes on its own, so that the caller still gets an error value
        // and not an exception.
        return std::unexpected(DiagSchemaError::field("app_version", "outside its allowlist"));
    }
}

std::expected<DiagnosticsBundle, DiagnosticsBundle::DecodeError> DiagnosticsBundle::decode(std::string_view bytes,
                                                                                           const DiagSabotage& sabotage) {
    auto bundle = read(bytes);
    // Only a bundle that was read completely is validated, so a read error wins over a range error
    // elsewhere in the document.
    if (!bundle) return bundle;
    if (auto valid = bundle->validate(sabotage); !valid) return schemaFailure(valid.error());
    return bundle;
}

std::expected<DiagnosticsBundle, DiagnosticsBundle::DecodeError> DiagnosticsBundle::read(std::string_view bytes) {
    // Step 1 of the numbered order below. The first fault ends the read, so this order decides
    // which error a document with several faults gives.
    auto parsed = json::parseStrict(bytes, maxDepth);
    if (!parsed) return readFailure(parsed.error());
    const json::Value& top = *parsed;
    if (!top.is_object()) return readFailure("the document is not a JSON object");

    // 2. Unknown keys first, ahead of every other fault.
    if (auto unknown = DiagSchema::refuseUnknown(top, "",
                                                 {"schema", "app", "app_version", "app_build", "os_version",
                                                  "hardware_model", "reason", "session_length", "failures", "usage"}))
        return schemaFailure(*unknown);

    // Tells an absent member from one of the wrong type: an "app" of 5 gives "member app is not a
    // string". The string is copied out of the parsed document.
    auto text = [&](std::string_view key) -> std::expected<std::string, DecodeError> {
        const json::Value* member = requiredMember(top, key);
        if (!member) return readFailure("member " + std::string(key) + " is missing");
        if (!member->is_string()) return readFailure("member " + std::string(key) + " is not a string");
        return member->get<std::string>();
    };

    // 3. The schema version.
    const json::Value* schema = requiredMember(top, "schema");
    if (!schema) return readFailure("member schema is missing");
    const auto version = json::strictInt(*schema);
    if (!version) return readFailure("member schema is not an integer");
    // An integer other than the known version is a schema error, while a missing or non-integer
    // one was a read error above.
    if (*version != DiagSchema::version) return schemaFailure(DiagSchemaError::field("schema", "unknown version"));

    // 4. The application.
    auto app = text("app");
    if (!app) return std::unexpected(app.error());
    if (*app != appName) return schemaFailure(DiagSchemaError::field("app", "unknown app"));

    // 5. The identity texts.
    DiagnosticsBundle bundle;
    // Runs parallel to `identityKeys`: the same index must mean the same field in both arrays. The
    // texts are stored as found, and their characters and lengths are judged by `validate`.
    std::string* identity[] = {&bundle.appVersion_, &bundle.appBuild_, &bundle.osVersion_, &bundle.hardwareModel_};
    const std::string_view identityKeys[] = {"app_version", "app_build", "os_version", "hardware_model"};
    for (std::size_t i = 0; i < 4; ++i) {
        auto value = text(identityKeys[i]);
        if (!value) return std::unexpected(value.error());
        *identity[i] = std::move(*value);
    }

    // 6. and 7. The reason and the session length.
    auto reason = text("reason");
    if (!reason) return std::unexpected(reason.error());
    // The match is exact, so "unclean-exit" is taken and "Unclean-Exit" refused. The error carries
    // fixed words, not the text found.
    auto reasonCase = DiagReason::fromRaw(*reason);
    if (!reasonCase) return schemaFailure(DiagSchemaError::unknownValue("reason", "reason"));
    bundle.reason_ = *reasonCase;
    auto length = text("session_length");
    if (!length) return std::unexpected(length.error());
    auto lengthCase = SessionLength::fromRaw(*length);
    if (!lengthCase) return schemaFailure(DiagSchemaError::unknownValue("session_length", "bucket"));
    bundle.sessionLength_ = *lengthCase;

    // 8. The failures: an object of integers, then its names.
    const json::Value* failures = requiredMember(top, "failures");
    if (!failures) return readFailure("member failures is missing");
    if (!failures->is_object()) return readFailure("member failures is not an object");
    // A separate pass, so that a non-integer count anywhere wins over an unknown name: {"bogus":
    // 1, "playback-error": "x"} ends here. It also lets the next loop dereference `strictInt`
    // without a test.
    for (const auto& [key, value] : failures->items())
        if (!json::strictInt(value)) return readFailure("a count in failures is not an integer");
    for (const auto& [key, value] : failures->items()) {
        auto name = FailureName::fromRaw(key);
        if (!name) return schemaFailure(DiagSchemaError::unknownValue("failures", "failure name"));
        // A negative or too large count is still stored; `validate` refuses it.
        bundle.failures_[*name] = *json::strictInt(value);
    }

    // 9. The usage: event names, then each counter object read strictly.
    // A name is judged before its counter, so that an error about the
    // counter's keys never carries the text of an unknown name in its path.
    const json::Value* usage = requiredMember(top, "usage");
    if (!usage) return readFailure("member usage is missing");
    if (!usage->is_object()) return readFailure("member usage is not an object");
    // Unlike the failures, this is a single pass: one event's name and counter are finished before
    // the next is looked at. An empty object is accepted and leaves the usage empty.
    for (const auto& [key, value] : usage->items()) {
        auto event = UsageEvent::fromRaw(key);
        if (!event) return schemaFailure(DiagSchemaError::unknownValue("usage", "event name"));
        if (!value.is_object()) return readFailure("a counter in usage is not an object");
        if (auto unknown = DiagSchema::refuseUnknown(value, "usage." + key, {"count", "durations"}))
            return schemaFailure(*unknown);
        CounterSnapshot snapshot;
        const json::Value* count = requiredMember(value, "count");
        if (!count) return readFailure("a counter in usage has no count");
        const auto n = json::strictInt(*count);
        if (!n) return readFailure("a count in usage is not an integer");
        snapshot.count = *n;
        // An explicit null counts as no durations. An empty array does not: it becomes an empty
        // list, which `validate` refuses.
        if (const json::Value* durations = requiredMember(value, "durations"); durations && !durations->is_null()) {
            if (!durations->is_array()) return readFailure("durations in usage are not an array");
            std::vector<std::int64_t> buckets;
            for (const auto& item : *durations) {
                const auto b = json::strictInt(item);
                if (!b) return readFailure("a duration count in usage is not an integer");
                buckets.push_back(*b);
            }
            snapshot.durations = std::move(buckets);
        }
        bundle.usage_[*event] = std::move(snapshot);
    }
    // Not yet validated, so callers other than `decode` must not take the ranges for granted.
    return bundle;
}

}  // namespace orlen
