#pragma once
// A small TMDB of the tests' own on a loopback fake: films and shows with
// years, votes, posters and seasons of named episodes, read from JSON
//
//   {"films": [{"id": 1, "title": "Heat", "year": "1995", "votes": 900, "poster": "/heat.jpg"}],
//    "shows": [{"id": 10, "name": "Dark", "firstAir": "2017-12-01", "votes": 800,
//               "seasons": {"1": [{"number": 1, "name": "Secrets"}]}}]}
//
// "search/movie" and "search/tv" answer, in the file's order, the entries
// whose folded title holds the folded query as whole words (and, for films,
// the asked year); "tv/<id>/season/<n>" answers a listed season and 404
// otherwise. Users link orlen_i18n.
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Core/Json.hpp"
#include "I18n/Folding.hpp"
#include "support/FakeService.hpp"

namespace orlen::test {

class FakeCatalogue {
public:
    explicit FakeCatalogue(const json::Value& catalogue = json::Value::object()) {
        fake.route("/3/search/movie", [this](const FakeRequest& r, std::size_t) { return searchFilms(r); });
        fake.route("/3/search/tv", [this](const FakeRequest& r, std::size_t) { return searchShows(r); });
        load(catalogue);
    }

    // Adds the films and shows of a catalogue (and routes their seasons).
    void load(const json::Value& catalogue) {
        std::lock_guard guard(lock_);
        if (auto it = catalogue.find("films"); it != catalogue.end())
            for (const auto& f : *it) films_.push_back(f);
        if (auto it = catalogue.find("shows"); it != catalogue.end())
            for (const auto& s : *it) {
                shows_.push_back(s);
                if (auto seasons = s.find("seasons"); seasons != s.end())
                    for (auto season = seasons->begin(); season != seasons->end(); ++season)
                        routeSeason(s.at("id").get<std::int64_t>(), std::stoi(season.key()), season.value());
            }
    }

    // The queries of one route ("/3/search/tv"...) in order.
    std::vector<std::string> asked(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& r : fake.requests())
            if (r.path == path) out.push_back(r.param("query").value_or(""));
        return out;
    }
    std::size_t count(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            if (r.path.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    // Lower-case words of letters and digits, diacritics dropped, one space apart.
    static std::string folded(const std::string& text) {
        std::string out;
        for (const auto& w : unicode::foldedWords(text)) out += (out.empty() ? "" : " ") + w;
        return out;
    }

    FakeService fake;
    // Seconds every catalogue answer waits before it is sent.
    std::atomic<double> delay{0};
    // Searches for these queries answer text that is no JSON.
    void breakQuery(const std::string& query) {
        std::lock_guard guard(lock_);
        broken_.insert(query);
    }

private:
    static bool holds(const std::string& title, const std::string& query) {
        std::string t = " " + folded(title) + " ", q = folded(query);
        return !q.empty() && t.find(" " + q + " ") != std::string::npos;
    }

    FakeReply searchFilms(const FakeRequest& r) {
        std::lock_guard guard(lock_);
        const std::string query = r.param("query").value_or("");
        if (broken_.contains(query)) return FakeReply::json("not json");
        const auto year = r.param("year");
        json::Value results = json::Value::array();
        for (const auto& f : films_) {
            if (!holds(f.at("title").get<std::string>(), query)) continue;
            const auto& y = f.value("year", json::Value());
            if (year && !(y.is_string() && y.get<std::string>() == *year)) continue;
            json::Value row{{"id", f.at("id")}, {"title", f.at("title")}, {"overview", ""},
                            {"vote_count", f.value("votes", 0)}, {"popularity", 1.0}};
            row["release_date"] = y.is_string() ? json::Value(y.get<std::string>() + "-05-01") : json::Value("");
            row["poster_path"] = f.value("poster", json::Value());
            results.push_back(row);
        }
        return delayed(FakeReply::json(json::Value{{"page", 1}, {"results", results}}.dump()));
    }

    FakeReply delayed(FakeReply reply) const {
        reply.delay = delay.load();
        return reply;
    }

    FakeReply searchShows(const FakeRequest& r) {
        std::lock_guard guard(lock_);
        const std::string query = r.param("query").value_or("");
        if (broken_.contains(query)) return FakeReply::json("not json");
        json::Value results = json::Value::array();
        for (const auto& s : shows_) {
            if (!holds(s.at("name").get<std::string>(), query)) continue;
            json::Value row{{"id", s.at("id")}, {"name", s.at("name")}, {"vote_count", s.value("votes", 0)},
                            {"popularity", 1.0}};
            row["first_air_date"] = s.value("firstAir", json::Value(""));
            row["poster_path"] = s.value("poster", json::Value());
            results.push_back(row);
        }
        return delayed(FakeReply::json(json::Value{{"page", 1}, {"results", results}}.dump()));
    }

    void routeSeason(std::int64_t id, int number, const json::Value& episodes) {
        json::Value list = json::Value::array();
        for (const auto& e : episodes)
            list.push_back({{"season_number", number}, {"episode_number", e.at("number")}, {"name", e.value("name", "")}});
        std::string body = json::Value{{"season_number", number}, {"episodes", list}}.dump();
        fake.route("/3/tv/" + std::to_string(id) + "/season/" + std::to_string(number),
                   [this, body](const FakeRequest&, std::size_t) { return delayed(FakeReply::json(body)); });
    }

    mutable std::mutex lock_;
    std::vector<json::Value> films_;
    std::vector<json::Value> shows_;
    std::set<std::string> broken_;
};

}  // namespace orlen::test
