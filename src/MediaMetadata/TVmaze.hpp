#pragma once
// The blocking client of the public TVmaze API, the source of air dates and
// air times: a show by its TVmaze or IMDb id (with every episode when asked),
// a search by name, the confident match among search hits, the normal form in
// which the application compares show names, and the credits TVmaze data must
// carry wherever it is shown.
//
// Requests carry no key. Every request of the program starts at least 0.525 s
// after the one before it: the program makes one pacer and hands it to
// every client (tests make their own). A request is tried at most 3 times,
// after 2 s, then 4 s (10 s after a 429), each plus up to a second at random;
// each attempt waits 25 s at most. A 404 is "none" and ends the call at once,
// as does any other 4xx as an error.
//
// Clients are cheap and hold no cache; any number of threads may call one at
// once.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MediaMetadata/ProviderError.hpp"
#include "MediaMetadata/RequestPacer.hpp"
#include "MediaMetadata/ServiceAnswer.hpp"
#include "Platform/ServiceBase.hpp"
#include "MediaMetadata/TVmazeShow.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Clock.hpp"

namespace orlen {

class Defaults;
class HttpClient;

class TVmaze {
public:
    using Show = TVmazeShow;
    using Airing = TVmazeAiring;
    using Query = std::vector<std::pair<std::string, std::string>>;

    static constexpr const char* baseVariable = "ORLEN_TVMAZE_BASE";
    static constexpr const char* defaultBase = "https://api.tvmaze.com";
    static constexpr const char* defaultSite = "https://www.tvmaze.com";
    static constexpr const char* defaultLicenseSite = "https://creativecommons.org";
    // Half a second and a twentieth: twenty starts span 10.5 s, so delays in
    // delivery never bring 21 calls into TVmaze's window of 10 s.
    static constexpr double pacingFloor = 0.525;
    static constexpr int maxAttempts = 3;
    static constexpr double requestLimit = 25.0;

    // Shown wherever TVmaze data is shown.
    static constexpr const char* attribution = "Schedule data from TVmaze (CC BY-SA 4.0)";
    static constexpr const char* modificationNote = "Air times shown in your time zone; dates as published.";
    struct Credits {
        std::string siteURL;     // TVmaze's home page
        std::string licenseURL;  // the CC BY-SA 4.0 page
        // The settings, else the public sites.
        static Credits configured(const Defaults& settings);
    };

    // "network: ...", "TVmaze returned HTTP 503", "could not read TVmaze's answer: ...".
    struct Failures {
        enum class Kind { network, http, decode };
        static std::string describe(Kind kind, const std::string& text, int status);
    };
    using Err = ProviderError<Failures>;

    // What one attempt brought back.
    using Answer = ServiceAnswer;
    // Sends one GET. May be called from several threads at once.
    class Transport {
    public:
        virtual ~Transport() = default;
        virtual Answer get(const std::string& url, double limit) = 0;
    };
    // The transport over `session` (one of its own when null).
    static std::shared_ptr<Transport> over(std::shared_ptr<HttpClient> session = nullptr);

    // The environment's ORLEN_TVMAZE_BASE, else the setting, else the public
    // API; a value that does not read is logged and passed over.
    static ServiceBase configuredBase(const Defaults& settings, const EnvMap& environment);

    // How a client waits: the pause between attempts (the pacing always
    // sleeps for real) and one attempt's limit.
    struct Timing {
        std::function<void(double)> pause;  // none: sleep
        double requestWait = requestLimit;
    };

    // A client of `base` sending through `transport`, every attempt passing
    // `pacer` (the program's one).
    // The pacing runs on `clock`'s monotonic time.
    TVmaze(std::shared_ptr<Transport> transport, RequestPacer& pacer, const ServiceBase& base,
           std::shared_ptr<Clock> clock);
    TVmaze(std::shared_ptr<Transport> transport, RequestPacer& pacer, const ServiceBase& base,
           std::shared_ptr<Clock> clock, Timing timing);
    TVmaze(const TVmaze&) = delete;
    TVmaze& operator=(const TVmaze&) = delete;

    // One logical request of `path` below the base with `query` in its order:
    // the body of a 200, none for a 404. Throws Err.
    std::optional<std::string> get(std::string_view path, const Query& query);

    // "search/shows": the first `limit` shows in reply order (none for a 404).
    std::vector<Show> search(const std::string& name, int limit);
    // "shows/<id>" with the next and previous episodes, and every episode
    // when `withEpisodes`.
    std::optional<Show> show(std::int64_t id, bool withEpisodes);
    // "lookup/shows" by IMDb id, then the show by the id found: two requests.
    std::optional<Show> lookup(const std::string& imdb, bool withEpisodes);
    // "singlesearch/shows": TVmaze's own single guess for a name.
    std::optional<Show> singleGuess(const std::string& name);

    // A search reply (an array of {"show": ...}) and a show reply. Throw
    // Err::decode; nothing partial is returned.
    static std::vector<Show> decodeSearch(std::string_view body);
    static Show decodeShow(std::string_view body);

    // Lower case (full Unicode), every character neither a word character
    // nor white space removed, runs of white space to one blank, spaces and
    // tabs trimmed from both ends.
    static std::string normalize(std::string_view name);
    // The one show whose normalized name equals that of `name` (and, with a
    // year, whose premiere year is exactly `year`); none for none or several.
    static std::optional<Show> confidentMatch(const std::string& name, const std::optional<std::string>& year,
                                              const std::vector<Show>& shows);

private:
    std::shared_ptr<Transport> transport_;
    RequestPacer& pacer_;
    std::shared_ptr<Clock> clock_;
    std::string root_;  // the base with its final "/"
    std::function<void(double)> pause_;
    double requestWait_;
};

}  // namespace orlen
