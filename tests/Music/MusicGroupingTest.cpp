// Album grouping of a fixture listing with a loopback base: which tracks
// form one album, the names, year and cover it shows, its track order and
// artists, and the addresses its tracks stream from.
#include <gtest/gtest.h>

#include <algorithm>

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
