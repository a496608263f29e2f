#pragma once
// A small blocking client of the MusicBrainz web service (JSON, version 2):
// recordings by search text or by identifier; and the Cover Art Archive's
// front-cover addresses of a release or release group.
//
// One client spaces its own requests 2.0 s apart, and all clients given one
// pacer together at least its floor apart (the service's limit is one request
// a second from a program, so the program hands one 1.0 s pacer to every
// client). A request is tried up to 4 times, 2, 4 and 8 s apart, after a
// 429, a 503, a time-out or a transport error. One client is used by one
// thread at a time.
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Json.hpp"
#include "MediaMetadata/Recording.hpp"
#include "MediaMetadata/RequestPacer.hpp"
#include "Platform/ServiceBase.hpp"
#include "Platform/Clock.hpp"
#include "Platform/StopFlag.hpp"

namespace orlen {

class Defaults;
class HttpClient;

class MusicBrainz {
public:
    static constexpr const char* defaultBase = "https://musicbrainz.org";
    static constexpr double minInterval = 2.0;

    class Err : public std::exception {
    public:
        enum class Kind { network, decode, notFound };
        static Err network(std::string text) { return Err(Kind::network, std::move(text)); }
        static Err decode(std::string text) { return Err(Kind::decode, std::move(text)); }
        static Err notFound(std::string text) { return Err(Kind::notFound, std::move(text)); }
        Kind kind() const { return kind_; }
        const std::string& text() const { return text_; }
        const std::string& description() const { return description_; }
        const char* what() const noexcept override { return description_.c_str(); }
        bool operator==(const Err& o) const { return kind_ == o.kind_ && text_ == o.text_; }

    private:
        Err(Kind kind, std::string text);
        Kind kind_;
        std::string text_;
        std::string description_;
    };

    // What tests and callers may replace; everything absent takes the default.
    struct Options {
        std::optional<ServiceBase> base;          // the public service (defaultBase)
        std::shared_ptr<HttpClient> session;      // a client's own
        std::function<double()> now;              // the clock's monotonic seconds
        std::function<void(double)> sleep;        // sleeps the calling thread
        double requestWait = 25.0;                // one attempt's limit
    };

    // User-Agent: appName "/" version " ( " contact " )". Every request
    // passes `pacer`, shared with the program's other clients, on `clock`.
    MusicBrainz(std::string appName, std::string version, std::string contact, RequestPacer& pacer,
                std::shared_ptr<const Clock> clock, Options options);
    MusicBrainz(std::string appName, std::string version, std::string contact, RequestPacer& pacer,
                std::shared_ptr<const Clock> clock)
        : MusicBrainz(std::move(appName), std::move(version), std::move(contact), pacer, std::move(clock), Options{}) {}
    ~MusicBrainz();
    MusicBrainz(const MusicBrainz&) = delete;
    MusicBrainz& operator=(const MusicBrainz&) = delete;

    const std::string& userAgent() const { return userAgent_; }

    // Once `stop` is raised a request under way ends, no other is made and
    // every call throws a network Err at once; the client's own waits (the
    // spacing, the pacer, the retries) end with it, a `sleep` of the options
    // is kept as it is. Set before the first request.
    void setStop(std::shared_ptr<const StopFlag> stop) { stop_ = std::move(stop); }

    // A ready query in the service's syntax; an empty result list throws
    // notFound with the query as passed.
    std::vector<Recording> rawSearch(const std::string& query, int limit);
    // recording:"<title>" [AND artist:"<artist>"], phrases escaped.
    std::vector<Recording> searchRecording(const std::string& title, const std::optional<std::string>& artist,
                                           int limit);
    // The first result only, when its score reaches `minScore` and (with an
    // artist) one artist text contains the other, case ignored.
    std::optional<Recording> bestMatch(const std::string& title, const std::optional<std::string>& artist,
                                       int minScore);
    // A recording by its identifier (a UUID; sent in lower case).
    Recording recording(const std::string& mbid);

    // One recording object of a reply with its score; none without a text
    // "title" and "id".
    static std::optional<Recording> recording(const json::Value& object, std::int64_t score);
    // File-name text (without extension) to search text.
    static std::string queryFromFilename(std::string_view name);
    // At least 3 characters, 2 of them letters, once trimmed.
    static bool queryHasSignal(std::string_view query);
    // `text` as a quoted phrase of the query syntax: `\` and `"` escaped.
    static std::string phrase(std::string_view text);
    static bool isUUID(std::string_view text);

    // "orlen.metadata.contact", or the project's page when it is unset or empty.
    static std::string configuredContact(const Defaults& settings);
    // The project's page, set at build time.
    static std::string projectPage();

private:
    std::string get(const std::string& url);
    void throttle();
    // Waits through the options' sleep, else until the stop flag (or the time) says.
    void rest(double seconds);
    bool stopped() const { return stop_ && stop_->raised(); }

    std::string userAgent_;
    ServiceBase base_;
    std::shared_ptr<HttpClient> session_;
    std::function<double()> now_;
    std::function<void(double)> sleep_;
    bool sleepGiven_;
    std::shared_ptr<const StopFlag> stop_;
    RequestPacer& pacer_;
    double requestWait_;
    double lastCall_ = -std::numeric_limits<double>::infinity();
};

struct CoverArtArchive {
    static constexpr const char* defaultBase = "https://coverartarchive.org";

    // The release's "front-500" address, then the release group's; an
    // identifier that is absent, empty or not a UUID forms none.
    static std::vector<std::string> frontURLs(const std::optional<std::string>& releaseMBID,
                                              const std::optional<std::string>& releaseGroupMBID,
                                              const ServiceBase& base);
};

}  // namespace orlen
