#pragma once
// The organisation requests of the account kit: the authorised request to a
// path of the account service and the reading of its answer, which every
// organisation operation goes through; fetching a settings layer with the
// cache of the last one, opting out of the organisation's settings,
// publishing a layer, and the user's teams with their applications and the
// requests to their administrators.
//
// Every operation that talks to the service blocks on the exchange (20 s at
// most) and answers a TeamError on failure; later() runs any of them on one
// of the client's own workers, several at once. Nothing is retried and
// nothing is logged. The cache calls never report. A body text that is not
// UTF-8 cannot be written as JSON: the call throws the JSON writer's
// nlohmann::json::type_error and sends nothing.
//
// Paths: each variable part (an application name, an organisation id) is
// sent as exactly one path segment, with "/", "?", "#" and "%" encoded; an
// empty part, "." or ".." is refused with `network`, so no name can steer an
// authorised request to another route of the service.
//
// The cache: "marivone-team-<app>.json" in the folder the client is given
// (by default $XDG_DATA_HOME/<bundle id>), written whole by atomic replace
// with mode 0600, only for application names of [A-Za-z0-9._-]{1,100} that
// do not start with ".". An unreadable cache file is set aside.
//
// Any thread.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "MarivoneAccount/MarivoneTeamApps.hpp"
#include "MarivoneAccount/MarivoneTeamError.hpp"
#include "MarivoneAccount/MarivoneTeamLayer.hpp"

namespace orlen {
class Clock;
class HttpClient;
}  // namespace orlen

namespace marivone {
class MarivonePro;
}

namespace marivone::MarivoneTeam {

// One request to the account service, authorised.
struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    double timeout = 20;
};

template <class T>
using Result = std::expected<T, TeamError>;
using Optional = std::optional<std::string>;

class Client {
public:
    static constexpr double requestTimeout = 20;

    struct Parts {
        // The service's base address, the product name (the default
        // application) and the sync token (the default bearer).
        MarivonePro& kit;
        orlen::HttpClient& http;
        // Stamps every fetched delivery.
        std::shared_ptr<orlen::Clock> clock;
        // Where the cache files live.
        std::filesystem::path cacheFolder;
    };

    // $XDG_DATA_HOME (or ~/.local/share) / the bundle id, or /
    // "marivone-team" for an empty one.
    static std::filesystem::path defaultCacheFolder(std::string_view bundleIdentifier);

    explicit Client(Parts parts);
    // Waits for the exchanges still under way on the workers.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // One path segment for a variable part; none for "", "." and "..".
    static std::optional<std::string> segment(std::string_view part);

    // The authorised GET for `path` (relative to the service's address):
    // "Authorization: Bearer " + the bearer as given (even empty), else the
    // account's sync token; notSignedIn without either; network when the
    // address is not usable or the path holds a "." or ".." segment.
    Result<Request> request(std::string_view path, const Optional& bearer) const;
    // The answer's JSON object when the status is 2xx or in `allow`; else
    // unauthorized (401), notAnAdmin (403), server(status); network when no
    // HTTP answer came.
    Result<nlohmann::json> send(const Request& request, const std::set<int>& allow = {}) const;

    // Settings layers.
    Result<Delivery> fetchLayer(const Optional& app, const Optional& bearer);
    // The fetch without the cache write (the watcher writes what it applies).
    Result<Delivery> fetchDelivery(const Optional& app, const Optional& bearer) const;
    std::optional<std::filesystem::path> cacheURL(std::string_view app) const;
    void saveCache(const Delivery& delivery, std::string_view app) const;
    std::optional<Delivery> cachedLayer(const Optional& app) const;
    void clearCache(const Optional& app) const;
    Result<void> setOptOut(bool on, const Optional& app, const Optional& bearer) const;
    // Stores the layer, then publishes it: the published revision, 0 when the
    // answer names none. A failed store publishes nothing.
    Result<std::int64_t> publish(const std::string& blob, std::int64_t schemaVersion, const std::string& toOrg,
                                 const Optional& app, const Optional& bearer) const;

    // Teams.
    Result<TeamApps> teamApps(const Optional& app, const Optional& bearer) const;
    Result<TeamRequest> sendRequest(RequestKind kind, const std::string& body, const Optional& orgID,
                                    const Optional& aboutApp, const Optional& app, const Optional& bearer) const;
    Result<std::vector<TeamRequest>> myRequests(const Optional& app, const Optional& bearer) const;

    // Runs `work` on a worker and hands what it answers to `done` there:
    //     client.later([&c = client] { return c.teamApps({}, {}); }, done);
    template <class Work, class Done>
    void later(Work work, Done done) {
        boost::asio::post(workers_, [work = std::move(work), done = std::move(done)]() mutable { done(work()); });
    }

    // The application name meant: `app`, else the product.
    std::string appName(const Optional& app) const;

private:
    // An authorised request for the fixed parts and encoded variable parts
    // ("api/settings/" + app + "/org-optout" and the like).
    Result<Request> requestFor(std::initializer_list<std::string_view> pieces, const Optional& bearer) const;

    Parts parts_;
    boost::asio::thread_pool workers_{4};
};

}  // namespace marivone::MarivoneTeam
