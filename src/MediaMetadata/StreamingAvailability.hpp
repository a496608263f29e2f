#pragma once
// The blocking client of Streaming Availability (version 4 of Movie of the
// Night's API), the source of film arrivals: which films have just arrived on,
// or will soon arrive on, a fixed list of US streaming catalogues. It finds
// the key (argument, environment, keyring), stores a key the user pastes, asks
// the "changes" route for one page of film changes at a time and turns each
// usable change into an arrival. It also holds the credit that must go with
// the data and the map from the service's ids to the application's channels.
//
// Each request is one attempt that waits 30 s at most; the client never
// repeats a request (the refresh policy, StreamingAvailabilityPolicy, decides
// when to try again). A client holds only its key, its transport and its
// server; it is immutable and may be shared between threads.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MediaMetadata/ProviderError.hpp"
#include "MediaMetadata/ServiceAnswer.hpp"
#include "MediaMetadata/StreamingAvailabilityArrival.hpp"
#include "Platform/Environment.hpp"
#include "Platform/ServiceBase.hpp"

namespace orlen {

class Defaults;
class HttpClient;
class Keychain;

class StreamingAvailability {
public:
    using Access = StreamingAvailabilityAccess;
    using ChangeKind = StreamingAvailabilityChangeKind;
    using Arrival = StreamingAvailabilityArrival;
    using Page = StreamingAvailabilityPage;
    using Query = std::vector<std::pair<std::string, std::string>>;

    static constexpr const char* keychainService = "com.marivone.orlen";
    static constexpr const char* keychainAccount = "streaming-availability-api-key";
    static constexpr const char* keyVariable = "STREAMING_AVAILABILITY_API_KEY";
    static constexpr const char* baseVariable = "ORLEN_STREAMING_AVAILABILITY_BASE";
    static constexpr const char* defaultBase = "https://api.movieofthenight.com";
    static constexpr const char* defaultSite = "https://www.movieofthenight.com";
    static constexpr double requestLimit = 30.0;
    static constexpr double keychainLimit = 2.0;
    // The longest pause a 429 may ask for before it counts as the month's
    // quota used up.
    static constexpr double longestPause = 60.0;

    // Shown, linked to attributionURL, beside every list of arrivals.
    static constexpr const char* attribution = "Streaming availability by Movie of the Night";
    // "<the provider's site>/about/api": the setting's site, else the public one.
    static std::string attributionURL(const Defaults& settings);
    // The text when it is an absolute http or https address with a host: a
    // reply, a cache or a household peer may hand the desktop no other kind of
    // link to open. None otherwise.
    static std::optional<std::string> webAddress(const std::optional<std::string>& text);

    // The nine subscription catalogues asked for, in this order.
    static constexpr std::array<std::string_view, 9> defaultCatalogs{
        "netflix.subscription", "prime.subscription",     "disney.subscription",
        "hbo.subscription",     "apple.subscription",     "paramount.subscription",
        "peacock.subscription", "hulu.subscription",      "crunchyroll.subscription"};
    // The service's streaming-service id and the application's channel id.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> channelTable{{
        {"netflix", "netflix"},
        {"prime", "primevideo"},
        {"disney", "disneyplus"},
        {"hbo", "hbomax"},
        {"paramount", "paramountplus"},
        {"peacock", "peacock"},
        {"apple", "appletv"},
        {"hulu", "hulu"},
        {"crunchyroll", "crunchyroll"},
        {"hidive", "hidive"},
        {"mubi", "mubi"},
        {"tubi", "tubi"},
    }};
    // The channel of a service id; none for a service outside the table.
    static std::optional<std::string> channelForService(std::string_view serviceID);

    // "network: ...", "Streaming Availability returned HTTP 503", "could not
    // read Streaming Availability's answer: ...", the pause, the missing key
    // and the used-up month. `rateLimited` carries its seconds as the status.
    struct Failures {
        enum class Kind { network, http, decode, rateLimited, noKey, quota };
        static std::string describe(Kind kind, const std::string& text, int status);
    };
    using Err = ProviderError<Failures>;
    static Err rateLimitedError(int seconds) { return Err(Err::Kind::rateLimited, {}, seconds); }
    static Err noKeyError() { return Err(Err::Kind::noKey, {}, 0); }
    static Err quotaError() { return Err(Err::Kind::quota, {}, 0); }

    // What one request brought back.
    using Answer = ServiceAnswer;
    // Sends one GET with `headers`, giving up after `limit` seconds. May be
    // called from several threads at once.
    class Transport {
    public:
        virtual ~Transport() = default;
        virtual Answer get(const std::string& url, const Query& headers, double limit) = 0;
    };
    // The transport over `session` (one of its own when null).
    static std::shared_ptr<Transport> over(std::shared_ptr<HttpClient> session = nullptr);

    // The environment's ORLEN_STREAMING_AVAILABILITY_BASE, else the setting,
    // else the public API; a value that does not read is logged and passed over.
    static ServiceBase configuredBase(const Defaults& settings, const EnvMap& environment);

    // Where a client finds its key, its server and its clock.
    struct Setup {
        ServiceBase base;
        // STREAMING_AVAILABILITY_API_KEY as the program was started with it.
        std::optional<std::string> environmentKey;
        std::shared_ptr<Keychain> keychain;
        // One request's wait.
        double requestWait = requestLimit;
        // The keyring read's wait for the stored key.
        double keychainWait = keychainLimit;
        // Seconds since 1970, for a Retry-After given as a date; required.
        std::function<double()> now;
    };

    // The key is `apiKey` when not empty (unchanged), else the environment's
    // when not empty (unchanged), else the keyring's (Setup::keychainWait at most, trimmed);
    // throws noKeyError() when none of them has one.
    StreamingAvailability(std::optional<std::string> apiKey, std::shared_ptr<Transport> transport, Setup setup);
    StreamingAvailability(const StreamingAvailability&) = delete;
    StreamingAvailability& operator=(const StreamingAvailability&) = delete;

    const std::string& apiKey() const { return apiKey_; }

    // One request of the "changes" route for film changes of `kind` in
    // `catalogs`, from `from` (seconds since 1970; the fraction dropped) and
    // after `cursor`. Throws Err.
    Page filmChanges(ChangeKind kind, const std::vector<std::string>& catalogs, std::optional<double> from,
                     const std::optional<std::string>& cursor) const;
    // The catalogues of defaultCatalogs as a list.
    static std::vector<std::string> defaultCatalogList();

    // A changes reply as a page; rows that make no arrival are dropped without
    // a word. Throws Err (decode).
    static Page decodeChanges(std::string_view body);
    // "movie/603" gives 603; "tv/5", "movie/", "movie/12a" and none give none.
    static std::optional<std::int64_t> tmdbMovieID(const std::optional<std::string>& text);

    // ---- Keys, with no client ----
    // Whether the keyring holds a key (`timeout` at most); the environment does not count.
    static bool isConfigured(const std::shared_ptr<Keychain>& keychain, double timeout = keychainLimit);
    // Saves `text` unchanged as the keyring's key: the item's secret is
    // updated, or the item added when there is none. True on success.
    static bool storeKeyInKeychain(Keychain& keychain, const std::string& text);
    // The keyring's key, trimmed, within `timeout` seconds: the lookup runs on
    // a worker of its own and an answer after the wait is dropped. A missing
    // item, a locked keyring, a failure and a secret that is not UTF-8 text
    // all give none.
    static std::optional<std::string> keyFromKeychain(const std::shared_ptr<Keychain>& keychain, double timeout);

private:
    std::string get(std::string_view route, const Query& query) const;

    std::string apiKey_;
    std::shared_ptr<Transport> transport_;
    std::string root_;  // "<origin>/v4/"
    double requestWait_;
    std::function<double()> now_;
};

}  // namespace orlen
