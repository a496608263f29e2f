/*
 * Sends paced GET requests to TVmaze and turns the replies into shows. Search, show, lookup and
 * singleGuess all go through get, which builds the address, passes the shared pacer before each
 * attempt, retries what may pass and throws Err for the rest. A 404 comes back from get as none,
 * which each caller turns into its own empty result. The transport and the pause are handed in, so
 * both can be replaced.
 */
#include "MediaMetadata/TVmaze.hpp"

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Log.hpp"
#include "MediaMetadata/MediaMetadataSettings.hpp"

namespace orlen {

namespace {

const char* const timedOutText = "timed out after 25 s";

// Shares ownership of the session, so the session lives at least as long as the transport.
class HttpTransport final : public TVmaze::Transport {
public:
    explicit HttpTransport(std::shared_ptr<HttpClient> session) : session_(std::move(session)) {}

    TVmaze::Answer get(const std::string& url, double limit) override { return serviceGet(*session_, url, {}, limit); }

private:
    std::shared_ptr<HttpClient> session_;
};

// A fraction of a second from 0 to 1, both included, in steps of 2^-53.
double randomFraction() {
    std::random_device source;
    // Two 32-bit draws make 64 bits, and the shift leaves the top 53, as many as a double holds
    // exactly. Dividing by 2^53 - 1, the largest such value, makes 1 reachable.
    std::uint64_t bits = (static_cast<std::uint64_t>(source()) << 32 | source()) >> 11;
    return static_cast<double>(bits) / static_cast<double>((std::uint64_t{1} << 53) - 1);
}

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

std::string TVmaze::Failures::describe(Kind kind, const std::string& text, int status) {
    // The text is used for network and decode failures only, the status for HTTP ones only.
    switch (kind) {
        case Kind::network: return "network: " + text;
        case Kind::http: return "TVmaze returned HTTP " + std::to_string(status);
        case Kind::decode: return "could not read TVmaze's answer: " + text;
    }
    return {};
}

TVmaze::Credits TVmaze::Credits::configured(const Defaults& settings) {
    return {ServiceBase::configured(settings, MediaMetadataSettings::tvmazeSite, defaultSite).origin() + "/",
            ServiceBase::configured(settings, MediaMetadataSettings::tvmazeLicenseSite, defaultLicenseSite).origin() +
                "/licenses/by-sa/4.0/"};
}

std::shared_ptr<TVmaze::Transport> TVmaze::over(std::shared_ptr<HttpClient> session) {
    return std::make_shared<HttpTransport>(session ? std::move(session) : std::make_shared<HttpClient>());
}

ServiceBase TVmaze::configuredBase(const Defaults& settings, const EnvMap& environment) {
    return ServiceBase::configured(settings, MediaMetadataSettings::tvmazeBase, defaultBase, environment, baseVariable);
}

TVmaze::TVmaze(std::shared_ptr<Transport> transport, RequestPacer& pacer, const ServiceBase& base,
               std::shared_ptr<Clock> clock)
    : TVmaze(std::move(transport), pacer, base, std::move(clock), Timing{}) {}

TVmaze::TVmaze(std::shared_ptr<Transport> transport, RequestPacer& pacer, const ServiceBase& base,
               std::shared_ptr<Clock> clock, Timing timing)
    : transport_(std::move(transport)),
      pacer_(pacer),
      clock_(std::move(clock)),
      root_(base.origin() + "/"),
      pause_(timing.pause ? std::move(timing.pause) : std::function<void(double)>(sleepFor)),
      requestWait_(timing.requestWait) {}

std::optional<std::string> TVmaze::get(std::string_view path, const Query& query) {
    std::string url = root_ + std::string(path);
    if (!query.empty()) url += "?" + HttpClient::query(query);
    // Checked before the loop, so a bad path takes no turn at the pacer and is not retried.
    if (!ServiceBase::isPlainPath(path) || !HttpClient::isValidURL(url))
        throw Err::network("could not build query URL");

    // The pacing runs on the monotonic clock, which a change of the wall clock
    // cannot move.
    const std::function<double()> now = [this] { return clock_->monotonic(); };
    const std::function<void(double)> sleep = sleepFor;

    std::optional<std::string> lastError;
    bool lastTimedOut = false;
    int lastStatus = 0;
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        // The first attempt does not pause. After a timeout lastStatus is 0, so the wait follows
        // the powers of two: 2 s before the second attempt, 4 s before the third.
        if (attempt > 0) pause_((lastStatus == 429 ? 10.0 : std::ldexp(1.0, attempt)) + randomFraction());
        // Retries take their turn here too, after their pause, so they keep the same distance from
        // other clients' requests as first attempts do.
        pacer_.pass(now, sleep);
        Answer answer = transport_->get(url, requestWait_);
        if (answer.timedOut) {
            // The three records describe the latest attempt only. Clearing the other two keeps an
            // older error or a 429 from shaping the next pause or the final failure.
            lastTimedOut = true;
            lastError.reset();
            lastStatus = 0;
            continue;
        }
        lastTimedOut = false;
        lastError = std::move(answer.error);
        lastStatus = answer.status;
        // A 200 without a body does not return; it goes round again like a server error.
        if (lastStatus == 200 && answer.body) return std::move(answer.body);
        if (lastStatus == 404) return std::nullopt;
        // Other 4xx answers throw at once, as the same request would most likely be refused again.
        // A 429 stays in the loop.
        if (lastStatus >= 400 && lastStatus <= 499 && lastStatus != 429) throw Err::http(lastStatus);
    }
    // A timeout comes first, then the transport's error text, then the bare status: two timeouts
    // followed by a 503 are reported as HTTP 503.
    Err failure = lastTimedOut ? Err::network(timedOutText)
                  : lastError  ? Err::network(*lastError)
                               : Err::http(lastStatus);
    Log::line("ORLEN_TVMAZE gave up on " + std::string(path) + " after " + std::to_string(maxAttempts) +
              " attempts: " + failure.description());
    throw failure;
}

std::vector<TVmaze::Show> TVmaze::search(const std::string& name, int limit) {
    auto body = get("search/shows", {{"q", name}});
    if (!body) return {};
    auto shows = decodeSearch(*body);
    // The cut comes after the whole reply is decoded. A negative limit counts as 0 and gives no
    // shows.
    if (shows.size() > static_cast<std::size_t>(std::max(limit, 0))) shows.resize(static_cast<std::size_t>(std::max(limit, 0)));
    return shows;
}

std::optional<TVmaze::Show> TVmaze::show(std::int64_t id, bool withEpisodes) {
    // The same key is sent several times, which is why Query is a list of pairs and not a map.
    Query embeds{{"embed[]", "nextepisode"}, {"embed[]", "previousepisode"}};
    if (withEpisodes) embeds.emplace_back("embed[]", "episodes");
    auto body = get("shows/" + std::to_string(id), embeds);
    if (!body) return std::nullopt;
    return decodeShow(*body);
}

std::optional<TVmaze::Show> TVmaze::lookup(const std::string& imdb, bool withEpisodes) {
    auto body = get("lookup/shows", {{"imdb", imdb}});
    if (!body) return std::nullopt;
    // The first reply serves only for its id; the second request brings the embedded episodes.
    // Each has its own three attempts, and a 404 from either gives none.
    return show(decodeShow(*body).tvmazeID, withEpisodes);
}

std::optional<TVmaze::Show> TVmaze::singleGuess(const std::string& name) {
    // No embeds are asked for here, unlike in show.
    auto body = get("singlesearch/shows", {{"q", name}});
    if (!body) return std::nullopt;
    return decodeShow(*body);
}

}  // namespace orlen
