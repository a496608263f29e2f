/*
 * Checks how one row of a Netflix viewing list, made of a title line, a link and a date, is turned
 * into a NetflixActivityEntry. The title line decides whether there is an entry at all: it is
 * split from the right into a quoted episode, a label before it and the show's title. The link and
 * the date are read apart from it and merely leave their fields unset when unreadable. The parts
 * are tested first through their own functions, then together through parse and parseAll.
 */
#include <gtest/gtest.h>

#include "MediaLedger/NetflixActivity.hpp"

namespace orlen {
namespace {

// Leaves netflixID and day unset, which matches what parse gives without a link and a date.
NetflixActivityEntry entry(std::string title, std::optional<std::string> label, std::optional<std::int64_t> number,
                           std::optional<std::string> episode) {
    NetflixActivityEntry e{std::move(title)};
    e.seasonLabel = std::move(label);
    e.seasonNumber = number;
    e.episodeTitle = std::move(episode);
    return e;
}

TEST(NetflixActivity, TitleLines) {
    struct Case {
        std::string line;
        // Unset when the line must be refused.
        std::optional<NetflixActivityEntry> want;
    };
    const auto dark = entry("Dark", "Season 2", 2, "Lost and Found");
    // Straight and curly quotes may be mixed, and blanks inside them are trimmed. Only the last
    // piece before the quote becomes the label: "A: Part 2: Chapter 3" keeps "A: Part 2" as title,
    // and "Chapter 3" gives no season number because the word is not Season. A blank label counts
    // as none. With no quoted tail the whole line is the title, so a film keeps its colons. A
    // quoted episode with no title before it is refused, as is a blank line. Bytes that are not
    // valid UTF-8 pass through as they are.
    const std::vector<Case> cases = {
        {"Dark: Season 2: \u201CLost and Found\u201D", dark},
        {"Dark: Season 2: \"Lost and Found\"", dark},
        {"Dark: Season 2: \"Lost and Found\u201D", dark},
        {"Dark: Season 2: \u201CLost and Found\"", dark},
        {" \n\tDark: Season 2: \u201C  Lost and Found \u201D\r\n", dark},
        {"The Crown: Limited Series: \u201CEpisode 1\u201D", entry("The Crown", "Limited Series", std::nullopt, "Episode 1")},
        {"A: Part 2: Chapter 3: \u201CFinale\u201D", entry("A: Part 2", "Chapter 3", std::nullopt, "Finale")},
        {"Bluey:\u00A0 :  \u201CKeepy Uppy\u201D", entry("Bluey", std::nullopt, std::nullopt, "Keepy Uppy")},
        {"Glass Onion", entry("Glass Onion", std::nullopt, std::nullopt, std::nullopt)},
        // The walk stops at the inner quote: nothing between, so no tail.
        {"Show: \"Say \"Hi\"\"", entry("Show: \"Say \"Hi\"\"", std::nullopt, std::nullopt, std::nullopt)},
        // A quote with a mark joined to it is no quote.
        {"Show: \u201CA \"\u0301b\u201D", entry("Show", std::nullopt, std::nullopt, "A \"\u0301b")},
        {"Show: \u201Cab\u201D\u0301", entry("Show: \u201Cab\u201D\u0301", std::nullopt, std::nullopt, std::nullopt)},
        // Line breaks are trimmed only from the whole line.
        {"Show: Season 1\n: \u201Cx\u201D", entry("Show", "Season 1\n", 1, "x")},
        {"\u201COnly quoted\u201D", std::nullopt},
        {"  : \u201COnly quoted\u201D", std::nullopt},
        {"", std::nullopt},
        {" \t\u2028\n", std::nullopt},
        {"\xFF\xFE: \"bad\"", entry("\xFF\xFE", std::nullopt, std::nullopt, "bad")},
    };
    for (const auto& c : cases) {
        auto got = NetflixActivity::parse(c.line, std::nullopt, std::nullopt);
        EXPECT_EQ(got, c.want) << c.line;
    }
    EXPECT_TRUE(dark.isEpisode());
    // Without a quoted part there is no episode, so a bare title reads as something other than
    // one.
    EXPECT_FALSE(NetflixActivity::parse("Glass Onion", std::nullopt, std::nullopt)->isEpisode());
}

TEST(NetflixActivity, SeasonNumbers) {
    // The number must follow the whole word "season", in any case, after white space, and have one
    // to four digits that end at a word boundary. So "Season 12345" and "Season 3rd" give nothing,
    // and neither does "Preseason 3". A failed match does not end the search: "Season x, Season
    // 7." gives 7. The first good match wins, hence 4 for "Season 4: Season 5". Accented letters
    // and combining marks count as part of a word.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"Season 2", 2}, {"SEASON 3", 3}, {"season\t\u00A012", 12}, {"The Season 9999", 9999}, {"Season 0", 0},
        {"Season 12345", std::nullopt}, {"Season 3rd", std::nullopt}, {"Preseason 3", std::nullopt},
        {"Season3", std::nullopt}, {"Season 4: Season 5", 4}, {"Season x, Season 7.", 7}, {"season_2 season 8", 8},
        {"Limited Series", std::nullopt}, {"\u00E9season 2", std::nullopt}, {"-Season 2-", 2}, {"Season 2\u0301", std::nullopt},
    };
    for (const auto& [label, want] : cases) EXPECT_EQ(NetflixActivity::seasonNumber(label), want) << label;
}

TEST(NetflixActivity, LinksAndDays) {
    // The id is the run of digits after "/title/" or "/reportproblem/", matched with case. A
    // "/title/" without digits is passed over and the search goes on, which is how
    // "/title/abc/title/81" gives 81.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> links = {
        {"https://www.netflix.com/title/80100172?trkid=1", "80100172"},
        {"/reportproblem/80100172", "80100172"},
        {"https://x/title/abc/title/81", "81"},
        {"https://x/Title/81", std::nullopt},
        {"https://x/watch/81", std::nullopt},
        {"/title/", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [link, want] : links) {
        // The view points into the table's own string, which outlives the call.
        EXPECT_EQ(NetflixActivity::netflixID(link ? std::optional<std::string_view>(*link) : std::nullopt), want)
            << link.value_or("(none)");
    }

    // Order is month, day, year. A year below 100 gets 2000 added, so 99 is 2099; 100 stays as it
    // is and is padded to "0100". Months run from 1 to 12 and days from 1 to 31 with no look at
    // the month's length, so 2/30/2024 passes. Blanks and tabs around the date are trimmed, but a
    // line break, a sign or an inner blank makes it unreadable.
    const std::vector<std::pair<std::string, std::optional<std::string>>> days = {
        {"1/5/24", "2024-01-05"}, {"12/31/2023", "2023-12-31"}, {"2/30/2024", "2024-02-30"}, {" 01/05/0\t", "2000-01-05"},
        {"1/5/99", "2099-01-05"}, {"1/5/100", "0100-01-05"}, {"1/5/12345", "12345-01-05"},
        {"13/1/2024", std::nullopt}, {"0/1/2024", std::nullopt}, {"1/32/2024", std::nullopt}, {"1/5", std::nullopt},
        {"2024-01-05", std::nullopt}, {"1 / 5 / 24", std::nullopt}, {"+1/5/24", std::nullopt},
        {"12/31/-5", std::nullopt}, {"1/5/24/1", std::nullopt}, {"1//24", std::nullopt}, {"\n1/5/24", std::nullopt},
        {"1/5/99999999999999999999", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, want] : days) EXPECT_EQ(NetflixActivity::isoDay(text), want) << text;
    EXPECT_EQ(NetflixActivity::isoDay(std::nullopt), std::nullopt);

    auto row = NetflixActivity::parse("Glass Onion", "/title/81458416", "12/23/22");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->netflixID, "81458416");
    EXPECT_EQ(row->day, "2022-12-23");
    EXPECT_EQ(row->appleTVDeepLink(), "nflx://www.netflix.com/title/81458416");
    // The link is built from the id, so an entry without one has none.
    EXPECT_EQ(NetflixActivityEntry("x").appleTVDeepLink(), std::nullopt);
    // Neither a bad link nor a bad date keeps the row out.
    EXPECT_EQ(NetflixActivity::parse("Glass Onion", "nowhere", "soon"), NetflixActivityEntry("Glass Onion"));
}

TEST(NetflixActivity, ParseAllKeepsRowOrderAndCountsSkips) {
    // The blank row has a good link and date but is skipped all the same, since only the title
    // line decides.
    auto parsed = NetflixActivity::parseAll({{"Dark: Season 1: \u201CSecrets\u201D", "/title/80100172", "1/5/24"},
                                             {"   ", "/title/1", "1/5/24"},
                                             {"Glass Onion", std::nullopt, std::nullopt}});
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(parsed.skipped, 1u);
    // The second entry comes from the third row: skipped rows leave no gap, so an index into
    // entries is no row number.
    EXPECT_EQ(parsed.entries[0].title, "Dark");
    EXPECT_EQ(parsed.entries[0].netflixID, "80100172");
    EXPECT_EQ(parsed.entries[1].title, "Glass Onion");
    EXPECT_EQ(NetflixActivity::parseAll({}).skipped, 0u);
}

}  // namespace
}  // namespace orlen
