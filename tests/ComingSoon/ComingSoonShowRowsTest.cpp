// The show rows: where texts, country suffixes, airing days, the next
// episode and its text, the unwatched count, links and the row order.
#include <gtest/gtest.h>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "FeedFixtures.hpp"

namespace orlen {
namespace {

using namespace feedtest;
using Feed = ComingSoonFeed;
using Kind = TVmazeAiring::Kind;

// Calls the text functions directly, without building a feed, so each rule is seen apart from the
// choice of airing that a row makes.
TEST(ComingSoonShowRows, WhereTextsAndCountrySuffixes) {
    auto nbc = show(1, "Show", {}, "NBC");
    // One call to whereText and the text expected from it. An absent airing is passed on as a null
    // pointer.
    struct Case {
        std::optional<TVmazeAiring> airing;
        std::optional<std::string> time;
        std::string where;
    };
    // With no airing or a streaming one, the time is ignored, and the show's channel stands in for
    // a missing or empty outlet. A broadcast names its outlet, country and time where it has them,
    // then adds the streaming channel. That last part is dropped when outlet and channel are the
    // same name apart from case: "nbc" against "NBC" gives just "Broadcast on nbc at 8pm ET".
    const std::vector<Case> cases = {
        {std::nullopt, "9pm ET", "Streaming on NBC"},
        {airing(1, 1, "2026-01-06", std::nullopt, "", Kind::streaming, "Peacock"), "9pm ET", "Streaming on Peacock"},
        {airing(1, 1, "2026-01-06", std::nullopt, "", Kind::streaming, ""), std::nullopt, "Streaming on NBC"},
        {airing(1, 1, "2026-01-06", std::nullopt, "", Kind::broadcast), "8pm ET", "Broadcast at 8pm ET, streaming on NBC"},
        {airing(1, 1, "2026-01-06", std::nullopt, "", Kind::broadcast, ""), std::nullopt, "Broadcast, streaming on NBC"},
        {airing(1, 1, "2026-01-06", std::nullopt, "", Kind::broadcast, "nbc", "US"), "8pm ET", "Broadcast on nbc at 8pm ET"},
        {airing(1, 1, "2026-01-06", std::nullopt, "", Kind::broadcast, "nbc", "CA"), std::nullopt, "Broadcast on nbc (CA)"},
        {airing(1, 1, "2026-01-06", std::nullopt, "", Kind::broadcast, "BBC One", "GB"), "9pm ET",
         "Broadcast on BBC One (GB) at 9pm ET, streaming on NBC"},
        // Only ASCII letters fold: a dotted capital I is another outlet.
        {airing(1, 1, "2026-01-06", std::nullopt, "", Kind::broadcast, "N\u0130C"), std::nullopt,
         "Broadcast on N\u0130C, streaming on NBC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Feed::whereText(nbc, c.airing ? &*c.airing : nullptr, c.time), c.where);

    // Only the exact text "US" is left unsaid, along with an absent or empty country. Lowercase
    // "us" is shown as it stands.
    EXPECT_EQ(Feed::countrySuffix(std::nullopt), "");
    EXPECT_EQ(Feed::countrySuffix(""), "");
    EXPECT_EQ(Feed::countrySuffix("US"), "");
    EXPECT_EQ(Feed::countrySuffix("us"), " (us)");
    EXPECT_EQ(Feed::countrySuffix("CA"), " (CA)");

    // A readable instant outranks the written date: 23:30 UTC on January 5 is 00:30 on January 6
    // in Berlin. An unreadable one falls back to the written date. An impossible date such as
    // February 30, or none at all, gives no day.
    auto berlin = zone("Europe/Berlin");
    EXPECT_EQ(Feed::day(airing(1, 1, "2026-01-05", "2026-01-05T23:30:00Z"), berlin)->raw, "2026-01-06");
    EXPECT_EQ(Feed::day(airing(1, 1, "2026-01-05", "not a time"), berlin)->raw, "2026-01-05");
    EXPECT_FALSE(Feed::day(airing(1, 1, "2025-02-30"), berlin));
    EXPECT_FALSE(Feed::day(airing(1, 1, std::nullopt), berlin));
}

// Builds a whole feed around one show with id 7 and returns a copy of its row, so the row outlives
// the feed. If no row came out, at() throws after the size check has been recorded.
Feed::ShowRow rowOf(std::vector<TVmazeAiring> airings, const QueueState& queue = {}, const char* zoneId = "UTC") {
    Feed feed = build(snapshot({show(7, "Row", std::move(airings))}), zoneId, ComingSoonFilter::everything, mondayJan5,
                      queue);
    EXPECT_EQ(feed.shows.size(), 1u);
    return feed.shows.at(0);
}

// The progress is filed under 7, the id that rowOf gives its show; another number would leave the
// row unwatched. Ticks mark single episodes, while the watermark marks a point reached.
QueueState ticked(std::vector<EpisodeKey> seen, std::optional<EpisodeKey> watermark = std::nullopt) {
    QueueState queue;
    EpisodeProgress& progress = queue.progress[7];
    progress.tmdbTVID = 7;
    for (const EpisodeKey& key : seen) progress.ticks[key] = {true, {}};
    if (watermark) progress.watermark = EpisodeProgress::Watermark{*watermark, {}};
    return queue;
}

// Runs airings with no progress through a whole build and checks the text, the out flag and
// whether a next episode exists.
TEST(ComingSoonShowRows, TheNextEpisodeAndItsText) {
    struct Case {
        std::vector<TVmazeAiring> airings;
        std::optional<std::string> text;
        bool out;
    };
    // The clock is January 5, 15:00 UTC. An untimed airing counts as out on its own day, and a
    // timed one from its very second: 15:00:00 is out and 15:00:01 is not. Season 0 and unnumbered
    // episodes are never offered as next. With numbered specials alone the row reads "Caught up";
    // with no numbered episode at all it has no text.
    const std::vector<Case> cases = {
        {{airing(1, 7, "2026-01-05", std::nullopt, "Seven")}, "Next: S1 E7, out now", true},
        {{airing(1, 7, "2026-01-05", "2026-01-05T15:00:00Z")}, "Next: S1 E7, out now", true},  // at `now`
        {{airing(1, 7, "2026-01-05", "2026-01-05T15:00:01Z")}, "Next: S1 E7, Jan 5", false},
        {{airing(1, 2, "2026-01-06")}, "Next: S1 E2, Jan 6", false},
        {{airing(3, 1, "2026-01-09", std::nullopt, "", Kind::broadcast, "HBO", "US")}, "Next: S3 E1, Jan 9 on HBO", false},
        {{airing(3, 1, "2026-01-09", std::nullopt, "", Kind::broadcast, "CBC", "CA")}, "Next: S3 E1, Jan 9 on CBC (CA)", false},
        {{airing(3, 1, "2026-01-09", std::nullopt, "", Kind::broadcast, "")}, "Next: S3 E1, Jan 9", false},
        {{airing(1, 2, std::nullopt)}, "Next: S1 E2, not dated yet", false},
        {{airing(1, 2, "2025-02-30")}, "Next: S1 E2, not dated yet", false},
        {{airing(0, 1, "2026-01-01"), airing(0, 2, "2026-01-02")}, "Caught up", false},
        {{airing(0, std::nullopt, "2026-01-01"), airing(1, std::nullopt, "2026-01-02")}, std::nullopt, false},
        {{}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        Feed::ShowRow row = rowOf(c.airings);
        EXPECT_EQ(row.nextText, c.text) << (c.text ? *c.text : "(none)");
        EXPECT_EQ(row.nextIsOut, c.out) << (c.text ? *c.text : "(none)");
        // A next episode is present exactly when the text names one, so "Caught up" and no text
        // both go with an empty value.
        EXPECT_EQ(row.next.has_value(), c.text && *c.text != "Caught up");
    }

    // The title loses its outer spaces, and the placeholder "TBA" counts as having no title.
    Feed::ShowRow titled = rowOf({airing(1, 7, "2026-01-05", std::nullopt, "  Seven  ")});
    EXPECT_EQ(titled.next, (EpisodeKey{1, 7}));
    EXPECT_EQ(titled.nextTitle, "Seven");
    EXPECT_FALSE(rowOf({airing(1, 7, "2026-01-05", std::nullopt, "TBA")}).nextTitle);

    // The first listed airing of an episode decides its day.
    Feed::ShowRow repeated = rowOf({airing(2, 1, "2026-01-20"), airing(2, 1, "2026-01-03")});
    EXPECT_EQ(repeated.nextText, "Next: S2 E1, Jan 20");
    EXPECT_EQ(repeated.upcoming.size(), 1u);

    // All specials: no next, yet the progress alone names the seen episode.
    Feed::ShowRow specials = rowOf({airing(0, std::nullopt, "2026-01-01", std::nullopt, "One"),
                                    airing(0, std::nullopt, "2026-01-02", std::nullopt, "Two")},
                                   ticked({}, EpisodeKey{2, 4}));
    EXPECT_FALSE(specials.next);
    EXPECT_FALSE(specials.nextTitle);
    // Both specials are out by now and yet add nothing to the count.
    EXPECT_EQ(specials.unwatchedOut, 0);
    EXPECT_EQ(specials.seenThrough, "S2 E4");
    EXPECT_EQ(specials.whereText, "Streaming on Netflix");
}

TEST(ComingSoonShowRows, UnwatchedEpisodesOut) {
    std::vector<TVmazeAiring> season;
    // The day is a single digit pasted after a zero, so this loop makes valid dates only up to
    // nine.
    for (int n = 1; n <= 6; ++n) season.push_back(airing(1, n, "2026-01-0" + std::to_string(n)));  // 1-5 out by Jan 5
    season.push_back(airing(0, 1, "2026-01-01"));
    Feed::ShowRow fresh = rowOf(season);
    // E1 to E5 make five and the special makes six. E6 airs on January 6 and is not out yet.
    EXPECT_EQ(fresh.unwatchedOut, 6);  // the season 0 episode counts too
    EXPECT_EQ(fresh.unwatchedText, "6 unwatched episodes out");

    // Seen through E3 by its tick; E1 and E2 lie before it, unseen, and
    // are not counted; the ticked special is seen.
    Feed::ShowRow partway = rowOf(season, ticked({{1, 3}, {0, 1}}));
    EXPECT_EQ(partway.seenThrough, "S1 E3");
    // The search for the next episode starts after the last one seen, so it gives E4 and does not
    // go back to the unseen E1.
    EXPECT_EQ(partway.next, (EpisodeKey{1, 4}));
    // E4 and E5 remain. E6 is not out yet.
    EXPECT_EQ(partway.unwatchedOut, 2);
    EXPECT_EQ(partway.unwatchedText, "2 unwatched episodes out");

    // With E4 ticked only E5 is left, which brings out the singular wording.
    Feed::ShowRow one = rowOf(season, ticked({{1, 4}, {0, 1}}));
    EXPECT_EQ(one.unwatchedText, "1 unwatched episode out");
    // The watermark stands at E6, past everything out, and the special is ticked. The row then has
    // no count text at all instead of one that says zero, and it is caught up although E6 has not
    // aired.
    Feed::ShowRow none = rowOf(season, ticked({{0, 1}}, EpisodeKey{1, 6}));
    EXPECT_EQ(none.unwatchedOut, 0);
    EXPECT_FALSE(none.unwatchedText);
    EXPECT_EQ(none.nextText, "Caught up");
}

TEST(ComingSoonShowRows, FieldsCopiedAndDerived) {
    // The three airings stand before, inside and beyond the window. The where text below follows
    // the one inside, E2 on January 8, and neither the earlier streaming nor the later broadcast.
    auto s = show(9, "Frieren", {airing(1, 1, "2026-01-01", std::nullopt, "", Kind::streaming, "Crunchyroll"),
                                  airing(1, 2, "2026-01-08", std::nullopt, "", Kind::broadcast, "Nippon TV", "JP"),
                                  airing(1, 3, "2026-03-01", std::nullopt, "", Kind::broadcast, "Other")},
                  "Crunchyroll");
    s.isAnime = true;
    s.imdbID = "tt22248376";
    s.scheduleNote = "Weekly";
    Feed feed = build(snapshot({s, show(10, "Series")}));
    // This is a reference into the feed, so the feed has to stay alive while it is read.
    const Feed::ShowRow& anime = *feed.show(9);
    EXPECT_EQ(anime.whereText, "Broadcast on Nippon TV (JP), streaming on Crunchyroll");
    EXPECT_EQ(anime.scheduleNote, "Weekly");
    EXPECT_EQ(anime.posterPath, "/p9.jpg");
    EXPECT_TRUE(anime.isAnime);
    ASSERT_EQ(anime.upcoming.size(), 1u);  // only the window's
    EXPECT_EQ(anime.upcoming[0].id, "9-S1E2");
    // The two anime sites come after the three general ones. The plain series gets three links.
    std::vector<std::string> sites;
    for (const auto& link : anime.links) sites.push_back(link.site);
    EXPECT_EQ(sites, (std::vector<std::string>{"IMDb", "Rotten Tomatoes", "Trakt", "AniList", "MyAnimeList"}));
    EXPECT_EQ(feed.show(10)->links.size(), 3u);
    // The plain series has no airings and so no place among the rows for you.
    EXPECT_EQ(feed.nextForYou.size(), 1u);
}

// Sorting goes by whether an episode is out, then by the first upcoming day, then by name. A show
// without airings comes after the dated ones.
TEST(ComingSoonShowRows, RowsListOutFirstThenByFirstUpcomingDayThenName) {
    // The input order contradicts the expected one: "Zulu out" is last by name but has an episode
    // out, and "Sooner" on January 10 must pass "Later" on January 20.
    auto s = snapshot({
        show(1, "Beta"),
        show(2, "alpha"),
        show(3, "Later", {airing(1, 1, "2026-01-20")}),
        show(4, "Sooner", {airing(1, 1, "2026-01-10")}),
        show(5, "Zulu out", {airing(1, 1, "2026-01-01")}),
        show(6, "\u00C9cole"),  // É sorts with E, not after every ASCII letter
        show(7, "Delta"),
        show(8, "delta"),
        show(9, "Foxtrot"),
    });
    Feed feed = build(s);
    std::vector<std::string> names;
    for (const auto& row : feed.shows) names.push_back(row.name);
    // Equal names under the collator keep the snapshot's order.
    EXPECT_EQ(names, (std::vector<std::string>{"Zulu out", "Sooner", "Later", "alpha", "Beta", "Delta", "delta",
                                               "\u00C9cole", "Foxtrot"}));
    // The rows for you keep the order of the full list and leave out the six shows with no
    // airings.
    std::vector<std::string> nextNames;
    for (const auto& row : feed.nextForYou) nextNames.push_back(row.name);
    EXPECT_EQ(nextNames, (std::vector<std::string>{"Zulu out", "Sooner", "Later"}));

    // Swedish puts Å after Z, the root order beside A.
    auto nordic = snapshot({show(1, "\u00C5sa"), show(2, "Zorro")});
    // The locale for sorting names travels in the sources, so this feed is built through its
    // constructor with them. The same two shows then come out in the opposite order from the
    // default build.
    ComingSoonSources swedish;
    swedish.collationLocale = "sv_SE";
    Feed sv(nordic, {}, ComingSoonFilter::everything, mondayJan5, zone("UTC"), {}, swedish);
    EXPECT_EQ(sv.shows[0].name, "Zorro");
    EXPECT_EQ(build(nordic).shows[0].name, "\u00C5sa");
}

}  // namespace
}  // namespace orlen
