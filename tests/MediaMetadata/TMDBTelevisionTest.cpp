/*
 * Checks how the TMDB client decodes television answers (searches, shows, seasons, provider ids,
 * the external id) and how Episode and Series go to JSON and back. In the fixture's tests a route
 * is set on the fake, the client is called, and `failure` turns a thrown error into a value.
 * Optional fields may be null or absent and then take a default or stay empty, whereas a required
 * field that is absent or of the wrong type makes the whole answer a decode error. The value tests
 * need no service; the one for air days changes the process's TZ and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "Fixtures.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "MediaMetadata/ReplyDecoding.hpp"
#include "Platform/Environment.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeService;

class TMDBTelevision : public ::testing::Test {
protected:
    // Catches TMDB::Err alone. Another exception passes through and fails the test, so a decoding
    // error that was not turned into a TMDB::Err would be noticed.
    std::optional<TMDB::Err> failure(const std::function<void()>& call) {
        try {
            call();
            return std::nullopt;
        } catch (const TMDB::Err& e) {
            return e;
        }
    }
    FakeService fake;
    ProviderCooldown table;
    // Declared last because it is built from the two members above, and so destroyed before them.
    std::unique_ptr<TMDB> client = test::tmdbOf(fake, table);
};

TEST_F(TMDBTelevision, SearchRowsInOrderWithTheirDefaults) {
    json::Value rows = json::Value::array();
    // Rows with nothing but an id and a name, the least a row needs; the lines below vary the
    // first three.
    for (int i = 0; i < 20; ++i) rows.push_back({{"id", i}, {"name", "Show " + std::to_string(i)}});
    rows[0]["first_air_date"] = "2019-03-01";
    rows[0]["popularity"] = 7.5;
    rows[0]["vote_count"] = 40;
    rows[0]["status"] = "Ended";  // never read from a search
    // Fewer than four characters give no year, the same as an empty date.
    rows[1]["first_air_date"] = "201";
    rows[1]["popularity"] = nullptr;
    rows[2]["first_air_date"] = "";
    fake.route("/3/search/tv", FakeReply::json(json::Value{{"results", rows}}.dump()));

    auto shows = client->searchTV("", 5);
    ASSERT_EQ(shows.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(shows[i].tmdbID, i);
    EXPECT_EQ(shows[0].firstAirYear, "2019");
    EXPECT_EQ(shows[0].popularity, 7.5);
    EXPECT_EQ(shows[0].voteCount, 40);
    EXPECT_EQ(shows[0].status, std::nullopt);
    EXPECT_EQ(shows[1].firstAirYear, std::nullopt);
    EXPECT_EQ(shows[1].popularity, 0);
    EXPECT_EQ(shows[2].firstAirYear, std::nullopt);
    EXPECT_EQ(fake.requests().back().param("query"), "");
    // A limit of 0 still sends the request, as the count of 2 below shows; the limit only cuts the
    // answer.
    EXPECT_TRUE(client->searchTV("x", 0).empty());
    EXPECT_EQ(fake.count(), 2u);

    // Row 7 lies beyond the limit of 5 and still fails the call: rows are decoded before the list
    // is cut. The error names the path to the bad field.
    rows[7].erase("name");
    fake.route("/3/search/tv", FakeReply::json(json::Value{{"results", rows}}.dump()));
    auto error = failure([&] { client->searchTV("x", 5); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TMDB::Err::Kind::decode);
    EXPECT_NE(error->text().find("results[7].name"), std::string::npos) << error->text();
}

TEST_F(TMDBTelevision, AShowWithItsNextAndLastEpisodes) {
    fake.route("/3/tv/1399", FakeReply::json(R"({"id":1399,"name":"Thrones","status":"Ended","number_of_seasons":8,
        "first_air_date":"2011-04-17","next_episode_to_air":null,
        "last_episode_to_air":{"season_number":8,"episode_number":6,"name":null,"air_date":"2019-05-19"}})"));
    auto show = client->tv(1399);
    EXPECT_EQ(show.status, "Ended");
    EXPECT_EQ(show.numberOfSeasons, 8);
    EXPECT_EQ(show.next, std::nullopt);
    // A null episode name reads as an empty string, while an absent picture path stays nullopt.
    EXPECT_EQ(show.last, (TMDB::Episode{8, 6, "", "2019-05-19", std::nullopt}));

    // The nested episode has no episode number. It is not dropped quietly: the whole show fails.
    fake.route("/3/tv/1400", FakeReply::json(R"({"id":1400,"name":"X","last_episode_to_air":{"season_number":1}})"));
    EXPECT_EQ(failure([&] { client->tv(1400); })->kind(), TMDB::Err::Kind::decode);
}

TEST_F(TMDBTelevision, SeasonsKeepEveryEpisodeAndAMissingSeasonIsHttp404) {
    fake.route("/3/tv/5/season/2", FakeReply::json(R"({"episodes":[
        {"season_number":2,"episode_number":1,"name":"One","air_date":null,"still_path":"/s.jpg"},
        {"season_number":2,"episode_number":2}]})"));
    fake.route("/3/tv/5/season/3", FakeReply::json(R"({"episodes":[]})"));
    auto episodes = client->season(5, 2);
    ASSERT_EQ(episodes.size(), 2u);
    EXPECT_EQ(episodes[0], (TMDB::Episode{2, 1, "One", std::nullopt, "/s.jpg"}));
    EXPECT_EQ(episodes[0].airDay(), std::nullopt);
    EXPECT_EQ(episodes[1].name, "");
    // A season without episodes is a valid answer, unlike one the service does not know.
    EXPECT_TRUE(client->season(5, 3).empty());
    std::size_t before = fake.count();
    // No route exists for season 9, so the fake answers 404. One more request shows that this
    // status is not retried.
    EXPECT_EQ(failure([&] { client->season(5, 9); }), TMDB::Err::http(404));
    EXPECT_EQ(fake.count(), before + 1);
}

TEST_F(TMDBTelevision, ProviderIdsOfOneRegionAndTheImdbId) {
    // The "buy" entry has no provider id, so decoding it would throw; the call succeeds because
    // that list is never read.
    fake.route("/3/tv/7/watch/providers", FakeReply::json(R"({"results":{
        "US":{"flatrate":[{"provider_id":8},{"provider_id":15}],"free":[{"provider_id":8}],"buy":[{"x":1}]},
        "GB":{"link":"x"}}})"));
    // The "flatrate" ids come first, then the "free" ones, with duplicates kept: 8, 15, then 8
    // again.
    EXPECT_EQ(client->streamingProviderIDs(7, "US"), (std::vector<std::int64_t>{8, 15, 8}));
    // Region codes are matched by exact case.
    EXPECT_TRUE(client->streamingProviderIDs(7, "us").empty());
    EXPECT_TRUE(client->streamingProviderIDs(7, "GB").empty());
    EXPECT_TRUE(client->streamingProviderIDs(7, "DE").empty());
    fake.route("/3/tv/8/watch/providers", FakeReply::json(R"({"results":{"US":{"flatrate":[{"provider_id":"8"}]}}})"));
    EXPECT_EQ(failure([&] { client->streamingProviderIDs(8, "US"); })->kind(), TMDB::Err::Kind::decode);

    // Spaces around an id are kept as they came; empty, null and absent all mean that there is no
    // id.
    const std::pair<const char*, std::optional<std::string>> ids[] = {
        {R"({"imdb_id":" tt0944947 "})", " tt0944947 "},
        {R"({"imdb_id":""})", std::nullopt},
        {R"({"imdb_id":null})", std::nullopt},
        {R"({"id":1})", std::nullopt},
    };
    for (auto& [body, want] : ids) {
        fake.route("/3/tv/9/external_ids", FakeReply::json(body));
        EXPECT_EQ(client->imdbID(9), want) << body;
    }
}

TEST(TMDBTelevisionValues, EpisodeAndSeriesJSON) {
    TMDB::Episode e{2, 5, "Name", std::nullopt, std::nullopt};
    // Absent optionals are left out rather than written as null, and the keys come in alphabetical
    // order.
    EXPECT_EQ(json::canonical(e.toJSON()), R"({"name":"Name","number":5,"season":2})");
    EXPECT_EQ(TMDB::Episode::fromJSON(e.toJSON()), e);
    e.airDate = "2024-03-09";
    e.stillPath = "/e.jpg";
    EXPECT_EQ(TMDB::Episode::fromJSON(e.toJSON()), e);
    EXPECT_EQ(TMDB::Episode::fromJSON(json::Value::parse(R"({"season":1,"number":2,"name":"x","airDate":null})")),
              (TMDB::Episode{1, 2, "x", std::nullopt, std::nullopt}));
    EXPECT_THROW(TMDB::Episode::fromJSON(json::Value::parse(R"({"season":1,"name":"x"})")), reply::DecodeError);

    TMDB::Series s;
    s.tmdbID = 1;
    s.name = "Show";
    // Popularity and vote count are written even at their defaults, and 0.0 keeps its fraction, so
    // it reads back as a floating-point number.
    EXPECT_EQ(json::canonical(s.toJSON()), R"({"name":"Show","popularity":0.0,"tmdbID":1,"voteCount":0})");
    s.next = e;
    s.numberOfSeasons = 3;
    s.posterPath = "/p.jpg";
    EXPECT_EQ(TMDB::Series::fromJSON(s.toJSON()), s);
    // The poster path brings its own leading slash, so nothing is put between the size and the
    // path.
    EXPECT_EQ(s.posterURL("w342", *ServiceBase::parse("https://img.example.org")),
              "https://img.example.org/t/p/w342/p.jpg");

    EXPECT_EQ((TMDB::Episode{2, 5, "", {}, {}}.code()), "S2 E5");
    EXPECT_EQ((TMDB::Episode{0, 3, "", {}, {}}.code()), "S0 E3");
    EXPECT_EQ((TMDB::Episode{10, 12, "", {}, {}}.code()), "S10 E12");
}

// Seconds since 1970 for a full hour in UTC: whole days times 86400 plus the hour, so 2 January
// 1970 at 01:00 is 86400 + 3600 = 90000.
double utc(int y, unsigned m, unsigned d, int hour) {
    using namespace std::chrono;
    return static_cast<double>(sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count()) * 86400.0 +
           hour * 3600.0;
}

TEST(TMDBTelevisionValues, AirDayIsTheFirstInstantOfTheLocalDay) {
    auto old = Environment::value("TZ");
    // Sets TZ for the whole process and leaves it set, so each call must name its zone and the old
    // value is restored at the end.
    auto day = [](const char* zone, std::optional<std::string> date) {
        setenv("TZ", zone, 1);
        return TMDB::Episode{1, 1, "", std::move(date), std::nullopt}.airDay();
    };
    // Berlin is at UTC+1 on that date, so local midnight is 23:00 UTC the day before; Auckland, at
    // UTC+13, gives 11:00.
    EXPECT_EQ(day("Europe/Berlin", "2024-03-09"), utc(2024, 3, 8, 23));
    EXPECT_EQ(day("Pacific/Auckland", "2024-03-09"), utc(2024, 3, 8, 11));
    // Midnight is skipped there that day: the day begins at 01:00 (UTC-2).
    EXPECT_EQ(day("America/Sao_Paulo", "2018-11-04"), utc(2018, 11, 4, 3));
    // Wrong width, empty, a day that does not exist, wrong separators, and digits outside ASCII.
    for (const char* bad : {"2024-3-09", "", "2024-02-30", "2024/03/09", "２０２４-03-09"})
        EXPECT_EQ(day("Europe/Berlin", std::string(bad)), std::nullopt) << bad;
    EXPECT_EQ(day("Europe/Berlin", std::nullopt), std::nullopt);
    // Reached even after a failed EXPECT, which does not leave the test. A variable that was unset
    // before is unset again, not set to an empty string.
    if (old)
        setenv("TZ", old->c_str(), 1);
    else
        unsetenv("TZ");
}

}  // namespace
}  // namespace orlen
