// The title rules of watch evidence and the evidence rules apart from the
// store: show names, normalised names, episodes, the followed show a name
// points at, the minute rule and the split of pending ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "UpNext/UpNextStore.hpp"
#include "UpNext/EvidenceRules.hpp"

namespace orlen {
namespace {

// Feeds tables of page titles and names to the static title rules of UpNextStore and to
// EvidenceRules, with no store, ledger or file involved. The title tests cover the steps from a
// raw title to a show name, an episode and a normalised name; the later tests cover how such a
// name finds a followed show and when watched seconds count. Each table row prints its input on
// failure, so one wrong row does not hide the others.
TEST(WatchTitles, TheShowNameIsTheTitleBeforeItsEpisodeMarker) {
    // The S02.E05 form is cut after a mere blank, while 2x03 and Episode 5 need a separator such
    // as a dash, colon or bar before them. Quotes and bullets around the name go, and its letter
    // case stays.
    const struct {
        const char* title;
        const char* name;
    } cases[] = {
        {"The Office - S2E3", "The Office"},
        {"The Office: Season 2", "The Office"},
        {"The Office - 2x03", "The Office"},
        {"The Office 2x03", "The Office 2x03"},  // no separator before the marker
        {"The Office | Episode 5", "The Office"},
        {"The Office Episode 5", "The Office Episode 5"},
        {"the office s02.e05 - Pilot", "the office"},
        {"\u201CDark\u201D \u2013 Season 1", "Dark"},
        {"\u2022 Severance \u2022", "Severance"},
        {"S01E02", "S01E02"},  // nothing left: the whole title
        {"  :- ", "  :- "},
    };
    for (const auto& c : cases) EXPECT_EQ(UpNextStore::showName(c.title), c.name) << c.title;
}

TEST(WatchTitles, TheEpisodeWantsTwoNumbersFromOneOfThreeMarkers) {
    // The markers are Season with Episode, SnEn and NxN. Text without digits may stand between
    // Season and Episode, so "Season 3 - Episode 7" gives {3, 7}. With two markers in a title the
    // first one wins.
    const struct {
        const char* title;
        std::optional<EpisodeKey> episode;
    } cases[] = {
        {"Show: Season 2 Episode 5", EpisodeKey{2, 5}},
        {"Show S02E05", EpisodeKey{2, 5}},
        {"Show - s2 . e5", EpisodeKey{2, 5}},
        {"Show 2x05", EpisodeKey{2, 5}},
        {"Show: Season 3 - Episode 7", EpisodeKey{3, 7}},
        {"Show: Season 3, Part 1 - Episode 7", std::nullopt},  // a digit between the two
        {"Show Episode 5", std::nullopt},
        {"Show Season 2", std::nullopt},
        {"S2E5x", std::nullopt},  // no word end after the number
        {"Show 12x345 and 1x02", EpisodeKey{12, 345}},
    };
    for (const auto& c : cases) EXPECT_EQ(UpNextStore::episode(c.title), c.episode) << c.title;
}

TEST(WatchTitles, NormalisingKeepsLettersOfAnyScriptAndOneSpaceBetweenWords) {
    // An apostrophe vanishes without splitting the word, and the blanks left around a removed sign
    // shrink to one space. A lone tab stays as it is; only a run of blanks becomes a space.
    const struct {
        const char* text;
        const char* normalized;
    } cases[] = {
        {"Grey's Anatomy", "greys anatomy"},
        {"New & Popular", "new popular"},
        {"  The   Office:  US ", "the office us"},
        {"Кухня \u2014 Сезон", "кухня сезон"},
        {"\u00C9LITE", "\u00E9lite"},
        {"a\tb", "a\tb"},
        {"a\t\nb", "a b"},
        {"!!!", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UpNextStore::normalize(c.text), c.normalized) << c.text;
    // Pins the size of the set, so adding or removing a generic title needs this number changed
    // too.
    EXPECT_EQ(UpNextStore::genericTitles.size(), 25u);
    // These are normalised forms: "new popular" is what "New & Popular" becomes. The empty text is
    // generic as well, which covers titles made of signs only, such as "!!!".
    for (const char* generic : {"", "home", "continue watching", "new popular", "settings"})
        EXPECT_TRUE(UpNextStore::isGeneric(generic)) << generic;
    EXPECT_FALSE(UpNextStore::isGeneric("the office"));
}

TEST(WatchTitles, LongRunsOfBlanksAreReadInOnePassAndOtherTextGivesNoAnswer) {
    // Blanks before and after a marker's first letters: read once, not
    // tried again from every blank.
    const std::string blanks(1990, ' ');
    // None of these holds a complete marker, so the whole title comes back with its blanks.
    for (const std::string& title : {"a" + blanks + "x", "S1" + blanks + "x", "Season" + blanks + "x"})
        EXPECT_EQ(UpNextStore::showName(title), title);
    EXPECT_EQ(UpNextStore::showName("-" + blanks + "x"), "x");
    EXPECT_EQ(UpNextStore::showName("Show" + blanks + "-" + blanks + "S1" + blanks + "E2"), "Show");
    EXPECT_EQ(UpNextStore::episode("S1" + blanks + "E2"), (EpisodeKey{1, 2}));
    // Bytes that are not valid UTF-8 give no name at all, unlike a readable title with nothing
    // left after the cut, which comes back whole.
    EXPECT_EQ(UpNextStore::showName("\xff\xfe"), std::nullopt);
    EXPECT_EQ(UpNextStore::episode("\xff S1E1"), std::nullopt);
}

FollowedShow named(const std::string& name) {
    FollowedShow show;
    show.name = name;
    return show;
}

TEST(WatchEvidenceRules, ANameReachesAFollowedShowExactlyOrAtAWordsEnd) {
    // The order matters, as "Lost" stands before "Lost in Space". Matching runs both ways: "lost
    // at sea" starts with a show's name, and "dark" is itself the start of "Dark Matter". The
    // four-character minimum holds for the second way only, so "you are here" still reaches "You".
    const std::vector<FollowedShow> shows = {named("You"), named("Lost"), named("Lost in Space"), named("Dark Matter")};
    const struct {
        const char* name;
        std::optional<std::size_t> show;
    } cases[] = {
        {"you", 0},
        {"young sheldon", std::nullopt},
        {"lost in space", 2},  // the exact name wins over the earlier prefix
        {"lost in space 2", 1},  // the first prefix in list order
        {"lost at sea", 1},
        {"dark", 3},
        {"dar", std::nullopt},  // under four characters: equal names only
        {"dark matters", std::nullopt},
        {"you are here", 0},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(EvidenceRules::matchingShow(shows, c.name), c.show) << c.name;
}

TEST(WatchEvidenceRules, MinutesSplitsAndWholeSeconds) {
    // The arguments are the total after a tick and the tick's own length. Only the tick that
    // reaches 60 passes: 62 - 5 = 57 was still below, but 65 - 5 = 60 had already got there, so a
    // later tick does not count the minute again.
    EXPECT_TRUE(EvidenceRules::passedMinute(60, 5));
    EXPECT_TRUE(EvidenceRules::passedMinute(62, 5));
    EXPECT_FALSE(EvidenceRules::passedMinute(65, 5));
    EXPECT_FALSE(EvidenceRules::passedMinute(60.5, 0.5));  // a sub-second tick never
    EXPECT_FALSE(EvidenceRules::passedMinute(std::nan(""), 5));

    const double inf = std::numeric_limits<double>::infinity();
    auto split = EvidenceRules::split({{"a", "x", "d", 0.4}, {"b", "x", "d", 1.5}, {"c", "x", "d", 0},
                                       {"d", "x", "d", -3}, {"e", "x", "d", inf}, {"f", "x", "d", 300.5}});
    // Less than a second is kept as a remainder, and a finite second or more is ready. Zero,
    // negative and infinite ticks land in neither list.
    EXPECT_EQ(split.remainders, (std::vector<PendingTick>{{"a", "x", "d", 0.4}}));
    EXPECT_EQ(split.ready, (std::vector<PendingTick>{{"b", "x", "d", 1.5}, {"f", "x", "d", 300.5}}));

    EXPECT_EQ(EvidenceRules::wholeSeconds(1.5), 2);
    // Halves round up: rounding to the even neighbour would give 300 here, though it would also
    // turn 1.5 into 2.
    EXPECT_EQ(EvidenceRules::wholeSeconds(300.5), 301);
    EXPECT_EQ(EvidenceRules::wholeSeconds(300.4), 300);
    // No integer type can hold this value, so there is no answer instead of an undefined
    // conversion.
    EXPECT_EQ(EvidenceRules::wholeSeconds(1e300), std::nullopt);

    FollowedShow marked;
    marked.lastSeenSeason = 2;
    marked.lastSeenEpisode = 5;
    EXPECT_FALSE(EvidenceRules::advances({2, 5}, marked));
    // Seasons are compared before episodes, so S1 E9 is behind S2 E5 in spite of its higher
    // number. An equal episode is no advance either.
    EXPECT_FALSE(EvidenceRules::advances({1, 9}, marked));
    EXPECT_TRUE(EvidenceRules::advances({2, 6}, marked));
    EXPECT_TRUE(EvidenceRules::advances({3, 1}, marked));
    // With no marks yet any episode advances, here even one of season 0.
    EXPECT_TRUE(EvidenceRules::advances({0, 1}, FollowedShow{}));
}

}  // namespace
}  // namespace orlen
