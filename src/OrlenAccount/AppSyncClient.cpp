/*
 * Exchanges one whole document with the account service over HTTP. `read` and `write` both check
 * the address first, build the request through one helper and pass the response through
 * `transferFailure` before they look at its status. Building and parsing the bodies is left to the
 * static `writeBody` and `readReply`, which need no network. The version that `readReply` returns
 * is what a caller hands back to `write` as `ifVersion`.
 */
#include "OrlenAccount/AppSyncClient.hpp"

#include <simdjson.h>

#include "Core/Base64.hpp"
#include "Platform/HttpClient.hpp"

namespace orlen {

namespace {

constexpr double kRequestLimit = 60;

HttpClient::Request request(const std::string& url, const std::string& bearer) {
    HttpClient::Request r;
    r.url = url;
    r.headers.emplace_back("Authorization", "Bearer " + bearer);
    r.totalLimit = kRequestLimit;
    return r;
}

// A transport error wins over the status; without one, a status of zero or below becomes http(0).
// None means a real HTTP status, which the caller still has to judge.
std::optional<AppSyncClient::Failure> transferFailure(const HttpClient::Response& response) {
    if (response.error) return AppSyncClient::Failure::transport(*response.error);
    if (response.status <= 0) return AppSyncClient::Failure::http(0);
    return std::nullopt;
}

}  // namespace

std::string AppSyncClient::Failure::description() const {
    switch (kind) {
    case Kind::http: return "The account service answered " + std::to_string(status) + ".";
    case Kind::transport: return text;
    case Kind::unreadable: return "The account's copy could not be read.";
    }
    // Reached only by a `kind` outside the enumeration, as the switch returns for its three cases.
    return "The account's copy could not be read.";
}

AppSyncClient::AppSyncClient(std::string hub, std::string app, HttpClient& session)
    : hub_(std::move(hub)), app_(std::move(app)), session_(session) {}

std::expected<AppSyncClient::ReadResult, AppSyncClient::Failure> AppSyncClient::read(const std::string& bearer) const {
    const std::string url = address();
    if (!HttpClient::isValidURL(url)) return std::unexpected(Failure::transport("bad account address"));
    HttpClient::Response response = session_.get(request(url, bearer));
    if (auto failed = transferFailure(response)) return std::unexpected(*failed);
    if (response.status != 200) return std::unexpected(Failure::http(response.status));

    return readReply(response.body);
}

// The reply is read with simdjson: a 2.6 MB reply (the service's largest
// document as base64) took nlohmann's parser some 45 ms, most of it copying the
// payload's text a byte at a time. The whole reply is still checked (JSON and
// UTF-8); a member named twice counts by its last value, as a document tree
// reads it.
std::expected<AppSyncClient::ReadResult, AppSyncClient::Failure> AppSyncClient::readReply(std::string_view text) {
    using simdjson::dom::element;
    // The parser owns the parsed document, and the elements and string views below point into it,
    // so it has to outlive them. The payload is decoded into its own bytes before the return.
    simdjson::dom::parser parser;
    simdjson::dom::object body;
    // One test covers both malformed JSON and valid JSON that is not an object, such as an array.
    if (parser.parse(text.data(), text.size()).get(body) != simdjson::SUCCESS)
        return std::unexpected(Failure::unreadable());
    std::optional<element> version, updatedAt, exists, payload;
    for (auto member : body) {
        if (member.key == "version") version = member.value;
        else if (member.key == "updated_at") updatedAt = member.value;
        else if (member.key == "exists") exists = member.value;
        else if (member.key == "payload_json") payload = member.value;
    }
    // An integer member, as a signed 64-bit one.
    auto integer = [](const std::optional<element>& value) -> std::optional<std::int64_t> {
        if (!value) return std::nullopt;
        std::int64_t out = 0;
        // Text, a fraction such as 3.0 and a number beyond the signed 64-bit range fail here and
        // count as missing.
        if (value->get(out) != simdjson::SUCCESS) return std::nullopt;
        return out;
    };
    // The version falls back to "updated_at", then to 0: {"version": "7", "updated_at": 5} gives
    // 5, because the text "7" is not an integer.
    const std::int64_t at = integer(version).value_or(integer(updatedAt).value_or(0));
    bool held = false;
    // A missing or non-boolean "exists" is a failure, not an absent document; otherwise a garbled
    // reply would look like an empty account that a first write may fill.
    if (!exists || exists->get(held) != simdjson::SUCCESS) return std::unexpected(Failure::unreadable());
    // Decided before the payload is examined, so an absent document needs no "payload_json", and
    // its version is 0 whatever the reply named.
    if (!held) return ReadResult::absent();
    std::string_view encoded;
    if (!payload || payload->get(encoded) != simdjson::SUCCESS) return std::unexpected(Failure::unreadable());
    auto bytes = Base64::decodeText(encoded);
    if (!bytes) return std::unexpected(Failure::unreadable());
    return ReadResult::held(std::move(*bytes), at);
}

std::optional<std::string> AppSyncClient::writeBody(std::string_view payload, const nlohmann::json& meta,
                                                    std::int64_t ifVersion) {
    std::string metaText;
    try {
        // `dump` throws on text that is not UTF-8. The result goes into the body as a JSON string,
        // not as a nested object.
        metaText = meta.dump();
    } catch (const nlohmann::json::exception&) {
        metaText = "{}";
    }
    try {
        return nlohmann::json{{"payload_json", Base64::encode(asBytes(payload))},
                              {"tombstones_json", metaText},
                              {"if_version", ifVersion}}
            .dump();
    } catch (const nlohmann::json::exception&) {
        // Nothing goes out rather than a bodiless write.
        return std::nullopt;
    }
}

std::expected<AppSyncClient::WriteResult, AppSyncClient::Failure> AppSyncClient::write(
    const std::string& bearer, std::string_view payload, const nlohmann::json& meta, std::int64_t ifVersion) const {
    const std::string url = address();
    if (!HttpClient::isValidURL(url)) return std::unexpected(Failure::transport("bad account address"));
    std::optional<std::string> body = writeBody(payload, meta, ifVersion);
    if (!body) return std::unexpected(Failure::unreadable());
    HttpClient::Request r = request(url, bearer);
    r.headers.emplace_back("Content-Type", "application/json");
    HttpClient::Response response = session_.put(r, *body);
    if (auto failed = transferFailure(response)) return std::unexpected(*failed);
    // A version clash is a result, not a failure, so the caller can tell it apart and read again
    // before another write.
    if (response.status == 409) return WriteResult::conflicted();
    if (response.status != 200) return std::unexpected(Failure::http(response.status));
    // After a 200 the write has been accepted, so a reply that does not parse or names no integer
    // version still counts as written, just without a version.
    nlohmann::json reply = nlohmann::json::parse(response.body, nullptr, false);
    if (!reply.is_discarded() && reply.is_object()) {
        if (auto v = reply.find("version"); v != reply.end() && v->is_number_integer())
            return WriteResult::written(v->get<std::int64_t>());
    }
    return WriteResult::written(std::nullopt);
}

}  // namespace orlen
