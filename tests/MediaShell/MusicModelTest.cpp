// The music library's values: the album key, what makes two tracks, albums or
// artists equal, and the track order, album order and artist grouping.
#include <algorithm>

#include <gtest/gtest.h>

#include "MediaShell/MusicModel.hpp"
#include "MusicRows.hpp"

namespace orlen {
namespace {

// The item's entry takes the id as its title, so the track title given here is separate from the
// entry's.
AlbumTrack song(const std::string& id, const std::string& title, std::optional<int> number = std::nullopt,
                std::optional<int> disc = std::nullopt) {
    return AlbumTrack(title, number, disc, std::nullopt, test::audioItem(id));
}

// The id is computed from artist and title as the key folds them, so albums by "Nova" and "NOVA"
// with one title would share an id while keeping their own artist spelling.
AlbumGroup groupOf(const std::string& artist, const std::string& title, std::optional<int> year = std::nullopt,
                 std::vector<AlbumTrack> tracks = {}) {
    return AlbumGroup(AlbumGroup::key(artist, title), title, artist, year, std::nullopt, "Dropbox", std::move(tracks),
                      false);
}

std::vector<std::string> trackTitles(const std::vector<AlbumTrack>& tracks) {
    std::vector<std::string> out;
    for (const auto& t : tracks) out.push_back(t.title());
    return out;
}

std::vector<std::string> albumNames(const std::vector<AlbumGroup>& albums) {
    std::vector<std::string> out;
    for (const auto& a : albums) out.push_back(a.artist() + "/" + a.title());
    return out;
}

TEST(MusicModel, AlbumKeyFoldsCaseAndMarksAndNothingElse) {
    // A key is the folded artist, the byte 0x01 and the folded album. Folding goes further than
    // lower-casing: ß becomes ss, so Straße gives strasse. Several literals are split after \x01
    // because a following letter from a to f would be read as part of the hex escape.
    struct Case {
        const char* what;
        std::string artist, album, want;
    } cases[] = {
        {"marks and case", "Les \xC3\x89toiles", "\xC3\x89t\xC3\xA9", "les etoiles\x01" "ete"},
        {"capitals without marks", "LES ETOILES", "ete", "les etoiles\x01" "ete"},
        {"decomposed marks", "Les E\xCC\x81toiles", "E\xCC\x81te\xCC\x81", "les etoiles\x01" "ete"},
        {"empty", "", "", "\x01"},
        {"a trailing space stays", "Nova", "Live ", "nova\x01live "},
        {"inner spaces stay", "Nova", "Live  at Home", "nova\x01live  at home"},
        {"punctuation stays", "AC/DC", "Back-in Black!", "ac/dc\x01" "back-in black!"},
        {"full case folding", "Stra\xC3\x9F" "e", "\xCE\xA3\xCE\x9F\xCE\xA3", "strasse\x01\xCF\x83\xCE\xBF\xCF\x83"},
        {"no width folding", "\xEF\xBC\xA1", "x", "\xEF\xBD\x81\x01x"},
        {"the separator is not escaped", "a\x01", "b", "a\x01\x01" "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(AlbumGroup::key(c.artist, c.album), c.want) << c.what;
    EXPECT_NE(AlbumGroup::key("Nova", "Live"), AlbumGroup::key("Nova", "Live "));
    EXPECT_EQ(AlbumGroup::key("a\x01", "b"), AlbumGroup::key("a", "\x01" "b"));
}

TEST(MusicModel, EqualityLooksAtTheNamedFieldsOnly) {
    const auto base = song("Music/a.flac", "Song", 1, 1);
    // Title, number and entry decide whether tracks are equal; disc and artist do not.
    struct TrackCase {
        const char* what;
        AlbumTrack other;
        bool equal;
    } trackCases[] = {
        {"another disc and artist", AlbumTrack("Song", 1, 2, "Guest", test::audioItem("Music/a.flac")), true},
        {"another title, same entry", song("Music/a.flac", "Song (Live)", 1, 1), false},
        {"another entry, same title and number", song("Music/b.flac", "Song", 1, 1), false},
        {"no number", song("Music/a.flac", "Song", std::nullopt, 1), false},
    };
    for (const auto& c : trackCases) EXPECT_EQ(base == c.other, c.equal) << c.what;

    // Id, title and artist are fixed here, so each case below differs from the first album in just
    // the fields it names.
    auto group = [](std::optional<int> year, std::string peer, std::optional<std::string> art, bool provisional,
                    std::vector<AlbumTrack> tracks) {
        return AlbumGroup("nova\x01" "live", "Live", "Nova", year, std::move(art), std::move(peer), std::move(tracks),
                          provisional);
    };
    const auto one = group(1990, "Dropbox", std::nullopt, false, {base});
    // Cover, provisional flag and tracks count, year and peer do not. An album whose year alone
    // changes therefore compares as unchanged.
    struct GroupCase {
        const char* what;
        AlbumGroup other;
        bool equal;
    } groupCases[] = {
        {"another year and peer", group(std::nullopt, "Den", std::nullopt, false, {base}), true},
        {"a cover", group(1990, "Dropbox", "file:///covers/a.jpg", false, {base}), false},
        {"provisional", group(1990, "Dropbox", std::nullopt, true, {base}), false},
        {"one more track", group(1990, "Dropbox", std::nullopt, false, {base, base}), false},
        {"a retitled track", group(1990, "Dropbox", std::nullopt, false, {song("Music/a.flac", "Other", 1)}), false},
    };
    for (const auto& c : groupCases) EXPECT_EQ(one == c.other, c.equal) << c.what;
    // Only the id differs here, by its trailing space, and that is enough to make the albums
    // unequal.
    EXPECT_NE(one, AlbumGroup("nova\x01" "live ", "Live", "Nova", 1990, std::nullopt, "Dropbox", {base}, false));

    // Artist equality rests on the albums' equality and inherits its limits: another year and peer
    // go unnoticed, a provisional album does not.
    auto artists = MusicOrder::groupByArtist({one});
    auto again = MusicOrder::groupByArtist({group(std::nullopt, "Den", std::nullopt, false, {base})});
    ASSERT_EQ(artists.size(), 1u);
    EXPECT_EQ(artists, again);
    EXPECT_NE(artists, MusicOrder::groupByArtist({group(1990, "Dropbox", std::nullopt, true, {base})}));
}

TEST(MusicModel, OrderTextLowersAndComposes) {
    // Every ASCII character, as the root locale lowers it.
    std::string ascii, lowered;
    // The loop starts at 1 to leave out the null character. Just A to Z are shifted, for example C
    // to c, and all else must come back as it was.
    for (int c = 1; c < 0x80; ++c) {
        ascii += static_cast<char>(c);
        lowered += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    EXPECT_EQ(MusicOrder::orderText(ascii), lowered);
    // Unlike the album key, the order text keeps accents: E with a combining acute becomes the
    // single character é, not a plain e.
    EXPECT_EQ(MusicOrder::orderText("CAFE\u0301 Noir"), "caf\u00e9 noir");
    EXPECT_EQ(MusicOrder::orderText("\u00c9T\u00c9"), "\u00e9t\u00e9");
}

TEST(MusicModel, TrackOrder) {
    // Tracks are ordered by disc, a missing one counting as the first, then by number with
    // unnumbered tracks last, then by lower-cased title. Tracks equal in all three keep the order
    // they came in: from b, B, A, a the result is A, a, b, B, where plain code point order would
    // put B before b.
    struct Case {
        const char* what;
        std::vector<AlbumTrack> tracks;
        std::vector<std::string> want;
    } cases[] = {
        {"numbered before unnumbered",
         {song("x", "Two", 2), song("y", "None"), song("z", "One", 1)},
         {"One", "Two", "None"}},
        {"a second disc after every track without one",
         {song("a", "Disc two", 1, 2), song("b", "Unnumbered"), song("c", "Nine", 9), song("d", "First", 1, 1)},
         {"First", "Nine", "Unnumbered", "Disc two"}},
        {"titles lower-cased, then as given",
         {song("a", "b", 3), song("b", "B", 3), song("c", "A", 3), song("d", "a", 3)},
         {"A", "a", "b", "B"}},
        {"scalar order, not a language's", {song("a", "\xC3\xA9mile"), song("b", "Zebra")}, {"Zebra", "\xC3\xA9mile"}},
        {"NFC first: composed and decomposed are equal",
         {song("a", "e\xCC\x81t\xC3\xA9"), song("b", "\xC3\xA9t\xC3\xA9"), song("c", "\xC3\x89T\xC3\x89")},
         {"e\xCC\x81t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"}},
        {"digits by scalar, not as numbers", {song("a", "10"), song("b", "9"), song("c", "1")}, {"1", "10", "9"}},
        {"none", {}, {}},
    };
    // The cases are not const because the sort works in place on the case's own list.
    for (auto& c : cases) {
        MusicOrder::sortTracks(c.tracks);
        EXPECT_EQ(trackTitles(c.tracks), c.want) << c.what;
    }
}

TEST(MusicModel, AlbumOrderAndArtistGrouping) {
    std::vector<AlbumGroup> albums = {
        groupOf("nova", "Late", 1990),   groupOf("Beta Band", "B", 2001), groupOf("Nova", "Debut", 1971),
        groupOf("NOVA", "Rarities"),     groupOf("beta band", "A", 2001), groupOf("Nova", "Undated"),
        groupOf("\xC3\x89lan", "First"), groupOf("Zed", "Z", -5),
    };
    // The lower-cased artist decides first, then the year with undated albums ahead, then the
    // title. So Rarities and Undated precede Debut of 1971 and Late of 1990, and the two Beta Band
    // albums of 2001 fall back to A before B. Élan comes last because é lies above z.
    MusicOrder::sortAlbums(albums);
    EXPECT_EQ(albumNames(albums), (std::vector<std::string>{"beta band/A", "Beta Band/B", "NOVA/Rarities", "Nova/Undated",
                                                       "Nova/Debut", "nova/Late", "Zed/Z", "\xC3\x89lan/First"}));

    // Artists are grouped by their exact name, while the id is the lower-cased one. Eight albums
    // give seven artists, as only "Nova" has two, and three of the artists share the id "nova".
    auto artists = MusicOrder::groupByArtist(albums);
    std::vector<std::string> seen;
    for (const auto& a : artists) {
        std::string line = a.name() + " (" + a.id() + "):";
        for (const auto& g : a.albums()) line += " " + g.title();
        seen.push_back(line);
    }
    // Artists that differ only in case stay apart, next to each other, in no
    // set order among themselves.
    ASSERT_EQ(seen.size(), 7u);
    // The range excludes its end. Sorting a copy of the lines lets the test compare artists whose
    // order among themselves is not fixed.
    auto sortedSlice = [&seen](std::size_t from, std::size_t to) {
        std::vector<std::string> slice(seen.begin() + from, seen.begin() + to);
        std::sort(slice.begin(), slice.end());
        return slice;
    };
    EXPECT_EQ(sortedSlice(0, 2), (std::vector<std::string>{"Beta Band (beta band): B", "beta band (beta band): A"}));
    // Sorting moves whole lines only, so the album order within an artist, Undated before Debut,
    // is still checked.
    EXPECT_EQ(sortedSlice(2, 5), (std::vector<std::string>{"NOVA (nova): Rarities", "Nova (nova): Undated Debut",
                                                           "nova (nova): Late"}));
    EXPECT_EQ(seen[5], "Zed (zed): Z");
    EXPECT_EQ(seen[6], "\xC3\x89lan (\xC3\xA9lan): First");

    // Grouping of a list that is not in album order still sorts the artists.
    auto unsorted = MusicOrder::groupByArtist({groupOf("Zed", "Z"), groupOf("abba", "Gold"), groupOf("Zed", "Y")});
    // The two Zed albums are not neighbours in the input and still end up under one artist. There
    // they keep the order given, Z before Y, since grouping does not sort albums.
    ASSERT_EQ(unsorted.size(), 2u);
    EXPECT_EQ(unsorted[0].name(), "abba");
    EXPECT_EQ(albumNames(unsorted[1].albums()), (std::vector<std::string>{"Zed/Z", "Zed/Y"}));

    EXPECT_TRUE(MusicOrder::groupByArtist({}).empty());
    // The track count is the sum over an artist's albums: 0 and 2 make 2 for Nova. An artist whose
    // albums are all empty is still listed, with 0.
    auto counted = MusicOrder::groupByArtist(
        {groupOf("Nova", "Empty"), groupOf("Nova", "Two", 1, {song("a", "x", 1), song("b", "y", 2)}), groupOf("Zed", "None")});
    ASSERT_EQ(counted.size(), 2u);
    EXPECT_EQ(counted[0].trackCount(), 2u);
    EXPECT_EQ(counted[1].trackCount(), 0u);
}

}  // namespace
}  // namespace orlen
