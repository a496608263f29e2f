/*
 * Checks how a television file is matched to a TMDB show and episode. Name splitting, the choice
 * of a show and the test for a television path are tried on tables of input and expected value.
 * The complete resolve step runs through a TMDB client pointed at a fake catalogue, which records
 * the requests it gets. Several calls in one test share a cache, so the counts at its end depend
 * on the calls before them and their order matters.
 */
#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "MediaMetadata/EpisodeResolver.hpp"
#include "support/FakeCatalogue.hpp"

namespace orlen {
namespace {

using Series = TMDB::Series;
using Pick = EpisodeResolver::Pick;

// Builds a search result with just the fields these cases vary. Expected picks are built by the
// same helper, so a pick equals its row only when id, name, votes and year agree; a missing year
// means TMDB gave none.
Series show(std::int64_t id, std::string name, std::int64_t votes, std::optional<std::string> year = std::nullopt) {
    Series s;
    s.tmdbID = id;
    s.name = std::move(name);
    s.voteCount = votes;
    s.firstAirYear = std::move(year);
    return s;
}

TEST(EpisodeResolver, WordsAndSplit) {
    using Words = std::vector<std::string>;
    // Dots, underscores and spaces part words, while a hyphen vanishes without parting them:
    // "Bake-Off" becomes "bakeoff". The leading article is dropped.
    EXPECT_EQ(EpisodeResolver::words("The.Great_British  Bake-Off!"), (Words{"great", "british", "bakeoff"}));
    EXPECT_EQ(EpisodeResolver::words("Amélie"), (Words{"amelie"}));
    // The article stays when it is the whole name, since dropping it would leave no words to
    // compare.
    EXPECT_EQ(EpisodeResolver::words("The"), (Words{"the"}));
    EXPECT_EQ(EpisodeResolver::words("An Office"), (Words{"office"}));

    using Split = std::pair<std::string, std::optional<std::string>>;
    EXPECT_EQ(EpisodeResolver::split("Doctor Who (2005)"), (Split{"Doctor Who", "2005"}));
    EXPECT_EQ(EpisodeResolver::split("Doctor Who [2005] "), (Split{"Doctor Who", "2005"}));
    // Only the year and the separator before it are cut off; the dots inside the name remain for a
    // later step.
    EXPECT_EQ(EpisodeResolver::split("Doctor.Who.2005"), (Split{"Doctor.Who", "2005"}));
    EXPECT_EQ(EpisodeResolver::split("Doctor Who - 2005"), (Split{"Doctor Who", "2005"}));
    // A year is split off only from the end and only when a name is left before it. So "1983"
    // remains a title, and 1899 in the middle of a name is not taken for a year.
    EXPECT_EQ(EpisodeResolver::split("1983"), (Split{"1983", std::nullopt}));
    EXPECT_EQ(EpisodeResolver::split("Dark 1899 x"), (Split{"Dark 1899 x", std::nullopt}));

    EXPECT_EQ(EpisodeResolver::refusalNote("Dark (2017)"),
              "Searched TMDB for the show \u201CDark\u201D and found no confident match.");
}

TEST(EpisodeResolver, BestShowStages) {
    // An empty pick means the resolver must refuse. In the rows below, the first flag of a pick is
    // true for one-word names and for names matched by subtitle or containment, and the second is
    // true for one-word names alone.
    struct Case {
        const char* what;
        std::string series;
        std::vector<Series> shows;
        std::optional<Pick> pick;
    };
    // Many rows come in pairs on both sides of a limit, so moving a limit by one vote breaks a
    // row. For the runner-up rule, 500 votes against 100 is exactly five times and passes, while
    // against 101 it would take 505. A contained name must also make up enough of the longer one:
    // three words of four pass, one of three does not, even with 5000 votes.
    const std::vector<Case> cases = {
        {"exact name of the year, even unrated", "Doctor Who (2005)",
         {show(1, "Doctor Who", 900, "1963"), show(2, "Doctor Who", 0, "2005")},
         Pick{show(2, "Doctor Who", 0, "2005"), false, false}},
        {"year of no exact name, one rated 20", "Doctor Who (2010)", {show(1, "Doctor Who", 20, "1963")}, std::nullopt},
        {"one word above 199 votes", "Dark", {show(3, "Dark", 200)}, Pick{show(3, "Dark", 200), true, true}},
        {"one word at 199 votes", "Dark", {show(3, "Dark", 199)}, std::nullopt},
        {"article and one word is one word", "The Wire", {show(4, "The Wire", 150)}, std::nullopt},
        {"more words above 19 votes", "Night Shift", {show(5, "The Night Shift", 20)},
         Pick{show(5, "The Night Shift", 20), false, false}},
        {"more words at 19 votes", "Night Shift", {show(5, "The Night Shift", 19)}, std::nullopt},
        {"most votes among exact names", "Night Shift", {show(6, "Night Shift", 30), show(7, "Night Shift!", 90)},
         Pick{show(7, "Night Shift!", 90), false, false}},
        {"subtitle at exactly 5x the runner-up", "Cosmos",
         {show(8, "Cosmos: A Spacetime Odyssey", 500), show(9, "Cosmos: Possible Worlds", 100)},
         Pick{show(8, "Cosmos: A Spacetime Odyssey", 500), true, true}},
        {"subtitle under 5x the runner-up", "Cosmos",
         {show(8, "Cosmos: A Spacetime Odyssey", 500), show(9, "Cosmos: Possible Worlds", 101)}, std::nullopt},
        {"subtitle of a longer name needs 50", "Star Trek", {show(10, "Star Trek - Discovery", 50)},
         Pick{show(10, "Star Trek - Discovery", 50), true, false}},
        {"subtitle below 500 for one word", "Cosmos", {show(8, "Cosmos! Reborn", 499)}, std::nullopt},
        {"subtitle of another year", "Star Trek 1990", {show(10, "Star Trek - Discovery", 500, "2017")}, std::nullopt},
        {"contained name with 500 votes", "British Bake Off", {show(11, "The Great British Bake Off", 500)},
         Pick{show(11, "The Great British Bake Off", 500), true, false}},
        {"contained name with 499 votes", "British Bake Off", {show(11, "The Great British Bake Off", 499)},
         std::nullopt},
        {"contained in a name twice as long", "Office", {show(12, "Office Space Wars", 5000)}, std::nullopt},
        {"contained, year wanted but none known", "British Bake Off 2010", {show(11, "Great British Bake Off", 900)},
         std::nullopt},
        {"two letters are never enough", "QI", {show(13, "QI", 5000)}, std::nullopt},
    };
    // The row's description goes into the failure message, as the compared values alone don't tell
    // which rule broke.
    for (const auto& c : cases) EXPECT_EQ(EpisodeResolver::bestShow(c.series, c.shows), c.pick) << c.what;
}

TEST(EpisodeResolver, LooksLikeTelevision) {
    // Season, episode and name stay fixed, so a row's result depends on its path and on the
    // strength of the marker alone.
    auto info = [](bool strong) { return SeriesInfo{"Glass House", 1, 2, std::nullopt, strong}; };
    struct Case {
        const char* path;
        bool strong;
        bool tv;
    };
    // A weak marker passes only in the row under /TV. The strong ones that pass have a further
    // sign: an MKV extension in either case, a release tag, dots for spaces, or a folder named
    // after the show, even with "extras" in between. The first row has several such signs and is
    // still refused, because it lies under /Family.
    const std::vector<Case> cases = {
        {"/Family/Glass.House.S01E02.1080p.mkv", true, false},
        {"/Movies/Glass House/Season 1/Glass House - 02.mkv", false, false},
        {"/Downloads/Glass House S01E02.MKV", true, true},
        {"/Downloads/Glass House S01E02 WEBRip.mp4", true, true},
        {"/Downloads/Glass.House.S01E02.mp4", true, true},
        {"/TV/Glass House 1x02.mp4", false, true},
        {"/Movies/Glass House/Season 1/Glass House S01E02.mp4", true, true},
        {"/Movies/Glass House/extras/Glass House S01E02.mp4", true, true},
        {"/Movies/Other/Glass House S01E02.mp4", true, false},
        {"/Downloads/Glass House S01E02.mp4", false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(EpisodeResolver::looksLikeTV(c.path, info(c.strong)), c.tv) << c.path;
}

class ResolveTest : public ::testing::Test {
protected:
    // The two vote counts, 200 and 199, lie on either side of the limit for a weak marker. Episode
    // 2 has an empty name on purpose, to reach the fallback title.
    test::FakeCatalogue catalogue{json::parse(R"({"shows": [
        {"id": 1, "name": "Glass House", "firstAir": "2011-01-01", "votes": 200, "poster": "/gh.jpg",
         "seasons": {"1": [{"number": 1, "name": "Pilot"}, {"number": 2, "name": ""}]}},
        {"id": 2, "name": "Red Canyon", "firstAir": "2019-01-01", "votes": 199,
         "seasons": {"1": [{"number": 1, "name": "Dust"}]}}
    ]})")
                                          .value()};
    // Members are built in this order: the client is made from the running fake and is handed the
    // table by reference, so both must come before it and outlive it.
    ProviderCooldown table;
    std::unique_ptr<TMDB> tmdb = test::tmdbOf(catalogue.fake, table);
    EpisodeResolver::Cache cache;

    // The parsed info is given by hand and not read from the path, so a test must keep the two in
    // agreement.
    EpisodeResolver::Outcome resolve(const std::string& path, SeriesInfo info) {
        return EpisodeResolver::resolve(info, path, *tmdb, cache);
    }
};

TEST_F(ResolveTest, WeakMarkerNeedsVotesEpisodeAndContext) {
    // Season from a folder: 199 votes is never enough.
    auto refused = resolve("/Shows/Red Canyon/Season 1/Red Canyon - 01.mp4", {"Red Canyon", 1, 1, std::nullopt, false});
    EXPECT_FALSE(refused.show);

    // 200 votes: the episode must exist and the file look like television.
    auto filed = resolve("/TV/Glass House/Season 1/Glass House - 01.mp4", {"Glass House", 1, 1, std::nullopt, false});
    ASSERT_TRUE(filed.show);
    EXPECT_EQ(filed.episodeName, "Pilot");
    EXPECT_EQ(filed.title(), "Pilot");
    // Season 1 lists episodes 1 and 2 only, so number 7 is refused even in a television folder.
    EXPECT_FALSE(resolve("/TV/Glass House/Season 1/Glass House - 07.mp4", {"Glass House", 1, 7, std::nullopt, false})
                     .show);
    // The same episode as the one filed above, but "Stuff" says nothing of television and the info
    // has no episode title to make up for it.
    EXPECT_FALSE(
        resolve("/Stuff/Glass House/Season 1/Glass House - 01.mp4", {"Glass House", 1, 1, std::nullopt, false}).show);
    // Outside a television place a matching episode title is the context.
    EXPECT_TRUE(resolve("/Stuff/Glass House/Season 1/Glass House - 01 - Pilot.mp4",
                        {"Glass House", 1, 1, std::string("pilot!"), false})
                    .show);

    // An episode TMDB has without a name: the title falls back to the code.
    auto unnamed = resolve("/Stuff/Glass.House.S01E02.mkv", {"Glass House", 1, 2, std::nullopt, true});
    ASSERT_TRUE(unnamed.show);
    // TMDB's empty name arrives as no name at all, not as an empty string.
    EXPECT_FALSE(unnamed.episodeName);
    EXPECT_EQ(unnamed.title(), "Glass House S1 E2");

    // The same name with its year is another show key, but the same search.
    EXPECT_TRUE(resolve("/TV/Glass.House.2011.S01E01.mkv", {"Glass House 2011", 1, 1, std::nullopt, true}).show);

    // One search per show and one listing per season, whatever came of them.
    EXPECT_EQ(catalogue.asked("/3/search/tv"), (std::vector<std::string>{"Red Canyon", "Glass House"}));
    // Six calls for Glass House needed season 1 and shared one listing. Red Canyon was refused on
    // its votes before its season was asked for.
    EXPECT_EQ(catalogue.count("/3/tv/"), 1u);
}

TEST_F(ResolveTest, SeasonsTmdbLacksAreEmptyOtherErrorsPass) {
    // Season 3 is not listed (404): remembered as empty.
    for (int round = 0; round < 2; ++round)
        EXPECT_FALSE(resolve("/TV/Glass House/Season 3/Glass House - 01.mkv", {"Glass House", 3, 1, std::nullopt, false})
                         .show);
    // Two rounds but one request: the 404 was kept as a season without episodes.
    EXPECT_EQ(catalogue.count("/3/tv/1/season/3"), 1u);

    // A season that fails otherwise is thrown and asked again next time.
    catalogue.fake.route("/3/tv/1/season/4", test::FakeReply::withStatus(500));
    for (int round = 0; round < 2; ++round)
        EXPECT_THROW(resolve("/TV/Glass.House.S04E01.mkv", {"Glass House", 4, 1, std::nullopt, true}), TMDB::Err);
    // The bound is a minimum, so a client that repeats a failing request within one call passes
    // too.
    EXPECT_GE(catalogue.count("/3/tv/1/season/4"), 2u);

    // A failed search is not remembered either; a name too short is never searched.
    catalogue.fake.route("/3/search/tv", test::FakeReply::withStatus(500));
    EXPECT_THROW(resolve("/TV/Nope.S01E01.mkv", {"Nope", 1, 1, std::nullopt, true}), TMDB::Err);
    EXPECT_FALSE(cache.shows.contains(EpisodeResolver::showKey("Nope")));
    // Taken after the failed search, whose number of requests is not fixed here. The route still
    // answers 500, so a search for "QI" would throw as well as raise the count.
    std::size_t before = catalogue.count("/3/search/tv");
    EXPECT_FALSE(resolve("/TV/QI.S01E01.mkv", {"QI", 1, 1, std::nullopt, true}).show);
    EXPECT_EQ(catalogue.count("/3/search/tv"), before);
}

}  // namespace
}  // namespace orlen
