// Folding a shelf's items into films and shows, the episode order, next up,
// and how many tiles fit a shelf row.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "MediaShell/ShelfGrouping.hpp"

namespace orlen {
namespace {

// Builds a video item. The id is copied, not moved, into the entry because the title fallback and
// the artwork address still read it afterwards. An empty title becomes the id, and a missing
// season or episode leaves the entry's field at its default.
UnifiedItem ep(std::string peer, std::string id, std::optional<std::string> series, std::optional<int> season = {},
               std::optional<int> episode = {}, std::string title = "") {
    UnifiedItem i;
    i.peer = std::move(peer);
    i.entry.id = id;
    i.entry.title = title.empty() ? id : title;
    i.entry.kind = "video";
    i.entry.series = std::move(series);
    if (season) i.entry.season = *season;
    if (episode) i.entry.episode = *episode;
    i.artworkURL = "http://127.0.0.1/art/" + id;
    return i;
}

std::vector<std::string> entryIDs(const std::vector<ShelfEntry>& entries) {
    std::vector<std::string> out;
    for (auto& e : entries) out.push_back(e.id());
    return out;
}

std::vector<std::string> itemIDs(const std::vector<UnifiedItem>& items) {
    std::vector<std::string> out;
    for (auto& i : items) out.push_back(i.entry.id);
    return out;
}

// The separator between library and series name in a show's id. It has to be a string of its own:
// written inline as "\x1fBear", the hex escape would also swallow the letters B, e and a.
const std::string US = "\x1f";

TEST(ShelfGrouping, FoldsSeriesPerLibraryWhereTheirFirstEpisodeStood) {
    EXPECT_TRUE(ShelfGrouping::group({}).empty());
    // The input mixes the cases on purpose: b3 comes before b1, both libraries have a "Bear", f2
    // has an empty series name and so counts as a film, two series names differ only by the year,
    // and f1 occurs twice.
    auto entries = ShelfGrouping::group({
        ep("Den", "f1", std::nullopt),
        ep("Den", "b3", "Bear", 1, 3),
        ep("Den", "f2", std::string("")),
        ep("Study", "b9", "Bear", 1, 1),
        ep("Den", "b1", "Bear", 1, 1),
        ep("Den", "w1", "Doctor Who (2005)", 1, 1),
        ep("Den", "w2", "Doctor Who", 1, 1),
        ep("Den", "f1", std::nullopt),
    });
    // Eight items give seven entries. Only b1 is absorbed, into the show that b3 opened at the
    // second place, while the repeated f1 stays as a second film.
    EXPECT_EQ(entryIDs(entries),
              (std::vector<std::string>{"film:f1", "show:Den" + US + "Bear", "film:f2", "show:Study" + US + "Bear",
                                        "show:Den" + US + "Doctor Who (2005)", "show:Den" + US + "Doctor Who",
                                        "film:f1"}));
    const Show* bear = entries[1].showValue();
    // Stops here if the entry is not a show, because the next line dereferences the pointer.
    ASSERT_NE(bear, nullptr);
    EXPECT_EQ(itemIDs(bear->episodes), (std::vector<std::string>{"b1", "b3"}));
    EXPECT_EQ(entries[1].title(), "Bear");
    EXPECT_EQ(entries[1].artworkURL(), "http://127.0.0.1/art/b1") << "the first episode in order";
    EXPECT_EQ(entries[0].title(), "f1");
    EXPECT_EQ(entries[3].showValue()->subtitle(), "1 episode");
    // Without a first episode there is nothing to take artwork from, so the result is empty rather
    // than an empty string.
    EXPECT_EQ(ShelfEntry::show(Show{"Den", "Empty", {}}).artworkURL(), std::nullopt);
}

TEST(ShelfGrouping, EpisodeOrderIsSeasonEpisodeThenTitleAndStable) {
    // These two tie on season, episode and title, so only a stable sort is sure to keep them in
    // input order.
    auto same1 = ep("P", "same1", "S", 1, 2, "Same");
    auto same2 = ep("P", "same2", "S", 1, 2, "Same");
    auto out = ShelfGrouping::ordered({ep("P", "s2e1", "S", 2, 1), same1, ep("P", "s1e3", "S", 1, 3), same2,
                                       ep("P", "none", "S", std::nullopt, std::nullopt, "Zed"),
                                       ep("P", "e5", "S", std::nullopt, 5)});
    // A missing number sorts before any given one. Both items without a season precede season 1,
    // and of those "none" precedes "e5" because it lacks an episode as well.
    EXPECT_EQ(itemIDs(out), (std::vector<std::string>{"none", "e5", "same1", "same2", "s1e3", "s2e1"}));
    // Titles by code point: upper case before lower, "é" after "z".
    auto titles = ShelfGrouping::ordered({ep("P", "3", "S", {}, {}, "\u00e9t\u00e9"), ep("P", "2", "S", {}, {}, "zoo"),
                                          ep("P", "1", "S", {}, {}, "Zoo"), ep("P", "4", "S", {}, {}, "e\u0301a")});
    // Titles are compared in composed form. The fourth title starts with a plain e plus a
    // combining accent, which by raw code points would sort before "zoo". Composed, it starts with
    // é and lands after "zoo", then before "été" because a precedes t.
    EXPECT_EQ(itemIDs(titles), (std::vector<std::string>{"1", "2", "4", "3"}));
}

TEST(ShelfGrouping, ShowCountsAndSubtitles) {
    struct Case {
        std::vector<UnifiedItem> episodes;
        std::size_t seasons;
        std::string subtitle;
    };
    // An episode without a season counts as an episode but adds no season, so the last case has 2
    // seasons and 5 episodes. The subtitle leaves seasons out when there are none or just one.
    const std::vector<Case> cases = {
        {{}, 0, "0 episodes"},
        {{ep("P", "a", "S", 1, 1)}, 1, "1 episode"},
        {{ep("P", "a", "S"), ep("P", "b", "S")}, 0, "2 episodes"},
        {{ep("P", "a", "S", 1, 1), ep("P", "b", "S", 1, 2), ep("P", "c", "S", 2, 1), ep("P", "d", "S", 2, 2),
          ep("P", "e", "S")},
         2,
         "2 seasons, 5 episodes"},
    };
    for (const auto& c : cases) {
        Show s{"P", "S", c.episodes};
        EXPECT_EQ(s.seasonCount(), c.seasons);
        EXPECT_EQ(s.subtitle(), c.subtitle);
    }
    Show a{"P", "S", {ep("P", "a", "S", 1, 1)}};
    Show b{"P", "S", {ep("Q", "a", "T", 9, 9, "other")}};
    EXPECT_EQ(a, b) << "only peer, name and the episodes' ids count";
    b.episodes.push_back(ep("P", "z", "S"));
    EXPECT_FALSE(a == b);
}

TEST(ShelfGrouping, NextUpIsTheFirstUnfinishedOrStartsOver) {
    Show show{"P", "S", {ep("P", "1", "S", 1, 1), ep("P", "2", "S", 1, 2), ep("P", "3", "S", 1, 3)}};
    struct Case {
        std::set<std::string> finished;
        std::string next;
        int asked;
    };
    // The third number is how often the predicate runs. With 1 and 3 finished, the search asks
    // about 1, then 2, and stops there. With all three finished it asks three times and falls back
    // to the first episode without asking again.
    for (const Case& c : std::vector<Case>{{{}, "1", 1}, {{"1", "2"}, "3", 3}, {{"1", "3"}, "2", 2},
                                            {{"1", "2", "3"}, "1", 3}}) {
        int asked = 0;
        auto* next = ShelfGrouping::nextUp(show, [&](const UnifiedItem& i) {
            ++asked;
            return c.finished.contains(i.entry.id);
        });
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->entry.id, c.next);
        EXPECT_EQ(asked, c.asked);
    }
    EXPECT_EQ(ShelfGrouping::nextUp(Show{"P", "S", {}}, [](const UnifiedItem&) { return false; }), nullptr);
}

TEST(ShelfMetrics, RowCapacityAndOverflow) {
    // Stands for "no limit", the answer when the width or the tile size is zero, negative or not a
    // number.
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    const double nan = std::nan("");
    struct Case {
        double width, tile, spacing, inset;
        std::int64_t fits;
    };
    // The expected count is (width - 2 × inset + spacing) / (tile + spacing), rounded down and at
    // least 1. One spacing is added back because the last tile has no gap after it. At 389 this is
    // 371 / 186, just short of two.
    const std::vector<Case> cases = {
        {1000, 168, 18, 18, 5},      // 964 usable: 982 / 186 = 5.28
        {0, 168, 18, 18, largest},   // not measured yet
        {nan, 168, 18, 18, largest},
        {-5, 168, 18, 18, largest},
        {1000, 0, 18, 18, largest},
        {1000, nan, 18, 18, largest},
        {100, 168, 18, 18, 1},       // a tile wider than the row
        {40, 10, 0, 30, 1},          // insets eat the row
        {204, 168, 18, 18, 1},       // exactly one
        {390, 168, 18, 18, 2},       // exactly two: 354 + 18 = 372 = 2 × 186
        {389, 168, 18, 18, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShelfMetrics::fits(c.width, c.tile, c.spacing, c.inset), c.fits)
            << c.width << " " << c.tile << " " << c.spacing << " " << c.inset;
    // An unmeasured row has no limit, so even a million tiles do not overflow it.
    EXPECT_FALSE(ShelfMetrics::overflows(1'000'000, 0, 168, 18, 18));
    EXPECT_TRUE(ShelfMetrics::overflows(2, 100, 168, 18, 18));
    EXPECT_FALSE(ShelfMetrics::overflows(1, 100, 168, 18, 18));
    // A row of 1000 fits five tiles, so overflow begins with the sixth: a count equal to the
    // capacity still fits.
    EXPECT_FALSE(ShelfMetrics::overflows(5, 1000, 168, 18, 18));
    EXPECT_TRUE(ShelfMetrics::overflows(6, 1000, 168, 18, 18));
}

}  // namespace
}  // namespace orlen
