// Names of Dropbox music files: from their folders and file names, from
// their tags once read, and whether two album titles name one album.
#include <gtest/gtest.h>

#include "Music/MusicNames.hpp"

namespace orlen {
namespace {

using Derived = MusicNames::Derived;

// Folders are read from the file upward. Trailing disc folders go first, so "Artist/Album/disc3/cd
// 1/x.mp3" still gives Artist and Album, while "Disc 1 of 2" does not count as one and becomes the
// album, making "Album" the artist. A leading "Music" is dropped only in that spelling:
// "music/Album/x.mp3" has the artist "music". With no artist folder, "03 Artist - Song" splits
// into track artist and title; below an artist folder it stays whole.
TEST(MusicNames, DeriveReadsFoldersAndFileNames) {
    const std::string va = "Various artists", loose = "Loose tracks";
    struct Case {
        const char* path;
        // In order: artist, album, title, track number, and the artist taken from the file name.
        // The number survives even when removing it would leave no title: "07 .mp3" gives 7 and
        // keeps "07 " as its title.
        Derived want;
    } cases[] = {
        {"Artist/Album/01 Song.mp3", {"Artist", "Album", "Song", 1, std::nullopt}},
        {"Music/Artist/Album/CD2/1-07 - Song_Name.flac", {"Artist", "Album", "Song Name", 7, std::nullopt}},
        {"Artist/Album/Disc 1 of 2/x.mp3", {"Album", "Disc 1 of 2", "x", std::nullopt, std::nullopt}},
        {"Artist/Album/disc3/cd 1/x.mp3", {"Artist", "Album", "x", std::nullopt, std::nullopt}},
        {"Music/Album/x.mp3", {va, "Album", "x", std::nullopt, std::nullopt}},
        {"music/Album/x.mp3", {"music", "Album", "x", std::nullopt, std::nullopt}},
        {"1_non-synced folders/Music Library/A/B/x.mp3", {"A", "B", "x", std::nullopt, std::nullopt}},
        {"Album/03 Artist - Song.mp3", {va, "Album", "Song", 3, "Artist"}},
        {"Artist/Album/03 Artist - Song.mp3", {"Artist", "Album", "Artist - Song", 3, std::nullopt}},
        {"Song.mp3", {va, loose, "Song", std::nullopt, std::nullopt}},
        {"Music/Song.mp3", {va, loose, "Song", std::nullopt, std::nullopt}},
        {"//Artist//Album///02 Two.mp3/", {"Artist", "Album", "Two", 2, std::nullopt}},
        {"01_Song.mp3", {va, loose, "01 Song", std::nullopt, std::nullopt}},
        {"01.Song.mp3", {va, loose, "01.Song", std::nullopt, std::nullopt}},
        {"01) Song.mp3", {va, loose, "Song", 1, std::nullopt}},
        {"1234 Song.mp3", {va, loose, "1234 Song", std::nullopt, std::nullopt}},
        {"07 .mp3", {va, loose, "07 ", 7, std::nullopt}},
        {"Album/07 - .mp3", {va, "Album", "07 - ", 7, std::nullopt}},
        {".hidden", {va, loose, ".hidden", std::nullopt, std::nullopt}},
        {"a.b.c.mp3", {va, loose, "a.b.c", std::nullopt, std::nullopt}},
        {"", {va, loose, "", std::nullopt, std::nullopt}},
        // Digits of another script match \d but do not read as a number.
        {"\u0660\u0667 Song.mp3", {va, loose, "Song", std::nullopt, std::nullopt}},
        {"Album/ - Song.mp3", {va, "Album", "- Song", std::nullopt, std::nullopt}},
        {"Album/Artist -  Song .mp3", {va, "Album", "Song", std::nullopt, "Artist"}},
    };
    for (const auto& c : cases) EXPECT_EQ(MusicNames::derive(c.path), c.want) << c.path;
}

// The result is trimmed but otherwise keeps its spelling. Placeholders match in any letter case,
// and a name needs at least one letter or digit, so "1999" passes where "--" does not.
TEST(MusicNames, RealKeepsNamesAndRefusesPlaceholders) {
    struct Case {
        std::optional<std::string> in;
        std::optional<std::string> want;
    } cases[] = {
        {"  Unknown Artist ", std::nullopt},
        {"N/A", std::nullopt},
        {"VA", std::nullopt},
        {"various ARTISTS", std::nullopt},
        {"--", std::nullopt},
        {"\u2605\u2605", std::nullopt},  // symbols only
        {"", std::nullopt},
        {" \n\t", std::nullopt},
        {std::nullopt, std::nullopt},
        {"  AC/DC \n", "AC/DC"},
        {"1999", "1999"},
        {"\u00c9l\u00e9gie", "\u00c9l\u00e9gie"},
        {"\u4e09", "\u4e09"},
        {"Tracks", "Tracks"},
    };
    for (const auto& c : cases) EXPECT_EQ(MusicNames::real(c.in), c.want) << c.in.value_or("<none>");
}

// A tagged-at time opens the tags; after that a usable album or title is needed before any of them
// count. Each name still lacking a usable tag then comes from the path.
TEST(MusicNames, NamesComeFromTagsOnlyWhenReadAndUsable) {
    const std::string id = "Folder Artist/Folder Album/05 Folder Title.mp3";
    MusicRow read;
    read.taggedAt = 1.7e9;
    read.title = "Tag Title";
    read.album = "Tag Album";
    read.artist = "Tag Artist";
    read.albumArtist = "Various Artists";  // a placeholder: the artist tag files it

    // The artist tag stays usable here, yet the folder artist is expected: an artist alone does
    // not make a file tag-named.
    MusicRow placeholders = read;
    placeholders.album = "Unknown Album";
    placeholders.title = "  ";

    // Every tag value is still present, so only the missing tagged-at time can turn the names back
    // to the folders.
    MusicRow unread = read;
    unread.taggedAt.reset();
    unread.failedAt = 1.7e9;

    MusicRow titleOnly;
    titleOnly.taggedAt = 1.7e9;
    titleOnly.title = "Only Title";

    struct Case {
        const char* what;
        const MusicRow* row;
        // Artist, album, title, then whether the names are provisional, meaning taken from the
        // path alone.
        MusicNames::Names want;
    } cases[] = {
        {"no record", nullptr, {"Folder Artist", "Folder Album", "Folder Title", true}},
        {"read", &read, {"Tag Artist", "Tag Album", "Tag Title", false}},
        {"placeholders", &placeholders, {"Folder Artist", "Folder Album", "Folder Title", true}},
        {"failed read", &unread, {"Folder Artist", "Folder Album", "Folder Title", true}},
        {"title only", &titleOnly, {"Folder Artist", "Folder Album", "Only Title", false}},
    };
    for (const auto& c : cases) EXPECT_EQ(MusicNames::names(id, c.row), c.want) << c.what;
}

// Titles are compared without case, spaces or punctuation. Equal ones match at any length, as
// "Help" and "Help!" do, but one merely held in the other needs six characters, which "Live"
// lacks. Titles with nothing left after folding match nothing, not even each other.
TEST(MusicNames, SameAlbumFoldsAndNeedsSixCharactersToContain) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Abbey Road (Remastered)", "abbey road", true},
        {"Help", "Help!", true},
        {"Live", "Live at Leeds", false},
        {"", "", false},
        {"", "Album", false},
        {"!!!", "???", false},
        {"Revolver", "Rubber Soul", false},
        // "é" as e and a combining accent is one character: six in all.
        {"Cafe\u0301 No", "Le Cafe\u0301 Noir", true},
        // Four characters with the accent: too short to be held.
        {"Cafe\u0301", "Cafe\u0301 Society", false},
        {"CAFÉ", "caf\u00e9", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MusicNames::sameAlbum(c.a, c.b), c.same) << c.a << " / " << c.b;
        // The answer must not depend on order, since either title may be the longer one that holds
        // the other.
        EXPECT_EQ(MusicNames::sameAlbum(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

}  // namespace
}  // namespace orlen
