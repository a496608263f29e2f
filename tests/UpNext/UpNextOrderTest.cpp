// The Up Next order: the three tiers, their keys on whole instants, and the
// fixtures in the order the row shows them.
#include <gtest/gtest.h>

#include "UpNext/LocalDays.hpp"
#include "UpNext/UpNextFixtures.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "UpNext/UpNextOrder.hpp"

namespace orlen {
namespace {

// Builds small lists of followed shows around one fixed noon, sorts them with UpNextOrder::ordered
// and compares the resulting ids. OrderClock turns day offsets into dates and instants, `airing`
// and `show` turn those into records, and `ids` reduces the result to what is compared. The last
// test does the same with the store's own fixture shows.
constexpr double hour = 3600;
// Used only for the added and watched instants. Airing dates go through LocalDays, because a local
// day can last 23 or 25 hours when the clocks change.
constexpr double day = 86400;

// Members are initialised in the order declared, so `local` must come before `start`, and `start`
// before `now`: local midnight of the fixed day, then noon of it.
struct OrderClock {
    LocalDays local;
    double start = *local.startOf(1'781'000'000.0);
    double now = *local.atHour(start, 12);
    // One second past midnight lies inside the wanted day, so date(-1) gives yesterday's date.
    std::string date(int offset) const { return local.isoDate(*local.addDays(start, offset) + 1); }
    double at(int offset, int h) const { return *local.atHour(*local.addDays(start, offset), h); }
};

TVmazeAiring airing(std::int64_t season, std::int64_t number, const std::string& date,
                    std::optional<double> at = std::nullopt) {
    TVmazeAiring a;
    a.season = season;
    a.number = number;
    a.name = "Episode";
    a.airDate = date;
    // Without an instant the airing has a date only; with one it also gets a UTC stamp and counts
    // as timed.
    if (at) {
        a.airstamp = utcStamp(*at);
        a.hasTime = true;
    }
    return a;
}

// A show on TVmaze seen through S1 E`seen`, with `latest` aired and `next` coming.
FollowedShow show(std::int64_t id, std::optional<TVmazeAiring> latest, std::vector<TVmazeAiring> next,
                  std::optional<std::int64_t> seen = 1, double addedAt = 0,
                  std::optional<double> watchedAt = std::nullopt) {
    FollowedShow s;
    s.tmdbID = id;
    s.name = "Show " + std::to_string(id);
    s.scheduleOKAt = 1;
    s.lastAiring = std::move(latest);
    s.airings = std::move(next);
    // The season is fixed at 1, so `seen` alone decides the tier: with the default 1, an aired S1
    // E2 is unseen and an aired S1 E1 is not.
    s.lastSeenSeason = 1;
    s.lastSeenEpisode = seen;
    s.addedAt = addedAt;
    s.lastWatchedAt = watchedAt;
    return s;
}

std::vector<std::int64_t> ids(const std::vector<FollowedShow>& shows) {
    std::vector<std::int64_t> out;
    for (const auto& s : shows) out.push_back(s.tmdbID);
    return out;
}

using Ids = std::vector<std::int64_t>;

TEST(UpNextOrder, AnEmptyListGivesAnEmptyOrder) { EXPECT_TRUE(UpNextOrder::ordered({}, 1e9).empty()); }

TEST(UpNextOrder, TiersAndTheirKeys) {
    OrderClock c;
    struct Case {
        const char* what;
        std::vector<FollowedShow> shows;
        // Most lists are given out of order, so returning them untouched would fail. For aired
        // episodes of one day the order must stay {1, 2}; sorting by hour, latest first, would put
        // the 22:00 one ahead. In tier 3 the show never watched is placed by its added instant.
        Ids order;
    } cases[] = {
        {"an unseen aired episode stands in tier 1 even when the next airs tomorrow",
         {show(1, std::nullopt, {airing(1, 3, c.date(1))}, 2), show(2, airing(1, 2, c.date(-1)), {airing(1, 3, c.date(1))})},
         {2, 1}},
        {"tier 1: latest aired day first",
         {show(1, airing(1, 2, c.date(-5)), {}), show(2, airing(1, 2, c.date(-1)), {}),
          show(3, airing(1, 2, c.date(-3)), {})},
         {2, 3, 1}},
        {"tier 1: the same day at different hours keeps the list order",
         {show(1, airing(1, 2, c.date(-1), c.at(-1, 8)), {}), show(2, airing(1, 2, c.date(-1), c.at(-1, 22)), {})},
         {1, 2}},
        {"seen up to date: in exactly seven days tier 2, in eight tier 3",
         {show(1, airing(1, 1, c.date(-7)), {airing(1, 2, c.date(8))}, 1, 0, c.now - hour),
          show(2, airing(1, 1, c.date(-7)), {airing(1, 2, c.date(7))})},
         {2, 1}},
        {"tier 2: the earliest first upcoming day first, one day keeps the list order",
         {show(1, std::nullopt, {airing(1, 2, c.date(5))}), show(2, std::nullopt, {airing(1, 2, c.date(2), c.at(2, 21))}),
          show(3, std::nullopt, {airing(1, 2, c.date(2), c.at(2, 9))})},
         {2, 3, 1}},
        {"tier 3: watched an hour ago, then added yesterday, then watched a week ago",
         {show(1, std::nullopt, {}, 1, c.now - 30 * day, c.now - 7 * day), show(2, std::nullopt, {}, 1, c.now - day),
          show(3, std::nullopt, {}, 1, c.now - 30 * day, c.now - hour)},
         {3, 2, 1}},
        {"an ended show whose last episode was seen is in tier 3",
         {show(1, airing(1, 1, c.date(-100)), {}, 1, c.now - 300 * day), show(2, std::nullopt, {airing(1, 1, c.date(3))}),
          show(3, airing(1, 4, c.date(-100)), {})},
         {3, 2, 1}},
    };
    for (const auto& k : cases) EXPECT_EQ(ids(UpNextOrder::ordered(k.shows, c.now)), k.order) << k.what;
}

TEST(UpNextOrder, TheFixturesStandInTheRowsOrder) {
    const double now = 1'781'000'000.0;
    auto shows = UpNextLedgerStore::fixtureShows(now);
    // Show 1's seen marks come from the fixture queue: S2 E3.
    shows[0].lastSeenSeason = 2;
    shows[0].lastSeenEpisode = 3;
    // Show 1 has an unseen aired episode, 5 airs tomorrow and 2 in three days; 3 and 4 have
    // nothing within a week and come last.
    EXPECT_EQ(ids(UpNextOrder::ordered(shows, now)), (Ids{1, 5, 2, 3, 4}));
}

}  // namespace
}  // namespace orlen
