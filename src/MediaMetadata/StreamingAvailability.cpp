/*
 * Asks the Streaming Availability service for film changes and finds the API key this needs. The
 * constructor settles the key once, from the argument, the environment or the keychain, and throws
 * when none has it. filmChanges then builds the query, get sends it through the transport and
 * sorts the outcome into a body or an exception, and the body goes on to be decoded. The key
 * functions at the end share one service and account name, so a stored key is the one a later
 * client finds.
 */
#include "MediaMetadata/StreamingAvailability.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "Platform/KeyringRead.hpp"
#include "MediaMetadata/ProviderRetry.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Keychain.hpp"
#include "MediaMetadata/MediaMetadataSettings.hpp"

namespace orlen {

namespace {

// The transport over a real HTTP client; it shares ownership of the session, so the session lasts
// at least as long as the transport.
class StreamingHttpTransport final : public StreamingAvailability::Transport {
public:
    explicit StreamingHttpTransport(std::shared_ptr<HttpClient> session) : session_(std::move(session)) {}

    StreamingAvailability::Answer get(const std::string& url, const StreamingAvailability::Query& headers,
                                      double limit) override {
        return serviceGet(*session_, url, headers, limit);
    }

private:
    std::shared_ptr<HttpClient> session_;
};

// Whole seconds in decimal, the fraction dropped.
std::string decimalSeconds(double instant) {
    char text[64];
    // Truncation comes first because "%.0f" rounds: 1.9 must give "1", not "2". Adding 0.0 turns a
    // negative zero into a plain one, so -0.5 gives "0" rather than "-0".
    std::snprintf(text, sizeof text, "%.0f", std::trunc(instant) + 0.0);
    return text;
}

}  // namespace

std::string StreamingAvailability::Failures::describe(Kind kind, const std::string& text, int status) {
    switch (kind) {
        case Kind::network: return "network: " + text;
        case Kind::http: return "Streaming Availability returned HTTP " + std::to_string(status);
        case Kind::decode: return "could not read Streaming Availability's answer: " + text;
        case Kind::rateLimited:
            // For this kind the status argument carries the seconds of the pause, not an HTTP
            // status.
            return "Streaming Availability asked for a pause of " + std::to_string(status) +
                   " seconds before the next request.";
        case Kind::noKey: return "no Streaming Availability key: paste one in Orlen \u25B8 Settings \u25B8 Watching";
        case Kind::quota: return "Streaming Availability's monthly request limit is used up (free plan: 1,000)";
    }
    return {};
}

std::string StreamingAvailability::attributionURL(const Defaults& settings) {
    return ServiceBase::configured(settings, MediaMetadataSettings::streamingAvailabilitySite, defaultSite).origin() +
           "/about/api";
}

std::optional<std::string> StreamingAvailability::channelForService(std::string_view serviceID) {
    for (auto& [service, channel] : channelTable)
        if (service == serviceID) return std::string(channel);
    return std::nullopt;
}

std::vector<std::string> StreamingAvailability::defaultCatalogList() {
    return {defaultCatalogs.begin(), defaultCatalogs.end()};
}

std::shared_ptr<StreamingAvailability::Transport> StreamingAvailability::over(std::shared_ptr<HttpClient> session) {
    // Without a session the transport gets an HTTP client of its own.
    return std::make_shared<StreamingHttpTransport>(session ? std::move(session) : std::make_shared<HttpClient>());
}

ServiceBase StreamingAvailability::configuredBase(const Defaults& settings, const EnvMap& environment) {
    return ServiceBase::configured(settings, MediaMetadataSettings::streamingAvailabilityBase, defaultBase, environment,
                                   baseVariable);
}

StreamingAvailability::StreamingAvailability(std::optional<std::string> apiKey, std::shared_ptr<Transport> transport,
                                             Setup setup)
    : transport_(std::move(transport)),
      root_(setup.base.origin() + "/v4/"),
      requestWait_(setup.requestWait),
      now_(std::move(setup.now)) {
    // The clock is needed to measure a Retry-After date, so its absence is reported here and not
    // at the first 429.
    if (!now_) throw std::invalid_argument("StreamingAvailability: no clock was given");
    // The first source with a non-empty key wins: the argument, then the environment, then the
    // keychain. An empty text counts as not given. The keychain comes last and is asked only when
    // the others have nothing, as reading it can take up to the given wait.
    if (apiKey && !apiKey->empty())
        apiKey_ = std::move(*apiKey);
    else if (setup.environmentKey && !setup.environmentKey->empty())
        apiKey_ = std::move(*setup.environmentKey);
    else if (auto stored = setup.keychain ? keyFromKeychain(setup.keychain, setup.keychainWait) : std::nullopt)
        apiKey_ = std::move(*stored);
    else
        throw noKeyError();
}

std::string StreamingAvailability::get(std::string_view route, const Query& query) const {
    std::string url = root_ + std::string(route);
    if (!query.empty()) url += "?" + HttpClient::query(query);
    // Both checks come before the transport is called, so a malformed address never receives a
    // request carrying the key.
    if (!ServiceBase::isPlainPath(route) || !HttpClient::isValidURL(url))
        throw Err::network("could not build query URL");

    Answer answer = transport_->get(url, {{"X-API-Key", apiKey_}}, requestWait_);
    // Failures of the transport are sorted out before the status is looked at, because without an
    // HTTP answer the status is 0 and would end as "HTTP 0".
    if (answer.timedOut) throw Err::network("timed out");
    if (answer.error) throw Err::network(*answer.error);
    if (answer.status == 429) {
        std::optional<std::string_view> header;
        if (answer.retryAfter) header = *answer.retryAfter;
        auto pause = ProviderRetry::retryAfter(header, now_());
        // A 429 has two meanings here: a pause no longer than longestPause is a short rate limit,
        // while a longer one, or a header that is absent or unreadable, is taken as the monthly
        // quota. Rounding up keeps the reported pause from being too short: 2.1 seconds become 3.
        if (pause && *pause <= longestPause) throw rateLimitedError(static_cast<int>(std::ceil(*pause)));
        throw quotaError();
    }
    // No other success code is accepted: a 204 throws, and so does a 200 that brought no body.
    if (answer.status == 200 && answer.body) return std::move(*answer.body);
    throw Err::http(answer.status);
}

StreamingAvailability::Page StreamingAvailability::filmChanges(ChangeKind kind,
                                                               const std::vector<std::string>& catalogs,
                                                               std::optional<double> from,
                                                               const std::optional<std::string>& cursor) const {
    // The catalogs travel as one comma-separated parameter, in the caller's order; an empty list
    // sends an empty value.
    std::string joined;
    for (std::size_t i = 0; i < catalogs.size(); ++i) {
        if (i) joined += ",";
        joined += catalogs[i];
    }
    Query query{{"country", "us"},
                {"change_type", std::string(rawValue(kind))},
                {"item_type", "show"},
                {"show_type", "movie"},
                {"catalogs", joined},
                {"output_language", "en"}};
    // The start instant goes out in whole seconds and is left out when none is given.
    if (from) query.emplace_back("from", decimalSeconds(*from));
    if (kind == ChangeKind::new_) query.emplace_back("order_direction", "desc");
    // Fetches a further page; the other parameters are built afresh on each call, so the caller
    // passes the same ones again with the cursor.
    if (cursor) query.emplace_back("cursor", *cursor);
    return decodeChanges(get("changes", query));
}

// Tells whether the keychain yields a key within the timeout; a key given by argument or
// environment does not count.
bool StreamingAvailability::isConfigured(const std::shared_ptr<Keychain>& keychain, double timeout) {
    return keyFromKeychain(keychain, timeout).has_value();
}

bool StreamingAvailability::storeKeyInKeychain(Keychain& keychain, const std::string& text) {
    // An existing entry is updated in place, and a new one is written only when there was none. A
    // failed update is not followed by a write, so false means the text was not stored.
    switch (keychain.update(keychainService, keychainAccount, text)) {
        case KeychainUpdate::updated: return true;
        case KeychainUpdate::missing: return keychain.set(keychainService, keychainAccount, text);
        case KeychainUpdate::failed: return false;
    }
    return false;
}

std::optional<std::string> StreamingAvailability::keyFromKeychain(const std::shared_ptr<Keychain>& keychain,
                                                                  double timeout) {
    if (!keychain) return std::nullopt;
    auto answer = readKeyWithin(keychain, keychainService, keychainAccount, timeout);
    // Two layers fold into one: a read that gave no answer and an answer without a key both come
    // out as nullopt, so callers cannot tell a slow keychain from an empty one.
    return answer ? *answer : std::nullopt;
}

}  // namespace orlen
