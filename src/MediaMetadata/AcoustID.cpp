/*
 * Sends a fingerprint lookup as a form POST and judges the JSON that comes back. A lookup passes
 * the throttle, then the shared cooldown table, then the network, and goes round again for as long
 * as the retry rules grant another wait. A service error told in a JSON object is returned like
 * any other reply, and resolve turns it into an error text. The waits go through replaceable
 * functions, whose defaults read the stop flag when they run, so setStop works after construction.
 */
#include "MediaMetadata/AcoustID.hpp"
#include "Core/CompilerAlarms.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "Core/Json.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MediaMetadata/ProviderRetry.hpp"
#include "Platform/Clock.hpp"
#include "Platform/HttpClient.hpp"
#include "MediaMetadata/MediaMetadataSettings.hpp"

namespace orlen {

namespace {

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

bool unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

// Only the first two kinds use `text`; the missing key's sentence stands by itself. The status
// takes no part in the wording.
std::string AcoustID::Failures::describe(Kind kind, const std::string& text, int) {
    switch (kind) {
        case Kind::network: return "AcoustID unreachable: " + text;
        case Kind::unreadable: return "AcoustID returned an unreadable payload: " + text;
        // g++ 12 misreads the standard library's inlined string copy in this
        // concatenation as writing past its buffer (a known false alarm of its
        // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
        case Kind::noKey: return std::string("no AcoustID client key (") + keyEnvironment + " is not set)";
ORLEN_STRING_COPY_ALARMS_ON
    }
    return {};
}

ServiceBase AcoustID::configuredBase(const Defaults& settings, const EnvMap& environment) {
    return ServiceBase::configured(settings, MediaMetadataSettings::acoustIDBase, defaultBase, environment,
                                   baseVariable);
}

// The cooldown table and the pacer are held by reference and must outlive the client. The default
// pause and throttle capture `this`, which is one reason a client cannot be copied.
AcoustID::AcoustID(std::string clientKey, const std::string& appName, const std::string& version, Setup setup,
                   Options options)
    : client_(std::move(clientKey)),
      userAgent_(appName + "/" + version + " ( " + setup.contact + " )"),
      base_(std::move(setup.base)),
      cooldown_(setup.cooldown),
      session_(setup.session ? std::move(setup.session) : std::make_shared<HttpClient>()),
      requestWait_(options.requestWait),
      pause_(options.pause ? std::move(options.pause) : std::function<void(double)>([this](double s) { rest(s); })),
      now_(options.now ? std::move(options.now)
                       : std::function<double()>([clock = setup.clock] { return clock->wall(); })),
      throttle_(std::move(options.throttle)) {
    if (client_.empty()) throw Err(Err::Kind::noKey, {}, 0);
    // `pacer` binds to the program's pacer itself, not to the Setup parameter, which is gone after
    // construction; the clock is kept alive by its shared pointer. Pacing reads monotonic time, so
    // a change of the wall clock does not stretch or shorten it.
    if (!throttle_)
        throttle_ = [this, &pacer = setup.pacer, clock = setup.clock] {
            pacer.pass([&clock] { return clock->monotonic(); }, [this](double s) { rest(s); });
        };
}

void AcoustID::rest(double seconds) const {
    if (stop_)
        (void)stop_->pause(seconds);
    else
        sleepFor(seconds);
}

AcoustID::AcoustID(std::string clientKey, const std::string& appName, const std::string& version, Setup setup)
    : AcoustID(std::move(clientKey), appName, version, std::move(setup), Options{}) {}

AcoustID::~AcoustID() = default;

std::unique_ptr<AcoustID> AcoustID::make(const std::string& appName, const std::string& version,
                                         const EnvMap& environment, Setup setup) {
    auto key = clientKeyFromEnvironment(environment);
    // A missing key is an ordinary result here, so the constructor's noKey error is not reached by
    // this way.
    if (!key) return nullptr;
    return std::make_unique<AcoustID>(std::move(*key), appName, version, std::move(setup));
}

std::optional<std::string> AcoustID::clientKeyFromEnvironment(const EnvMap& environment) {
    auto value = orlen::lookup(environment, keyEnvironment);
    if (!value) return std::nullopt;
    std::string key(unicode::trimWhiteSpace(*value));
    if (key.empty()) return std::nullopt;
    return key;
}

std::string AcoustID::formEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The bytes are taken as unsigned so that the shift below gives an index from 0 to 15. The
    // byte 0xC3 becomes "%C3": 0xC3 >> 4 is 12, the digit C, and 0xC3 & 0xF is 3. "a b&c" becomes
    // "a+b%26c".
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

AcoustID::Request AcoustID::request(const ServiceBase& base, const std::string& client, long long duration,
                                    const std::string& fingerprint) {
    // The values stand here unencoded. With client K, duration 180 and fingerprint F the body is
    // "client=K&duration=180&fingerprint=F&meta=recordings+sources&format=json".
    const std::pair<const char*, std::string> fields[] = {
        {"client", client},
        {"duration", std::to_string(duration)},
        {"fingerprint", fingerprint},
        {"meta", meta},
        {"format", "json"},
    };
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += formEncode(name);
        body += '=';
        body += formEncode(value);
    }
    return {"POST", base.origin() + lookupPath, std::move(body)};
}

std::string AcoustID::lookup(long long duration, const std::string& fingerprint) {
    // The form is built once and sent again unchanged by each attempt.
    const Request form = request(base_, client_, duration, fingerprint);
    HttpClient::Request http;
    http.url = form.url;
    http.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"User-Agent", userAgent_}};
    http.totalLimit = requestWait_;
    http.maxBody = HttpClient::jsonBodyCap;
    // The flag lets the transport give up a request in flight; the checks in the loop cover the
    // time between requests.
    if (stop_) http.abandon = stop_->flag();
    const std::string key = ProviderCooldown::key(base_.host, client_);
    // Ended by the owner: no other attempt, no cooldown taken.
    const auto abandoned = [] { return Err::network("abandoned"); };

    int attempts = 0;
    while (true) {
        // Asked on both sides of the throttle, which may block for a while: a stop raised during
        // that wait must not let a request go out.
        if (stopped()) throw abandoned();
        throttle_();
        if (stopped()) throw abandoned();
        // Looked up before each attempt and after the throttle, because another client with the
        // same key may have taken a hold meanwhile. A held key ends the lookup without a request.
        if (auto hold = cooldown_.hold(key, now_()))
            throw Err::network("HTTP " + std::to_string(hold->status) +
                               " (throttled: AcoustID asked for a pause that has not passed)");
        HttpClient::Response reply = session_->post(http, form.body);
        // A stop wins even over a reply that arrived whole.
        if (reply.abandoned || stopped()) throw abandoned();
        std::string error;
        std::optional<double> retryAfter;
        if (reply.timedOut) {
            error = "timed out";
            // Zero tells the retry rules below that there was no HTTP answer to judge.
            reply.status = 0;
        } else if (reply.error) {
            error = *reply.error;
            reply.status = 0;
        } else if (reply.status != 429 && (reply.status < 500 || reply.status > 599)) {
            // Statuses other than 429 and 5xx are final. A 400 whose body is a JSON object is
            // returned like a 200; an empty body or an HTML page is unreadable and is not tried
            // again.
            auto parsed = json::parse(reply.body);
            if (!reply.body.empty() && parsed && parsed->is_object()) return std::move(reply.body);
            throw Err(Err::Kind::unreadable,
                      "HTTP " + std::to_string(reply.status) + ", " + std::to_string(reply.body.size()) + " bytes", 0);
        } else {
            // 429 and 5xx land here. The current time goes along with the header's text, so that
            // the result is a number of seconds.
            retryAfter = ProviderRetry::retryAfter(
                reply.retryAfter ? std::optional<std::string_view>(*reply.retryAfter) : std::nullopt, now_());
            error = "HTTP " + std::to_string(reply.status);
            if (reply.status == 429 || reply.status == 503) error += " (throttled)";
        }
        // Counts failed attempts, so the retry rules see 1 after the first failure.
        ++attempts;
        if (auto wait = ProviderRetry::nextWait(attempts, reply.status, retryAfter)) {
            pause_(*wait);
            continue;
        }
        // The shared hold is taken only once this lookup has given up. Taken earlier, it would
        // block this lookup's own next attempt at the check above.
        if (auto seconds = ProviderRetry::cooldown(reply.status, retryAfter))
            cooldown_.hold(key, *seconds, reply.status, now_());
        throw Err::network(std::move(error));
    }
}

// Chooses in two stages: within a result the recording with the most sources, then among the
// results the one with the highest score. With a gate of 0.85, a result at 0.91 without recordings
// and one at 0.88 with one, the second is applied with score 0.88.
AcoustID::Resolution AcoustID::resolve(std::string_view body, double gate) {
    Resolution out;
    out.gate = gate;
    auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object()) {
        out.error = "the response is not a JSON object";
        return out;
    }
    const json::Value& reply = *parsed;
    auto status = reply.find("status");
    const bool ok = status != reply.end() && status->is_string() && status->get<std::string>() == "ok";
    if (!ok) {
        // The service's own message is preferred; without one the error names the status text, or
        // "missing" when the status is absent or not a string.
        std::optional<std::string> message;
        if (auto e = reply.find("error"); e != reply.end() && e->is_object())
            if (auto m = e->find("message"); m != e->end() && m->is_string()) message = m->get<std::string>();
        if (!message)
            message = "status " + (status != reply.end() && status->is_string() ? status->get<std::string>()
                                                                               : std::string("missing"));
        out.error = "AcoustID error: " + *message;
        return out;
    }
    // A missing or non-numeric member counts as 0, so an incomplete result takes part with the
    // lowest weight instead of ending the reading.
    auto number = [](const json::Value& object, const char* name) {
        auto it = object.find(name);
        return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    std::optional<std::string> bestID;
    double bestScore = 0;
    double highest = 0;
    bool anyResult = false;
    if (auto results = reply.find("results"); results != reply.end() && results->is_array()) {
        for (const auto& result : *results) {
            if (!result.is_object()) continue;
            const double score = number(result, "score");
            // Kept for results without a usable recording too; it is reported only when no result
            // has one.
            highest = anyResult ? std::max(highest, score) : score;
            anyResult = true;
            std::optional<std::string> candidate;
            double sources = 0;
            if (auto recs = result.find("recordings"); recs != result.end() && recs->is_array()) {
                for (const auto& rec : *recs) {
                    if (!rec.is_object()) continue;
                    auto id = rec.find("id");
                    if (id == rec.end() || !id->is_string() || id->get<std::string>().empty()) continue;
                    const double s = number(rec, "sources");
                    // The first usable recording is taken even with 0 sources; after that only a
                    // larger count replaces it, so the earlier one wins a tie.
                    if (!candidate || s > sources) {
                        candidate = id->get<std::string>();
                        sources = s;
                    }
                }
            }
            // On equal scores the earlier result stays.
            if (candidate && (!bestID || score > bestScore)) {
                bestID = std::move(candidate);
                bestScore = score;
            }
        }
    }
    if (!bestID) {
        out.score = highest;
        return out;
    }
    out.score = bestScore;
    // A score equal to the gate passes. Below it, say 0.84 against 0.85, the score is still
    // reported but the recording is withheld.
    if (bestScore >= gate) {
        out.recordingID = std::move(bestID);
        out.applied = true;
    }
    return out;
}

}  // namespace orlen
