/*
 * Builds made-up follow data in memory: shows with dates counted from a given moment, a queue
 * taken from a throwaway ledger, and one offer. Maker holds that moment and the local calendar, so
 * the dates of one list agree with each other. The show list is the base: the queue builds it
 * again to get the first show's episode keys, then replays a few edits on its own ledger. Nothing
 * is kept between calls, so a caller wanting a matching list and queue passes the same `now` to
 * both.
 */
#include "UpNext/UpNextFixtures.hpp"

#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/LedgerError.hpp"
#include "UpNext/LocalDays.hpp"

namespace orlen::UpNextFixtures {

namespace {

constexpr double dayLength = 86400;
constexpr const char* episodeName = "TEST: Episode";

struct Maker {
    double now;
    LocalDays local;

    // Negative offsets lie in the past: -2 takes the instant 172800 s before `now` and returns its
    // local date.
    std::string day(int offset) const { return local.isoDate(now + offset * dayLength); }

    TVmazeAiring airing(std::int64_t season, std::int64_t number, int offset, const char* outlet) const {
        TVmazeAiring a;
        a.season = season;
        a.number = number;
        a.name = episodeName;
        a.airDate = day(offset);
        a.kind = TVmazeAiring::Kind::streaming;
        a.outlet = outlet;
        return a;
    }
    // A broadcast airing at 09:00 local time on the day of `now` + `shift`.
    TVmazeAiring broadcast(std::int64_t season, std::int64_t number, double shift, const char* outlet) const {
        // `shift` is in seconds, unlike the whole days airing() takes: 259200 means three days
        // ahead. The air date and the nine o'clock stamp come from the same shifted instant, so
        // they name the same day; when atHour gives no time, the airstamp stays unset.
        TVmazeAiring a;
        a.season = season;
        a.number = number;
        a.name = episodeName;
        a.airDate = local.isoDate(now + shift);
        if (auto nine = local.atHour(now + shift, 9)) a.airstamp = utcStamp(*nine);
        a.hasTime = true;
        a.kind = TVmazeAiring::Kind::broadcast;
        a.outlet = outlet;
        a.country = "JP";
        return a;
    }
    // `watchedAgo` is in seconds, so 259200 is a last watch three days ago. The schedule fields
    // are left untouched here; each caller fills the ones its case needs.
    FollowedShow show(std::int64_t id, const char* name, const char* channel, std::int64_t season,
                      std::int64_t episode, double watchedAgo, const char* how) const {
        FollowedShow s;
        s.tmdbID = id;
        s.name = name;
        s.channelID = channel;
        s.lastSeenSeason = season;
        s.lastSeenEpisode = episode;
        s.lastWatchedAt = now - watchedAgo;
        s.addedHow = how;
        s.addedAt = now;
        s.status = "Returning Series";
        s.refreshedAt = now;
        return s;
    }
};

}  // namespace

std::vector<FollowedShow> shows(double now) {
    Maker m{now, LocalDays()};
    std::vector<FollowedShow> list;

    auto one = m.show(1, "TEST: Sample show 1", "netflix", 2, 4, 259200, "fixture");
    const char* netflix = "TEST: Netflix";
    one.airings = std::vector{m.airing(2, 6, 5, netflix)};
    one.lastAiring = m.airing(2, 5, -2, netflix);
    one.scheduleOKAt = now;
    one.allEpisodes.emplace();
    // Entry i is the day offset of episode i + 1. The -2 at index 4 is S2 E5, matching lastAiring,
    // and the 5 at index 5 is S2 E6, matching the one entry in airings; change them together.
    const int oneDays[] = {-30, -23, -16, -9, -2, 5, 12, 19};
    for (int i = 0; i < 8; ++i) one.allEpisodes->push_back(m.airing(2, i + 1, oneDays[i], netflix));
    list.push_back(std::move(one));

    // A show with a TVmaze schedule but no episode list: allEpisodes stays unset. Its two
    // broadcasts lie four days back and three days ahead, a weekly rhythm.
    auto two = m.show(2, "TEST: Sample anime 2", "crunchyroll", 1, 8, 518400, "auto");
    two.airings = std::vector{m.broadcast(1, 9, 259200, "TEST: Network")};
    two.lastAiring = m.broadcast(1, 8, -345600, "TEST: Network");
    two.scheduleOKAt = now;
    list.push_back(std::move(two));

    // Between seasons: season 3 ended 30 days ago, and season 4 starts in 40.
    auto three = m.show(3, "TEST: Sample show 3", "appletv", 3, 10, 1728000, "fixture");
    three.airings = std::vector{m.airing(4, 1, 40, "TEST: Apple TV+")};
    three.lastAiring = m.airing(3, 10, -30, "TEST: Apple TV+");
    three.scheduleOKAt = now;
    list.push_back(std::move(three));

    // An ended show with no airings and no schedule time. Its marks already stand on the finale,
    // S5 E16.
    auto four = m.show(4, "TEST: Sample show 4", "hbomax", 5, 16, 5184000, "fixture");
    four.status = "Ended";
    four.last = TMDBEpisode{5, 16, "Test finale", m.day(-400), std::nullopt};
    list.push_back(std::move(four));

    auto five = m.show(5, "TEST: Batch show 5", "primevideo", 3, 8, 777600, "auto");
    const char* prime = "TEST: Prime Video";
    five.airings.emplace();
    // Five episodes share tomorrow's date and the sixth follows a week later, which gives a batch
    // release.
    for (int n = 1; n <= 5; ++n) five.airings->push_back(m.airing(4, n, 1, prime));
    five.airings->push_back(m.airing(4, 6, 8, prime));
    five.scheduleOKAt = now;
    five.allEpisodes.emplace();
    // The past season runs weekly from day -63 (n = 1) to day -14 (n = 8).
    for (int n = 1; n <= 8; ++n) five.allEpisodes->push_back(m.airing(3, n, -63 + 7 * (n - 1), prime));
    // The coming episodes are copied in after the past ones, so the list holds 14 entries in
    // airing order.
    five.allEpisodes->insert(five.allEpisodes->end(), five.airings->begin(), five.airings->end());
    list.push_back(std::move(five));
    return list;
}

QueueState queue(double now) {
    // The first show has id 1, the id the episode operations below use; its keys cover S2 E1 to
    // E8.
    auto keys = shows(now).front().episodeKeys();
    Ledger ledger("fixture");
    // A refusal is skipped and the next operation runs.
    auto attempt = [](auto&& operation) {
        try {
            operation();
        } catch (const LedgerError&) {
        }
    };
    attempt([&] { ledger.markSeenThrough(1, {2, 3}, keys, 100); });
    // Unticks an episode inside the range just ticked, leaving a gap before S2 E3 when both are
    // accepted.
    attempt([&] { ledger.setEpisodeSeen(1, {2, 2}, false, 200); });
    attempt([&] { ledger.queueFilm(900001, FilmSeed("TEST: Sample film 1", 2026, std::nullopt, "fixture"), 110); });
    attempt([&] { ledger.queueFilm(900002, FilmSeed("TEST: Sample film 2", 2024, std::nullopt, "fixture"), 120); });
    // The film has to be queued before it is marked watched; the other film stays unwatched.
    attempt([&] { ledger.setFilmWatched(900002, true, 130); });
    return ledger.queue();
}

FollowOffer offer(const std::string& homePage) {
    return FollowOffer{"youtube", "TEST: Sample video 4", "test: sample video 4", homePage, 2};
}

}  // namespace orlen::UpNextFixtures
