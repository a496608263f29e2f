// The music views' pure rules: the count words, the album and artist
// searches, the grid's columns, the disc headings and the track row's looks.
#include <gtest/gtest.h>

#include "MediaShell/Pluralize.hpp"
#include "MusicViews/MusicRules.hpp"
#include "MusicViewsSnapshot/MusicViewsSnapshot.hpp"
#include "MusicViews/TrackRow.hpp"

namespace orlen {
namespace {

// Reduces albums to their titles in list order, so one EXPECT_EQ on the result checks which albums
// were kept, how many and in what order.
std::vector<std::string> titles(const std::vector<AlbumGroup>& albums) {
    std::vector<std::string> out;
    for (const auto& a : albums) out.push_back(a.title());
    return out;
}

// Builds a one-off audio track whose entry id is its title. The id is copied from the title before
// the title is moved into the AlbumTrack; the other way round, the id could be taken from an
// emptied string.
AlbumTrack track(std::string title, std::optional<int> number, std::optional<int> disc) {
    UnifiedItem item;
    item.peer = "Dropbox";
    item.entry.id = title;
    item.entry.kind = "audio";
    return AlbumTrack(std::move(title), number, disc, std::nullopt, std::move(item));
}

TEST(MusicRules, CountWords) {
    struct Case {
        std::int64_t n;
        const char *albums, *artists, *tracks;
    };
    // Only 1 takes the singular, zero is plural, and 12345 is written without a thousands
    // separator.
    for (const auto& c : {Case{0, "0 albums", "0 artists", "0 tracks"}, Case{1, "1 album", "1 artist", "1 track"},
                          Case{2, "2 albums", "2 artists", "2 tracks"}, Case{12345, "12345 albums", "12345 artists",
                                                                             "12345 tracks"}}) {
        EXPECT_EQ(Pluralize::albums(c.n), c.albums);
        EXPECT_EQ(Pluralize::artists(c.n), c.artists);
        EXPECT_EQ(Pluralize::tracks(c.n), c.tracks);
    }
    EXPECT_EQ(Pluralize::items(1), "1 item");
}

TEST(MusicRules, AlbumSearchTable) {
    const auto albums = MusicViewsSnapshot::fixtureAlbums(40);
    AlbumFilter filter;
    filter.setAlbums(albums);
    struct Case {
        std::string query;
        std::vector<std::string> kept;  // empty: see `all`
        // Tells a query that keeps the whole list from one that keeps nothing, since `kept` is
        // empty for both "" and "zzzz".
        bool all = false;
    };
    // Words match in any order and with any spacing, and case, accents and letter width are folded
    // away. A query of nothing but whitespace counts as no query and keeps every album.
    const std::vector<Case> cases{
        {"  lanterns   northern ", {"Northern Lights"}},
        {"NORTHERN lights", {"Northern Lights"}},
        {"cafe", {"Soleil de minuit"}},
        {"ｃａｆｅ", {"Soleil de minuit"}},  // full-width letters
        {"CAFÉ", {"Soleil de minuit"}},
        {"aurora", {"Northern Lights"}},    // only in that album's track titles
        {"terrasse solaire", {"Soleil de minuit"}},
        {"1998", {}},                       // the year is not searched
        {"zzzz", {}},
        {"", {}, true},
        {std::string(10000, ' '), {}, true},
        {" \t\n ", {}, true},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters so that the query of 10,000 spaces doesn't flood a failure message.
        SCOPED_TRACE(c.query.substr(0, 40));
        const auto kept = filter.filter(c.query);
        if (c.all)
            EXPECT_EQ(titles(kept), titles(albums));
        else
            EXPECT_EQ(titles(kept), c.kept);
    }
    // A new list is folded again; the same list is not replaced.
    auto fewer = albums;
    // The first fixture album is the one that "northern lanterns" finds, so a filter still
    // answering from the earlier fold would return it here.
    fewer.erase(fewer.begin());
    filter.setAlbums(fewer);
    EXPECT_TRUE(filter.filter("northern lanterns").empty());
}

// Lists given faster than they fold: each stops the fold before it, and a
// query answers from the last list alone; a filter dropped mid-fold waits
// for its worker.
TEST(MusicRules, AlbumSearchOverListsGivenWhileFolding) {
    const auto many = MusicViewsSnapshot::fixtureAlbums(3000, 12);
    const auto few = MusicViewsSnapshot::fixtureAlbums(40);
    auto withoutLights = few;
    // Erases from the copy while the id is read from `few`, whose front stays put; comparing with
    // the front of the list being erased would change the id under way.
    std::erase_if(withoutLights, [&](const AlbumGroup& a) { return a.id() == few.front().id(); });
    struct Case {
        std::string name;
        std::vector<std::vector<AlbumGroup>> lists;  // given one after another, the last one kept
        std::size_t kept;                             // albums "northern lanterns" keeps
    };
    // "northern lanterns" finds the same single album in the long list and in the short one, so
    // for those cases the count alone can't show which list answered.
    for (const auto& c : {Case{"the fixture after a long list", {many, few}, 1},
                          Case{"a list without it after the fixture", {many, few, withoutLights}, 0},
                          Case{"an empty list last", {many, {}}, 0},
                          Case{"the long list last", {few, many}, 1}}) {
        SCOPED_TRACE(c.name);
        AlbumFilter filter;
        // No wait between lists, nor before the query below, so the filter itself has to settle
        // which fold counts.
        for (const auto& list : c.lists) filter.setAlbums(list);
        const auto kept = filter.filter("northern lanterns");
        ASSERT_EQ(kept.size(), c.kept);
        for (const auto& a : kept) EXPECT_EQ(a.id(), few.front().id());
        // An empty query returns the whole list, so its size tells the lists apart: 40 albums for
        // the fixture against 3000 for the long one.
        EXPECT_EQ(filter.filter("").size(), c.lists.back().size());
    }
    {
        // The inner scope runs the destructor straight after setAlbums. There is nothing to
        // expect: the check is that the scope ends without a crash or a hang.
        AlbumFilter dropped;
        dropped.setAlbums(many);
    }
}

TEST(MusicRules, ArtistSearchMatchesTheWholePhrase) {
    auto albums = MusicViewsSnapshot::fixtureAlbums(40);
    const auto artists = MusicOrder::arrange(albums);
    auto names = [](const std::vector<ArtistGroup>& list) {
        std::vector<std::string> out;
        for (const auto& a : list) out.push_back(a.name());
        return out;
    };
    EXPECT_EQ(names(ArtistSearch::filter(artists, "the lanterns")), std::vector<std::string>{"The Lanterns"});
    EXPECT_EQ(names(ArtistSearch::filter(artists, "  THE LANTERNS ")), std::vector<std::string>{"The Lanterns"});
    // Unlike the album search, word order matters: the query must stand in the name as one phrase,
    // though part of the name is enough, as "cafe" shows.
    EXPECT_TRUE(ArtistSearch::filter(artists, "lanterns the").empty());
    EXPECT_EQ(names(ArtistSearch::filter(artists, "cafe")), std::vector<std::string>{"Café Solaire"});
    EXPECT_TRUE(ArtistSearch::filter(artists, "aurora").empty());  // track titles are not searched
    EXPECT_EQ(ArtistSearch::filter(artists, "   ").size(), artists.size());
}

TEST(MusicRules, GridColumns) {
    struct Case {
        double width;
        int columns;
        double each;
    };
    // The widths follow from 18 between columns and at least 168 for each. Four columns need 4 *
    // 168 + 3 * 18 = 726, so 720 gets three of (720 - 36) / 3 = 228. Two would need 354, so 300
    // stays at one, and the count never falls below one, even at width 0.
    for (const auto& c : {Case{720, 3, 228}, Case{726, 4, 168}, Case{760, 4, 176.5}, Case{100, 1, 100},
                          Case{300, 1, 300}, Case{1000, 5, 185.6}, Case{0, 1, 0}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(AlbumGridColumns::count(c.width), c.columns);
        EXPECT_NEAR(AlbumGridColumns::width(c.width, c.columns), c.each, 1e-9);
    }
}

TEST(MusicRules, DiscHeadings) {
    using Discs = std::vector<std::optional<int>>;
    struct Case {
        Discs discs;
        // One entry per track, nullopt where no heading stands above it. The loop indexes this by
        // track, so it must be as long as `discs`.
        std::vector<std::optional<int>> headings;
    };
    // Headings appear only when the album has two different disc numbers, so {1, none, 1} gets
    // none. Then each change of disc is headed, also on a return to an earlier one: {1, 2, 1}
    // gives three headings. A track without a disc number never gets one.
    const std::vector<Case> cases{
        {{1, 1, 1}, {std::nullopt, std::nullopt, std::nullopt}},
        {{std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}},
        {{1, std::nullopt, 1}, {std::nullopt, std::nullopt, std::nullopt}},
        {{1, 1, 2, 2}, {1, std::nullopt, 2, std::nullopt}},
        {{1, std::nullopt, 2}, {1, std::nullopt, 2}},
        {{1, 2, 1}, {1, 2, 1}},
        {{std::nullopt, 2, 3}, {std::nullopt, 2, 3}},
    };
    for (const auto& c : cases) {
        std::vector<AlbumTrack> tracks;
        for (std::size_t i = 0; i < c.discs.size(); ++i) tracks.push_back(track("t" + std::to_string(i), 1, c.discs[i]));
        for (std::size_t i = 0; i < tracks.size(); ++i) EXPECT_EQ(DiscHeadings::headingAt(tracks, i), c.headings[i]) << i;
    }
}

TEST(MusicRules, TrackRowLooks) {
    const auto numbered = track("Harbour Song", 3, std::nullopt);
    const auto bare = track("Untitled", std::nullopt, std::nullopt);
    struct Case {
        bool current, playing, hover;
        TrackRowLook look;
    };
    // Being current outranks hover: the speaker symbol and the 0.06 background stay the same under
    // the pointer, and only `playing` changes the symbol. The cell holds either a symbol or a
    // number, not both.
    for (const auto& c : {Case{false, false, false, {"", "3", false, 0}},
                          Case{false, false, true, {"play.fill", "", false, 0.035}},
                          Case{true, false, false, {"speaker.fill", "", true, 0.06}},
                          Case{true, false, true, {"speaker.fill", "", true, 0.06}},
                          Case{true, true, false, {"speaker.wave.2.fill", "", true, 0.06}},
                          Case{true, true, true, {"speaker.wave.2.fill", "", true, 0.06}}}) {
        // The index 7 differs from the track's own number 3, so the expected "3" shows that the
        // number wins when there is one.
        EXPECT_EQ(TrackRowLook::of(numbered, 7, c.current, c.playing, c.hover), c.look)
            << c.current << c.playing << c.hover;
    }
    // Without a number the cell shows the index.
    EXPECT_EQ(TrackRowLook::of(bare, 7, false, false, false).number, "7");
    EXPECT_EQ(TrackRowLook::accessibleName(numbered), "Track 3, Harbour Song");
    // The index shown in the cell is not spoken: without a number the name is the title alone.
    EXPECT_EQ(TrackRowLook::accessibleName(bare), "Untitled");
    // GLib's file-style size, its number and unit kept together by a no-break space.
    EXPECT_EQ(TrackRow::sizeText(4'200'000), "4.2\u00a0MB");
    // Units are decimal, 1 kB being 1000 bytes, and one decimal is kept even when it is zero.
    EXPECT_EQ(TrackRow::sizeText(870'000), "870.0\u00a0kB");
    EXPECT_EQ(TrackRow::sizeText(0), "0 bytes");
    // A negative size reads as zero. GLib's formatter takes an unsigned size, so -5 passed
    // straight through would come out as an enormous number.
    EXPECT_EQ(TrackRow::sizeText(-5), "0 bytes");
}

}  // namespace
}  // namespace orlen
