/*
 * Carries the play colour between the local preferences and the account. `pull` and `push` gather
 * the address, token and request on the calling thread, then leave the blocking exchange to the
 * worker. A pulled reply goes through `copyIn` and returns to the main loop, where the stamps are
 * compared and the preferences written. Both directions share the stored stamp, which decides
 * whether an account copy is newer.
 */
#include "OrlenAccount/PlayColorSync.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Core/Base64.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "OrlenAccount/OrlenAccountSettings.hpp"

namespace orlen {

PlayColorSync::PlayColorSync(Options options) : options_(std::move(options)) {}

PlayColorSync::~PlayColorSync() { *alive_ = false; }

std::optional<std::string> PlayColorSync::url() const {
    const std::string hub = options_.account.hub();
    if (hub.empty()) return std::nullopt;
    std::string address = hub + "/api/appsync/" + app;
    if (!HttpClient::isValidURL(address)) return std::nullopt;
    return address;
}

// Two layers of JSON are opened here: the reply, then the document inside its base64 payload. A
// failure at either layer gives none.
std::optional<PlayColorSync::Copy> PlayColorSync::copyIn(std::string_view text) const {
    nlohmann::json reply = nlohmann::json::parse(text, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
    auto exists = reply.find("exists");
    auto payload = reply.find("payload_json");
    if (exists == reply.end() || !exists->is_boolean() || !exists->get<bool>()) return std::nullopt;
    if (payload == reply.end() || !payload->is_string()) return std::nullopt;
    auto bytes = Base64::decode(payload->get_ref<const std::string&>());
    if (!bytes) return std::nullopt;
    nlohmann::json inner = nlohmann::json::parse(textOf(*bytes), nullptr, false);
    if (inner.is_discarded() || !inner.is_object()) return std::nullopt;
    auto play = inner.find("play");
    // An unknown colour is refused here because `pull` stores the value in the preferences as it
    // stands.
    if (play == inner.end() || !play->is_string() || !options_.choices.isKnown(play->get_ref<const std::string&>()))
        return std::nullopt;
    Copy copy{play->get<std::string>(), 0};
    // Without an integer stamp the copy keeps 0, which `pull` does not adopt over the default
    // local stamp, as 0 >= 0 returns early.
    if (auto stamp = inner.find("updatedAt"); stamp != inner.end() && stamp->is_number_integer())
        copy.updatedAt = stamp->get<std::int64_t>();
    return copy;
}

std::optional<std::string> PlayColorSync::body(const std::string& raw, std::int64_t updatedAt) {
    try {
        const std::string payload = nlohmann::json{{"play", raw}, {"updatedAt", updatedAt}}.dump();
        return nlohmann::json{{"payload_json", Base64::encode(asBytes(payload))}, {"tombstones_json", tombstones}}.dump();
    } catch (const nlohmann::json::exception&) {
        // A pick that is not UTF-8: nothing goes out rather than an empty write.
        return std::nullopt;
    }
}

void PlayColorSync::pull() {
    auto address = url();
    auto bearer = options_.account.syncToken();
    if (!address || !bearer) return;
    HttpClient::Request request;
    request.url = *address;
    request.totalLimit = requestLimit;
    request.headers = {{"Authorization", "Bearer " + *bearer}, {"Accept", "application/json"}};
    // A weak pointer lets the queued work notice that the object has gone without keeping the flag
    // alive itself.
    std::weak_ptr<bool> life = alive_;
    worker_.post([this, life, request = std::move(request)] {
        HttpClient::Response response = options_.http.get(request);
        if (response.error || response.status != 200 || response.body.empty()) return;
        auto copy = copyIn(response.body);
        if (!copy) return;
        MainQueue::post([this, life, copy = std::move(*copy)] {
            // This has to come before any use of `options_`, since `this` may no longer exist when
            // the main loop gets here.
            if (life.expired()) return;
            // Read now, not when the request was made, so a colour pushed during the exchange has
            // already raised the stamp and wins. With 1000 stored, an account stamp of 1000 is
            // ignored and 1001 is adopted.
            const std::int64_t local = OrlenAccountSettings::playColorUpdatedAt.read(options_.defaults);
            if (local >= copy.updatedAt) return;
            options_.defaults.set(options_.choices.key(), copy.play);
            OrlenAccountSettings::playColorUpdatedAt.write(options_.defaults, copy.updatedAt);
        });
    });
}

void PlayColorSync::push(const std::string& raw) {
    // Whole milliseconds, rounded down: a wall time of 12.3456 s gives 12345.
    const auto now = static_cast<std::int64_t>(std::floor(options_.clock->wall() * 1000));
    // Stamped before the account checks, so a pick made while signed out still outranks older
    // account copies at a later pull.
    OrlenAccountSettings::playColorUpdatedAt.write(options_.defaults, now);
    auto address = url();
    auto bearer = options_.account.syncToken();
    if (!address || !bearer) return;
    // The body carries the same `now` as the local stamp, so pulling this upload back finds equal
    // stamps and changes nothing.
    auto text = body(raw, now);
    if (!text) return;
    HttpClient::Request request;
    request.url = *address;
    request.totalLimit = requestLimit;
    request.headers = {{"Authorization", "Bearer " + *bearer}, {"Content-Type", "application/json"}};
    worker_.post([this, request = std::move(request), text = std::move(*text)] { options_.http.put(request, text); });
}

}  // namespace orlen
