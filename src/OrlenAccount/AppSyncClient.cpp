#include "OrlenAccount/AppSyncClient.hpp"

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

std::expected<AppSyncClient::ReadResult, AppSyncClient::Failure> AppSyncClient::readReply(std::string_view text) {
    nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return std::unexpected(Failure::unreadable());
    std::int64_t version = 0;
    if (auto v = body.find("version"); v != body.end() && v->is_number_integer()) {
        version = v->get<std::int64_t>();
    } else if (auto u = body.find("updated_at"); u != body.end() && u->is_number_integer()) {
        version = u->get<std::int64_t>();
    }
    auto exists = body.find("exists");
    if (exists == body.end() || !exists->is_boolean()) return std::unexpected(Failure::unreadable());
    if (!exists->get<bool>()) return ReadResult::absent();
    auto payload = body.find("payload_json");
    if (payload == body.end() || !payload->is_string()) return std::unexpected(Failure::unreadable());
    auto bytes = Base64::decode(payload->get_ref<const std::string&>());
    if (!bytes) return std::unexpected(Failure::unreadable());
    return ReadResult::held(textOf(*bytes), version);
}

std::optional<std::string> AppSyncClient::writeBody(std::string_view payload, const nlohmann::json& meta,
                                                    std::int64_t ifVersion) {
    std::string metaText;
    try {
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
    if (response.status == 409) return WriteResult::conflicted();
    if (response.status != 200) return std::unexpected(Failure::http(response.status));
    nlohmann::json reply = nlohmann::json::parse(response.body, nullptr, false);
    if (!reply.is_discarded() && reply.is_object()) {
        if (auto v = reply.find("version"); v != reply.end() && v->is_number_integer())
            return WriteResult::written(v->get<std::int64_t>());
    }
    return WriteResult::written(std::nullopt);
}

}  // namespace orlen
