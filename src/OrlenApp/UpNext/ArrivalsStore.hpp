#pragma once
// The films arriving on, or just added to, the user's streaming services, as
// Streaming Availability reports them. The composition root makes one store
// and hands it to the views that show or queue arrivals.
//
// The store decides when the service may be asked: at most once a day,
// later after a failure, never beyond this computer's share of the month's
// free requests (counted per UTC month, reserved and saved before the first
// request, the unused part given back when the fetch ends, so a run cut
// short leaves its reservation counted). The list survives restarts in
// "film-arrivals.json" (dates as seconds since 2001-01-01 UTC); the pasted
// key goes to the keyring; a one-shot "streaming-availability.import" beside
// it hands a key over once. Every failure becomes one short text for the
// user (`problem`). In the fixtures mode of verification runs the store
// shows three fixed films and asks, reads and writes nothing but the
// keyring of a pasted key.
//
// Main thread only. The key import and key check at start-up, the fetch and
// the key save run on the store's own workers; their answers come back on
// the main loop while the store lives. The destructor waits for a job still
// running.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelModel/Channel.hpp"
#include "MediaMetadata/StreamingAvailability.hpp"
#include "MediaMetadata/StreamingAvailabilityPolicy.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Published.hpp"
#include "Platform/SerialQueue.hpp"

namespace orlen {

class Keychain;

class ArrivalsStore final : public Observable {
public:
    using Arrival = StreamingAvailability::Arrival;
    using Policy = StreamingAvailabilityPolicy;

    static constexpr const char* fileName = "film-arrivals.json";
    static constexpr const char* importName = "streaming-availability.import";
    // The most requests one refresh may use (two kinds of three pages).
    static constexpr int requestsPerRefresh = 6;
    // How far back "new" arrivals are asked for, and `upcoming` reaches.
    static constexpr double recentWindow = 259'200;
    // 2001-01-01 00:00:00 UTC in seconds since 1970: the file's epoch.
    static constexpr double fileEpoch = 978'307'200;
    // The latest arrival instant the file keeps (9999-12-31 23:59:59 UTC).
    static constexpr std::int64_t latestTimestamp = 253'402'300'799;

    static constexpr const char* budgetProblem =
        "This computer has used its share of this month's free Streaming Availability requests; arrivals refresh "
        "again next month.";
    static constexpr const char* unsavedCountProblem =
        "Orlen could not record its request count, so it did not ask for arrivals.";
    static constexpr const char* partialProblem =
        "Showing part of the arrivals list; some films may be missing until a later check.";
    static constexpr const char* keyringProblem = "The keyring did not keep the key. Try Save again.";

    struct Services {
        // The application-support folder.
        std::filesystem::path support;
        // The fixtures mode of verification runs (ORLEN_VERIFY_UPNEXT=1).
        bool fixtures = false;
        // The client's transport, its server, the environment's key and the
        // keyring (setup.keychain, also where a pasted key goes).
        std::shared_ptr<StreamingAvailability::Transport> transport;
        StreamingAvailability::Setup setup;
        // Where the store's log lines go (Log::line when empty).
        std::function<void(std::string_view)> log;
    };

    // `clock` dates the checks and the fixtures' arrivals.
    ArrivalsStore(std::shared_ptr<Clock> clock, Services services);
    ~ArrivalsStore() override;
    ArrivalsStore(const ArrivalsStore&) = delete;
    ArrivalsStore& operator=(const ArrivalsStore&) = delete;

    // By arrival time, title and service id; subscription and free only.
    Published<std::vector<Arrival>> arrivals{this};
    // Start of the last fetch that succeeded.
    Published<std::optional<double>> fetchedAt{this};
    Published<std::optional<std::string>> problem{this};
    // A key is in the keyring and the service has not reported it missing.
    Published<bool> keyInstalled{this, false};
    Published<bool> keyRejected{this, false};
    Published<bool> fetching{this, false};

    // Fetches when the rules allow it: never in fixtures mode; once behind a
    // running fetch when forced; unless forced, not before `retryAfter` nor
    // within a day of the last success; never beyond the month's share.
    void refreshIfStale(bool force);
    // Stores a pasted key (trimmed; blank text does nothing) and fetches at once.
    void saveKey(const std::string& text);

    // The arrivals from the start of today (host zone) less three days on.
    std::vector<Arrival> upcoming() const;
    // The first of `upcoming` for the TMDB movie id.
    std::optional<Arrival> arrival(std::int64_t forFilm) const;
    // "today", "tomorrow", "yesterday", the weekday within six days ahead,
    // else "EEE, MMM d"; days are counted as the streaming services count
    // them (arrivalDay), names in `locale` (an ICU locale id).
    static std::string when(double date, double now, std::string_view locale);
    // The arrival's service is a channel the user shows.
    static bool onYourChannels(const Arrival& arrival, const std::vector<Channel>& visible);
    // The three fixture films (t1, t2, t5) around `now`, read through the
    // client's own decoder.
    static std::vector<Arrival> fixtureArrivals(double now);
    // The fixture reply itself, in the service's "changes" form.
    static std::string fixtureReply(std::int64_t now);

    // What the file keeps.
    struct Cache {
        std::vector<Arrival> arrivals;
        std::optional<double> fetchedAt;
        std::optional<double> retryAfter;
        bool keyRejected = false;
        std::int64_t requestsUsed = 0;
        std::optional<std::string> requestsMonth;
        bool operator==(const Cache&) const = default;
    };
    static std::string encode(const Cache& cache);
    // None for text that is not of the file's form; arrivals whose instant
    // lies outside 0 ... latestTimestamp are dropped.
    static std::optional<Cache> decode(std::string_view text);

    // The one-shot key file: read (a regular file of this user that neither
    // group nor others may read, never through a link) and stored in the
    // keyring; deleted once stored or refused, set aside when the keyring
    // did not keep the key. Answers the problem text for the user, if any.
    static std::optional<std::string> importKeyFile(const std::filesystem::path& file, Keychain& keychain,
                                                    const std::function<void(std::string_view)>& log);

    // The request count and its month, and the retry instant (for the pane's
    // diagnostics and the tests).
    std::int64_t requestsUsed() const { return requestsUsed_; }
    const std::optional<std::string>& requestsMonth() const { return requestsMonth_; }
    std::optional<double> retryAfter() const { return retryAfter_; }
    // Raised by each key the keyring kept.
    std::int64_t keyGeneration() const { return keyGeneration_; }
    bool fixtures() const { return services_.fixtures; }

private:
    void startNormal();
    void startFetch(double now, int reserve, std::int64_t generation, std::optional<std::string> key);
    void finish(Policy::FetchResult result, int reserved, std::int64_t generation, double at);
    bool persist();
    void log(std::string_view line) const;
    std::filesystem::path file() const { return services_.support / fileName; }
    // Runs `work` on a later turn of the main loop while the store lives.
    void later(std::function<void(ArrivalsStore&)> work);

    std::shared_ptr<Clock> clock_;
    Services services_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<double> retryAfter_;
    std::int64_t requestsUsed_ = 0;
    std::optional<std::string> requestsMonth_;
    std::int64_t keyGeneration_ = 0;
    bool pendingForcedRefresh_ = false;
    // The key saved last, until the next fetch starts with it.
    std::optional<std::string> savedKey_;
    // The file did not read and is still to be set aside before a write.
    bool refusedFile_ = false;
    // Declared last: destroyed first, so a job still running finds the rest.
    SerialQueue keyWorker_{"arrivals-key"};
    SerialQueue fetchWorker_{"arrivals-fetch"};
};

}  // namespace orlen
