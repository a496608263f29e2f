// Album grouping of a fixture listing with a loopback base: which tracks
// form one album, the names, year and cover it shows, its track order and
// artists, and the addresses its tracks stream from.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "Music/MusicFixture.hpp"
#include "Music/MusicGrouping.hpp"

namespace orlen {
namespace {

using musictest::base;
MeshEntry audio(const std::string& id) { return musictest::listed(id); }

MusicRow tagged(std::optional<std::string> artist, std::optional<std::string> album, std::optional<std::string> title) {
    MusicRow row;
    row.taggedAt = 1.7e9;
    row.artist = std::move(artist);
    row.album = std::move(album);
    row.title = std::move(title);
    return row;
}

const AlbumGroup* find(const std::vector<AlbumGroup>& albums, const std::string& title) {
    auto it = std::find_if(albums.begin(), albums.end(), [&](const AlbumGroup& g) { return g.title() == title; });
    return it == albums.end() ? nullptr : &*it;
}

std::vector<std::string> titles(const AlbumGroup& g) {
    std::vector<std::string> out;
    for (const auto& t : g.tracks()) out.push_back(t.title());
    return out;
}

TEST(MusicGrouping, FoldedKeysJoinOneGroupShowingTheFirstSpelling) {
    auto r = MusicGrouping::group({audio("Artist/Album/01 One.mp3"), audio("artist/ALBUM/02 Two.mp3")}, {}, base);
    ASSERT_EQ(r.albums.size(), 1u);
    const AlbumGroup& g = r.albums[0];
    EXPECT_EQ(g.artist(), "Artist");
    EXPECT_EQ(g.title(), "Album");
    EXPECT_EQ(g.id(), AlbumGroup::key("Artist", "Album"));
    EXPECT_EQ(g.peer(), "Dropbox");
    EXPECT_TRUE(g.provisional());
    EXPECT_EQ(titles(g), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(g.tracks()[1].item().streamURL, base + "/stream/artist/ALBUM/02%20Two.mp3");
    EXPECT_EQ(g.tracks()[1].item().entry, audio("artist/ALBUM/02 Two.mp3"));
}

TEST(MusicGrouping, HalfReadAlbumIsTwoGroupsUntilItsTagsAgree) {
    std::vector<MeshEntry> entries{audio("Band/Album/01 a.mp3"), audio("Band/Album/02 b.mp3"),
                                   audio("Band/Album/03 c.mp3")};
    MusicRows rows{{"Band/Album/02 b.mp3", tagged("Band", "Album (Deluxe)", "Bee")}};
    auto r = MusicGrouping::group(entries, rows, base);
    ASSERT_EQ(r.albums.size(), 2u);
    const AlbumGroup* folder = find(r.albums, "Album");
    const AlbumGroup* tags = find(r.albums, "Album (Deluxe)");
    ASSERT_TRUE(folder && tags);
    EXPECT_TRUE(folder->provisional());
    EXPECT_EQ(titles(*folder), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(tags->provisional());
    EXPECT_EQ(titles(*tags), (std::vector<std::string>{"Bee"}));

    // Tags naming the folder's album (another spelling, same key) turn the
    // whole group tag-named with that spelling; the others keep folder titles.
    rows = {{"Band/Album/03 c.mp3", tagged("BAND", "album", "Sea")}};
    r = MusicGrouping::group(entries, rows, base);
    ASSERT_EQ(r.albums.size(), 1u);
    EXPECT_FALSE(r.albums[0].provisional());
    EXPECT_EQ(r.albums[0].artist(), "BAND");
    EXPECT_EQ(r.albums[0].title(), "album");
    EXPECT_EQ(titles(r.albums[0]), (std::vector<std::string>{"a", "b", "Sea"}));
}

TEST(MusicGrouping, YearAndCoverFromTheFirstListedTrackThatHasThem) {
    std::vector<MeshEntry> entries{audio("A/B/03 three.mp3"), audio("A/B/01 one.mp3"), audio("A/B/02 two.mp3")};
    MusicRows rows;
    rows["A/B/01 one.mp3"].year = 1999;
    rows["A/B/01 one.mp3"].artwork = "/covers/first cover.jpg";
    rows["A/B/02 two.mp3"].year = 2001;
    rows["A/B/02 two.mp3"].artwork = "/covers/second.png";
    auto r = MusicGrouping::group(entries, rows, base);
    ASSERT_EQ(r.albums.size(), 1u);
    const AlbumGroup& g = r.albums[0];
    EXPECT_EQ(g.year(), 1999);
    EXPECT_EQ(g.artworkURL(), "file:///covers/first%20cover.jpg");
    for (const auto& t : g.tracks()) EXPECT_EQ(t.item().artworkURL, g.artworkURL()) << t.title();
    EXPECT_EQ(r.albumArt.at(g.id()), "/covers/first cover.jpg");
    EXPECT_EQ(titles(g), (std::vector<std::string>{"one", "two", "three"}));

    auto bare = MusicGrouping::group(entries, {}, base);
    EXPECT_FALSE(bare.albums[0].artworkURL());
    EXPECT_TRUE(bare.albumArt.empty());
}

// Every field a screen or the player reads, album by album and track by track.
void expectSameAlbums(const std::vector<AlbumGroup>& got, const std::vector<AlbumGroup>& want, const char* step) {
    ASSERT_EQ(got.size(), want.size()) << step;
    for (std::size_t a = 0; a < got.size(); ++a) {
        const AlbumGroup &g = got[a], &w = want[a];
        EXPECT_EQ(std::tie(g.id(), g.title(), g.artist(), g.year(), g.artworkURL(), g.peer()),
                  std::tie(w.id(), w.title(), w.artist(), w.year(), w.artworkURL(), w.peer()))
            << step << ": " << w.title();
        EXPECT_EQ(g.provisional(), w.provisional()) << step << ": " << w.title();
        ASSERT_EQ(g.tracks().size(), w.tracks().size()) << step << ": " << w.title();
        for (std::size_t t = 0; t < g.tracks().size(); ++t) {
            const AlbumTrack &x = g.tracks()[t], &y = w.tracks()[t];
            EXPECT_EQ(std::tie(x.title(), x.number(), x.disc(), x.artist()),
                      std::tie(y.title(), y.number(), y.disc(), y.artist()))
                << step << ": " << y.id();
            EXPECT_EQ(std::tie(x.item().peer, x.item().entry, x.item().streamURL, x.item().artworkURL),
                      std::tie(y.item().peer, y.item().entry, y.item().streamURL, y.item().artworkURL))
                << step << ": " << y.id();
        }
    }
}

// A republication hands on what did not change; after each change of the
// records it must still equal a grouping made from nothing.
TEST(MusicGrouping, RepublishingAfterRecordChangesEqualsAFreshGrouping) {
    const std::vector<MeshEntry> entries{audio("Band/Album/01 a.mp3"), audio("Band/Album/02 b.mp3"),
                                         audio("Band/Other/01 c.mp3"), audio("Solo/Live/01 d.mp3")};
    const auto listed = MusicGrouping::prepare(entries, base);
    MusicGrouping::Reuse reuse;
    MusicRows rows;
    std::uint64_t rowKeys = 1;
    const std::function<void()> steps[] = {
        [] {},  // nothing read yet
        [] {},  // the same again: every album handed on
        [&] { rows["Band/Album/02 b.mp3"] = tagged("Band", "Album (Deluxe)", "Bee"); },  // a new record
        [&] { rows["Band/Album/02 b.mp3"].title = "Bee Side"; },                          // changed in place
        [&] { rows["Band/Album/02 b.mp3"].album = "album"; },        // back into the folder's album
        [&] { rows["Band/Album/02 b.mp3"].artwork = "/covers/b.jpg"; },  // a cover for all its tracks
        [&] { rows["Band/Album/02 b.mp3"].year = 2004; },
        [&] { rows["Band/Album/02 b.mp3"].track = 9; },
        [&] { rows["Band/Other/01 c.mp3"] = tagged("Guest", std::nullopt, "Sea"); },
        [&] { rows["Solo/Live/01 d.mp3"].disc = 2; },
        [&] {  // every record dropped at once
            rows.clear();
            ++rowKeys;
        },
    };
    std::vector<AlbumGroup> previous;
    int step = 0;
    for (const auto& change : steps) {
        change();
        const std::string name = "step " + std::to_string(step++);
        auto again = MusicGrouping::group(entries, listed, rows, reuse, 7, rowKeys);
        expectSameAlbums(again.albums, MusicGrouping::group(entries, listed, rows).albums, name.c_str());
        EXPECT_EQ(again.albumArt, MusicGrouping::group(entries, listed, rows).albumArt) << name;
        if (step == 2) {
            // Nothing changed: the very same tracks, not copies.
            ASSERT_EQ(again.albums.size(), previous.size());
            for (std::size_t a = 0; a < again.albums.size(); ++a)
                EXPECT_EQ(&again.albums[a].tracks()[0].id(), &previous[a].tracks()[0].id());
        }
        previous = again.albums;
    }
}

TEST(MusicGrouping, TrackNumbersDiscsAndArtists) {
    std::vector<MeshEntry> entries{audio("Mix/Zed - Last.mp3"),       audio("Mix/07 Ann - Seven.mp3"),
                                   audio("Mix/b.mp3"),                audio("Mix/A.mp3"),
                                   audio("Mix/02 Various artists - x.mp3"), audio("Mix/disc2.mp3")};
    MusicRows rows;
    // Read: its tag number counts; its artist tag is its track artist.
    rows["Mix/b.mp3"] = tagged("Bob", std::nullopt, "b");
    rows["Mix/b.mp3"].track = 5;
    // Not read: a number without a tagged-at time does not count; the disc does.
    rows["Mix/disc2.mp3"].track = 1;
    rows["Mix/disc2.mp3"].disc = 2;
    auto r = MusicGrouping::group(entries, rows, base);
    // "b" has tags naming a title but no album: it is tag-named into the
    // folder's album under its own artist.
    const AlbumGroup* mix = nullptr;
    for (const auto& g : r.albums)
        if (g.artist() == "Various artists") mix = &g;
    ASSERT_TRUE(mix);
    std::vector<std::string> order;
    for (const auto& t : mix->tracks()) {
        order.push_back(t.title() + "#" + (t.number() ? std::to_string(*t.number()) : "-") + "@" +
                        (t.disc() ? std::to_string(*t.disc()) : "-") + "/" + t.artist().value_or(""));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"x#2@-/", "Seven#7@-/Ann", "A#-@-/", "Last#-@-/Zed", "disc2#-@2/"}));
    const AlbumGroup* bob = nullptr;
    for (const auto& g : r.albums)
        if (g.artist() == "Bob") bob = &g;
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->tracks()[0].number(), 5);
    EXPECT_FALSE(bob->tracks()[0].artist());  // the album's own artist is not repeated
}

TEST(MusicGrouping, StreamAddressesStayBelowStream) {
    struct Case {
        const char* id;
        const char* path;
    } cases[] = {
        {"Artist/Album/01 Song.mp3", "/stream/Artist/Album/01%20Song.mp3"},
        {"a//b.mp3", "/stream/a//b.mp3"},
        {"a/b/", "/stream/a/b/"},
        {"/lead.mp3", "/stream//lead.mp3"},
        {"100% pure.mp3", "/stream/100%25%20pure.mp3"},
        {"../../etc/passwd", "/stream/%2E%2E/%2E%2E/etc/passwd"},
        {"a/./b/../c.mp3", "/stream/a/%2E/b/%2E%2E/c.mp3"},
        {"..", "/stream/%2E%2E"},
        {"...mp3/..x", "/stream/...mp3/..x"},
        {"q?x#y.mp3", "/stream/q%3Fx%23y.mp3"},
        {"caf\u00e9.mp3", "/stream/caf%C3%A9.mp3"},
    };
    for (const auto& c : cases) {
        std::string address = MusicGrouping::streamAddress(base, c.id);
        EXPECT_EQ(address, base + c.path) << c.id;
        EXPECT_EQ(address.rfind(base + "/stream/", 0), 0u) << c.id;
    }
    EXPECT_EQ(MusicGrouping::streamAddress(base + "/", "x"), base + "/stream/x");
}

}  // namespace
}  // namespace orlen
