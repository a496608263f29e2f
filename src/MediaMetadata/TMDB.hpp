#pragma once
// The client of version 3 of the TMDB web API: where its key comes from, how
// the settings store, remove, show and test that key, and `get`, the one
// request on which the film and television calls stand.
//
// Every call blocks; callers run it on their own background threads. Clients
// are short-lived (one per job); what outlives them (the key source with its
// keyring answer, the cooldown table) is made once by the program and handed
// to each.
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "MediaMetadata/Film.hpp"
#include "MediaMetadata/ProviderCooldown.hpp"
#include "MediaMetadata/ProviderError.hpp"
#include "MediaMetadata/ProviderKeyState.hpp"
#include "Platform/ServiceBase.hpp"
#include "MediaMetadata/TMDBTelevisionTypes.hpp"
#include "Platform/Clock.hpp"
#include "Platform/StopFlag.hpp"

namespace orlen {

class Defaults;
class HttpClient;

class TMDB {
public:
    using Query = std::vector<std::pair<std::string, std::string>>;

    static constexpr const char* defaultApiBase = "https://api.themoviedb.org";
    static constexpr const char* defaultImageBase = "https://image.tmdb.org";
    static constexpr const char* keychainService = "com.marivone.orlen";
    static constexpr const char* keychainAccount = "tmdb-api-key";
    static constexpr const char* keyVariable = "TMDB_API_KEY";

    // The API and image servers (scheme, host, optional port).
    struct Endpoints {
        ServiceBase api;
        ServiceBase image;
        // The settings, else the public servers.
        static Endpoints configured(const Defaults& settings);
        // "<api origin>/3/".
        std::string apiRoot() const { return api.origin() + "/3/"; }
    };

    enum class KeySource { environment, keychain, file };
    static std::string_view rawValue(KeySource source);
    static std::optional<KeySource> keySource(std::string_view raw);
    static std::string humanDescription(KeySource source);
    static bool isRemovableByApp(KeySource source) { return source == KeySource::keychain; }

    enum class KeyCheck { works, rejected, unreachable };

    // "network: ...", "TMDB returned HTTP 503", "could not read TMDB's answer: ...",
    // and the missing key's sentence.
    struct Failures {
        enum class Kind { network, http, decode, noKey };
        static std::string describe(Kind kind, const std::string& text, int status);
    };
    using Err = ProviderError<Failures>;

    static constexpr const char* attribution =
        "This product uses the TMDB API but is not endorsed or certified by TMDB.";

    // A client with `apiKey` (throws the noKey Err when it is empty) on
    // `endpoints`, holding off through `cooldown` (shared with the program's
    // other clients) on `clock`. Without a session the client makes its own.
    TMDB(std::string apiKey, Endpoints endpoints, ProviderCooldown& cooldown, std::shared_ptr<Clock> clock,
         std::shared_ptr<HttpClient> session = nullptr);
    ~TMDB();
    TMDB(const TMDB&) = delete;
    TMDB& operator=(const TMDB&) = delete;

    // One logical request: the body of a 200 answer. `path` is relative to
    // the API root ("search/movie"); `query` follows "api_key" in its order.
    // Throws Err.
    std::string get(std::string_view path, const Query& query);

    // The state the last finished `get` recorded; none before one finished.
    std::optional<ProviderKeyState> lastState() const;

    // Set before the client is shared between threads.
    void setPause(std::function<void(double)> pause) {
        pause_ = std::move(pause);
        pauseGiven_ = true;
    }
    // Once `stop` is raised a request under way ends, no other is made and
    // `get` throws a network Err at once; the client's own pauses between
    // attempts end with it (a pause given by setPause is kept as it is).
    void setStop(std::shared_ptr<const StopFlag> stop);
    void setNow(std::function<double()> now) { now_ = std::move(now); }
    void setRequestWait(double seconds) { requestWait_ = seconds; }
    double requestWait() const { return requestWait_; }
    const Endpoints& endpoints() const { return endpoints_; }

    // ---- Films ----
    // "search/movie" with "query", "include_adult"="false" and "year" when
    // given: the first `limit` rows in the reply's order (0 still asks).
    std::vector<Film> search(const std::string& title, const std::optional<std::string>& year, std::size_t limit);
    // The one film the title (and year) names with confidence, or none.
    std::optional<Film> bestMatch(const std::string& title, const std::optional<std::string>& year,
                                  std::int64_t minVotes);
    // Repeated identical searches of this client are answered from memory
    // from now on (failures are never kept). A client with its memo on is
    // used by one thread at a time.
    void memoizeSearches();
    // A film's poster on this client's image server.
    std::optional<std::string> posterURL(const Film& film, std::string_view width) const {
        return film.posterURL(width, endpoints_.image);
    }

    struct ParsedName {
        std::string title;
        std::optional<std::string> year;
        bool operator==(const ParsedName&) const = default;
    };
    // A title and a four-digit year from a video file name; never fails.
    static ParsedName parseFilename(std::string_view name);
    // The clean-up of a title: release tags and what follows them, bracketed
    // parts and doubled white space go.
    static std::string tidy(std::string_view text);
    // The comparison form of a title: case and diacritics folded, punctuation
    // dropped, white space single and trimmed.
    static std::string comparisonForm(std::string_view title);

    // ---- Television ----
    using Series = TMDBSeries;
    using Episode = TMDBEpisode;
    // "search/tv": the first `limit` shows of the reply's first page.
    std::vector<Series> searchTV(const std::string& title, std::size_t limit);
    // "tv/<id>", with status, season count and the next and last episodes.
    Series tv(std::int64_t id);
    // "tv/<id>/season/<n>"; a 404 reaches the caller as Err::http(404).
    std::vector<Episode> season(std::int64_t tvID, std::int64_t number);
    // The region's flatrate then free provider ids, duplicates kept; the
    // region is matched case-sensitively.
    std::vector<std::int64_t> streamingProviderIDs(std::int64_t tvID, const std::string& region);
    // "imdb_id" unchanged; none when missing, null or empty.
    std::optional<std::string> imdbID(std::int64_t tvID);
    std::optional<std::string> posterURL(const Series& series, std::string_view width) const {
        return series.posterURL(width, endpoints_.image);
    }

    // ---- Keys, with no client ----
    struct InstalledKey {
        KeySource source;
        std::string masked;
    };
    // The masked form of a key: eight U+2022 bullets and the key's last four
    // characters (the bullets alone for a shorter key).
    static std::string masked(std::string_view key);
    // One request to "configuration": 404 is `invalid`, silence past the
    // time-out plus 2 s is `offline`. Never retries or touches cooldowns.
    static ProviderKeyState keyState(const std::string& key, HttpClient& session, double timeout,
                                     const Endpoints& endpoints);
    static KeyCheck validate(const std::string& key, double timeout, const Endpoints& endpoints);
    static KeyCheck checkOf(ProviderKeyState state);
    // "$XDG_DATA_HOME/Orlen/tmdb-key.txt", trimmed.
    static std::optional<std::string> keyFromDisk();
    // Valid UTF-8 without white space at either end; none when empty or not text.
    static std::optional<std::string> trimmedKey(std::string_view raw);

private:
    struct Attempt {
        std::string body;
        std::optional<std::string> error;
        int status = 0;
        std::optional<std::string> retryAfter;
    };
    Attempt fetchOnce(const std::string& url);
    bool stopped() const { return stop_ && stop_->raised(); }
    void record(ProviderKeyState state);

    std::string apiKey_;
    std::shared_ptr<HttpClient> session_;
    Endpoints endpoints_;
    std::function<void(double)> pause_;
    bool pauseGiven_ = false;
    std::shared_ptr<const StopFlag> stop_;
    std::function<double()> now_;
    double requestWait_ = 25.0;
    ProviderCooldown& cooldown_;
    mutable std::mutex stateLock_;
    std::optional<ProviderKeyState> lastState_;
    std::optional<std::unordered_map<std::string, std::vector<Film>>> searchMemo_;
};

}  // namespace orlen
