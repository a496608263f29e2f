// The Up Next card's words: the episode codes, the status rules, the tooltip
// and the address a click opens.
#include <gtest/gtest.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "../Channels/ChannelTestSupport.hpp"
#include "UpNextShows.hpp"
#include "Watching/UpNextCalendar.hpp"
#include "Watching/UpNextCardText.hpp"

namespace orlen {
namespace {

// Checks words and addresses made from plain values, with no widgets. Tables cover the episode
// codes and the click address; the status and tooltip tests build shows and airings around the one
// fixed moment in the fixture, so ages and offsets can be exact. Those tests change a show step by
// step, so a later check still carries the settings made before it.
ScheduledEpisode ep(std::int64_t season, std::optional<std::int64_t> number) {
    ScheduledEpisode e;
    e.season = season;
    e.number = number;
    return e;
}

// Order of input does not matter: 5, 3, 4 comes out as the run E3 to E5. With 3 and 5 there is a
// gap, so both are written out. A repeated 3 is kept twice and starts no range, and an episode
// without a number reads Special.
TEST(UpNextCalendar, CodesTable) {
    struct Case {
        std::vector<ScheduledEpisode> in;
        std::string out;
    } cases[] = {
        {{}, ""},
        {{ep(2, 7)}, "S2 E7"},
        {{ep(1, 5), ep(1, 3), ep(1, 4)}, "S1 E3\u2013E5"},
        {{ep(1, 3), ep(1, 5)}, "S1 E3, S1 E5"},
        {{ep(1, 3), ep(1, 3), ep(1, 5)}, "S1 E3, S1 E3, S1 E5"},
        {{ep(2, 1), ep(3, 2)}, "S2 E1, S3 E2"},
        {{ep(4, 1), ep(4, std::nullopt)}, "S4 E1, S4 Special"},
    };
    for (const auto& c : cases) EXPECT_EQ(UpNextCalendar::codes(c.in), c.out);
}


class UpNextCardTextTest : public ::testing::Test {
protected:
    Shows at{1.78e9, LocalDays()};
};

TEST_F(UpNextCardTextTest, StatusRules) {
    // With airings and scheduleOKAt both cleared, only the status word is left to choose between
    // the two lines.
    auto ended = at.show(std::nullopt, std::nullopt);
    ended.airings.reset();
    ended.scheduleOKAt.reset();
    ended.status = "Canceled";
    EXPECT_EQ(UpNextCardText::statusLine(ended, at.now, "en_US"), "Ended");
    ended.status = "Returning Series";
    EXPECT_EQ(UpNextCardText::statusLine(ended, at.now, "en_US"), "No dates yet");

    // The show stands at S2 E5 and the last airing is that same episode, so nothing is waiting to
    // be seen.
    auto caught = at.show(2, 5);
    caught.lastAiring = at.airing(2, 5, -3);
    EXPECT_EQ(UpNextCardText::statusLine(caught, at.now, "en_US"), "Caught up \u00B7 S2 E5");

    // Episodes 6 and 7 share the offset 3 and fold into one range; 8, at offset 10, stays out of
    // it. Only the start is compared, which leaves the day words free.
    auto two = at.show(2, 5);
    two.airings = std::vector{at.airing(2, 6, 3), at.airing(2, 7, 3), at.airing(2, 8, 10)};
    const std::string line = UpNextCardText::statusLine(two, at.now, "en_US");
    EXPECT_TRUE(line.starts_with("S2 E6\u2013E7 \u00B7 ")) << line;

    // An unseen aired episode wins: the line, the note and the tooltip speak of it.
    auto unseen = at.show(2, 4);
    // The show stands at E4, so E5 is the unseen one. The note must name its network, NHK, and not
    // Other from the coming E6.
    unseen.lastAiring = at.airing(2, 5, -1, "NHK", true);
    unseen.airings = std::vector{at.airing(2, 6, 3, "Other", true)};
    EXPECT_TRUE(UpNextCardText::statusLine(unseen, at.now, "en_US").starts_with("S2 E5 \u00B7 aired"));
    EXPECT_EQ(UpNextCardText::broadcastNote(unseen, at.now), " \u00B7 NHK (JP)");
    EXPECT_NE(UpNextCardText::helpText(unseen, std::nullopt, at.now, "en_US").find(". S2 E5 aired"), std::string::npos);
    // An empty network name drops the whole note, the country with it.
    unseen.lastAiring = at.airing(2, 5, -1, "", true);
    EXPECT_EQ(UpNextCardText::broadcastNote(unseen, at.now), "");
}

TEST_F(UpNextCardTextTest, TooltipParts) {
    auto show = at.show(std::nullopt, std::nullopt);
    show.airings.reset();
    auto channel = ChannelCatalog::channel("netflix", *test::freshDefaults());
    // An age of exactly staleAfter still counts as fresh, so no date is mentioned. The capital in
    // Auto matters too: only the lower-case word below brings the sentence about what was watched.
    show.scheduleOKAt = at.now - UpNextCardText::staleAfter;
    show.addedHow = "Auto";
    EXPECT_EQ(UpNextCardText::helpText(show, channel, at.now, "en_US"),
              "Show on Netflix. Click to open it on its channel.");
    show.scheduleOKAt = at.now - UpNextCardText::staleAfter - 1;
    show.addedHow = "auto";
    const std::string text = UpNextCardText::helpText(show, channel, at.now, "en_US");
    EXPECT_NE(text.find(". Added from what you watched. Dates as of "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(". Click to open it on its channel."));
}

TEST_F(UpNextCardTextTest, ClickTargetKeepsOnlyTheChannelsOwnPages) {
    auto defaults = test::freshDefaults();
    const auto netflix = *ChannelCatalog::channel("netflix", *defaults);
    const auto sites = ChannelSearch::publicSites();
    auto show = at.show(std::nullopt, std::nullopt);
    // The fallback is worked out once from the same channel, name and sites that clickTarget is
    // given.
    const std::string search = ChannelSearch::searchURL(netflix, show.name, sites);
    struct Case {
        std::string lastURL;
        bool kept;
    } cases[] = {
        {"javascript:alert(1)", false},
        {"https://www.hulu.com/watch/1", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
        {"https://www.netflix.com/watch/81", true},
        {"https://evil-www.netflix.com.example/x", false},
    };
    // A kept page comes back unchanged. The last row merely contains the channel's host inside a
    // longer name, so it gives the search address.
    for (const auto& c : cases) {
        show.lastURL = c.lastURL;
        EXPECT_EQ(UpNextCardText::clickTarget(show, netflix, std::nullopt, sites), c.kept ? c.lastURL : search)
            << c.lastURL;
    }
    // A subdomain counts as on the site: the site's host follows a dot.
    EXPECT_TRUE(UpNextCardText::onSite("https://m.www.netflix.com/a", "www.netflix.com"));
}

}  // namespace
}  // namespace orlen
