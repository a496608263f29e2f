#pragma once
// Loopback TMDB and TVmaze services of the tests' own, and the clients the
// store makes of them: TMDB with a key the test can take away, TVmaze on one
// session shared by every client (as the program's are), neither waiting
// between attempts. TVmaze answers 429 past 20 calls in 10 s, as the real
// service does.
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

#include "../MediaMetadata/Fixtures.hpp"
#include "MediaMetadata/TVmaze.hpp"
#include "UpNext/LiveCheck.hpp"
#include "UpNext/LocalDays.hpp"

namespace orlen::upnexttest {

class ScheduleFakes {
public:
    test::FakeService tmdb;
    test::FakeService tvmaze;
    ProviderCooldown cooldown;
    RequestPacer pacer{0};
    std::shared_ptr<TVmaze::Transport> session = TVmaze::over();
    std::atomic<bool> withKey{true};
    // TVmaze's calls in any 10 s before it answers 429.
    std::atomic<std::size_t> callsPerTenSeconds{20};

    LiveCheck::Clients clients() {
        LiveCheck::Clients c;
        c.tmdb = [this]() -> std::unique_ptr<TMDB> {
            if (!withKey) return nullptr;
            return test::tmdbOf(tmdb, cooldown);
        };
        c.tvmaze = [this] {
            return std::make_unique<TVmaze>(session, pacer, *ServiceBase::parse(tvmaze.origin()),
                                            Clock::system(), TVmaze::Timing{[](double) {}, 5});
        };
        return c;
    }

    // A TVmaze route under the service's pace.
    void tvmazeRoute(const std::string& path, test::FakeReply reply) {
        tvmaze.route(path, [this, reply](const test::FakeRequest&, std::size_t) {
            return paced() ? reply : test::FakeReply::withStatus(429);
        });
    }
    // A TVmaze show with its episodes (a JSON array text).
    void tvmazeShow(std::int64_t id, const std::string& name, const std::string& status,
                    const std::string& episodes, const std::string& imdb = "") {
        tvmazeRoute("/shows/" + std::to_string(id),
                    test::FakeReply::json(R"({"id":)" + std::to_string(id) + R"(,"name":")" + name +
                                          R"(","status":")" + status + R"(","network":{"name":"HBO"},"externals":{"imdb":)" +
                                          (imdb.empty() ? "null" : "\"" + imdb + "\"") + R"(},"_embedded":{"episodes":)" +
                                          episodes + "}}"));
    }
    // TVmaze's look-up of an IMDb id: a redirect to the show, or 404.
    void tvmazeLookup(std::optional<std::int64_t> id) {
        tvmaze.route("/lookup/shows", [this, id](const test::FakeRequest&, std::size_t) {
            if (!paced()) return test::FakeReply::withStatus(429);
            if (!id) return test::FakeReply::withStatus(404);
            return test::FakeReply::withStatus(301, {{"Location", tvmaze.origin() + "/shows/" + std::to_string(*id)}});
        });
    }
    // TMDB's series and its IMDb id.
    void tmdbShow(std::int64_t id, const std::string& name, const std::string& extra, const std::string& imdb) {
        tmdb.route("/3/tv/" + std::to_string(id),
                   test::FakeReply::json(R"({"id":)" + std::to_string(id) + R"(,"name":")" + name + "\"" + extra + "}"));
        tmdb.route("/3/tv/" + std::to_string(id) + "/external_ids",
                   test::FakeReply::json(R"({"imdb_id":)" + (imdb.empty() ? "null" : "\"" + imdb + "\"") + "}"));
    }
    // The paths of TMDB's requests, in arrival order.
    std::vector<std::string> tmdbPaths() const {
        std::vector<std::string> out;
        for (const auto& r : tmdb.requests()) out.push_back(r.path);
        return out;
    }

    // An episode of a TVmaze list airing `days` after `now` (no number: a special).
    static std::string episode(std::int64_t season, std::optional<std::int64_t> number, double now, int days) {
        return R"({"season":)" + std::to_string(season) +
               R"(,"number":)" + (number ? std::to_string(*number) : "null") + R"(,"name":"E","airdate":")" +
               LocalDays().isoDate(now + days * 86400.0) + "\"}";
    }

private:
    // At most 20 calls in any 10 s.
    bool paced() {
        std::lock_guard hold(lock_);
        const auto now = std::chrono::steady_clock::now();
        while (!calls_.empty() && now - calls_.front() >= std::chrono::seconds(10)) calls_.pop_front();
        if (calls_.size() >= callsPerTenSeconds) return false;
        calls_.push_back(now);
        return true;
    }

    std::mutex lock_;
    std::deque<std::chrono::steady_clock::time_point> calls_;
};

}  // namespace orlen::upnexttest
