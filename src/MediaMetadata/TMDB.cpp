/*
 * Performs one logical GET against the TMDB API: get checks the path, then loops over the hold
 * check, fetchOnce and a pause until a 200, a final failure or a raised stop flag. ProviderRetry
 * decides waits, states and cooldowns, while the cooldown table, held by reference, lets one
 * client's failure hold back others with the same host and key. The table must therefore outlive
 * the client.
 */
#include "MediaMetadata/TMDB.hpp"

#include <chrono>
#include <thread>

#include "MediaMetadata/ProviderRetry.hpp"
#include "Platform/Clock.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Log.hpp"
#include "MediaMetadata/MediaMetadataSettings.hpp"

namespace orlen {

std::string TMDB::Failures::describe(Kind kind, const std::string& text, int status) {
    switch (kind) {
        case Kind::network: return "network: " + text;
        case Kind::http: return "TMDB returned HTTP " + std::to_string(status);
        case Kind::decode: return "could not read TMDB's answer: " + text;
        case Kind::noKey: return "no TMDB API key: set TMDB_API_KEY, or store one beside the app";
    }
    return {};
}

TMDB::Endpoints TMDB::Endpoints::configured(const Defaults& settings) {
    return {ServiceBase::configured(settings, MediaMetadataSettings::tmdbApiBase, defaultApiBase),
            ServiceBase::configured(settings, MediaMetadataSettings::tmdbImageBase, defaultImageBase)};
}

TMDB::TMDB(std::string apiKey, Endpoints endpoints, ProviderCooldown& cooldown, std::shared_ptr<Clock> clock,
           std::shared_ptr<HttpClient> session)
    : apiKey_(std::move(apiKey)),
      session_(session ? std::move(session) : std::make_shared<HttpClient>()),
      endpoints_(std::move(endpoints)),
      pause_([](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }),
      now_([clock = std::move(clock)] { return clock->wall(); }),
      cooldown_(cooldown) {
    if (apiKey_.empty()) throw Err(Err::Kind::noKey, {}, 0);
}

TMDB::~TMDB() = default;

void TMDB::setStop(std::shared_ptr<const StopFlag> stop) {
    stop_ = std::move(stop);
    // The new pause keeps its own share of the flag, and its result is dropped because get asks
    // stopped() after every pause.
    if (stop_ && !pauseGiven_) pause_ = [stop = stop_](double seconds) { (void)stop->pause(seconds); };
}

std::optional<ProviderKeyState> TMDB::lastState() const {
    // The lock lets one thread read the state while get records it on another.
    std::lock_guard g(stateLock_);
    return lastState_;
}

void TMDB::record(ProviderKeyState state) {
    std::lock_guard g(stateLock_);
    lastState_ = state;
}

TMDB::Attempt TMDB::fetchOnce(const std::string& url) {
    HttpClient::Request request;
    request.url = url;
    request.totalLimit = requestWait_;
    request.maxBody = HttpClient::jsonBodyCap;
    if (stop_) request.abandon = stop_->flag();
    HttpClient::Response response = session_->get(request);
    return {std::move(response.body), std::move(response.error), response.status, std::move(response.retryAfter)};
}

std::string TMDB::get(std::string_view path, const Query& query) {
    // Checked before the key joins the address, so a refused path costs no request and records no
    // state.
    if (!ServiceBase::isPlainPath(path)) throw Err::network("could not build query URL");
    Query items;
    items.reserve(query.size() + 1);
    items.emplace_back("api_key", apiKey_);
    items.insert(items.end(), query.begin(), query.end());
    const std::string url = endpoints_.apiRoot() + std::string(path) + "?" + HttpClient::query(items);
    const std::string key = ProviderCooldown::key(endpoints_.api.host, apiKey_);

    int attempts = 0;
    Attempt last;
    std::optional<double> retryAfter;
    // Ended by the owner: nothing recorded, no cooldown taken.
    const auto abandoned = [] { return Err::network("abandoned"); };
    while (true) {
        if (stopped()) throw abandoned();
        // Asked again before every attempt, so a cooldown that another client takes during this
        // one's pause ends the retries here without a further request.
        if (auto hold = cooldown_.hold(key, now_())) {
            record(ProviderRetry::state(hold->status, std::nullopt, false));
            throw Err::http(hold->status);
        }
        last = fetchOnce(url);
        // A stop raised during the request wins over its answer, even a 200.
        if (stopped()) throw abandoned();
        retryAfter = ProviderRetry::retryAfter(last.retryAfter ? std::optional<std::string_view>(*last.retryAfter)
                                                               : std::nullopt,
                                               now_());
        ++attempts;
        if (last.status == 200) {
            record(ProviderKeyState::works);
            // An empty 200 still counts as a working key, yet the caller gets a network error,
            // with no retry and no cooldown.
            if (last.body.empty()) throw Err::network("empty response");
            return std::move(last.body);
        }
        // The count already includes the attempt just made; no wait means giving up.
        auto wait = ProviderRetry::nextWait(attempts, last.status, retryAfter);
        if (!wait) break;
        pause_(*wait);
        if (stopped()) throw abandoned();
    }
    record(ProviderRetry::state(last.status, retryAfter, false));
    if (auto seconds = ProviderRetry::cooldown(last.status, retryAfter))
        cooldown_.hold(key, *seconds, last.status, now_());
    // An error text from the attempt wins over its status, so the caller sees a network failure
    // whatever number came with it.
    Err failure = last.error ? Err::network(*last.error) : Err::http(last.status);
    // The path only: the address carries the key.
    Log::line("ORLEN_TMDB gave up on " + std::string(path) + " after " + std::to_string(attempts) +
              (attempts == 1 ? " attempt: " : " attempts: ") + failure.description());
    throw failure;
}

}  // namespace orlen
