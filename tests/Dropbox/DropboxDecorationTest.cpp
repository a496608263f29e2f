// How the "Dropbox" library shows its entries, and the texts of the
// verification runs: the report's lines, the music wait's readiness rule and
// the speaker check's lines.
#include <gtest/gtest.h>

#include "Dropbox/DropboxDecoration.hpp"
#include "Dropbox/DropboxReport.hpp"
#include "MediaLibrary/SeriesParser.hpp"

namespace orlen {
namespace {

// The five empty trailing members let a test see only what decorated() itself filled in. The fixed
// title and size serve as markers: where they come back unchanged, nothing overwrote them.
MeshEntry entry(std::string id, std::string kind) {
    return MeshEntry{id, "Listed title", std::move(kind), 42, {}, {}, {}, {}, {}};
}

TEST(DropboxDecoration, VideosTakeTheirSeriesReadingThenWhatMatchingFound) {
    const std::string episode = "TV/Northern Lights/Season 2/Northern.Lights.S02E05.The.Long.Night.mkv";
    // Expected values come from the parser rather than from literals, so the test checks that
    // decoration passes the reading on, not how a name is read. The assertion below must stay
    // fatal because reading is dereferenced later.
    auto reading = SeriesParser::parse(episode);
    ASSERT_TRUE(reading);
    // Each value is title, artwork path and series in that order, and each part may be missing.
    // The keys are compared with the entry's whole id.
    DropboxMatches matches{
        {"Films/film.mkv", {"Matched Film", "/art/tmdb-1.jpg", std::nullopt}},
        {"Films/art only.mp4", {std::nullopt, "/art/my cover#1.jpg", std::nullopt}},
        {episode, {"Episode Title", "/art/tmdb-tv-9.jpg", std::nullopt}},
        {"Films/with series.mp4", {"Matched", std::nullopt, "Matched Series"}},
        {"Films/series only.mp4", {std::nullopt, std::nullopt, "Ignored Series"}},
    };
    // A lookup that finds nothing, so artwork seen in this test can only come from the matches.
    DropboxDecoration::CoverLookup noCover = [](const std::string&) { return std::optional<std::string>(); };

    // An unmatched episode still carries its reading and keeps its title.
    auto unmatched = DropboxDecoration::decorated(entry("Other/" + episode, "video"), {}, noCover);
    EXPECT_EQ(unmatched.title, "Listed title");
    EXPECT_EQ(unmatched.series, reading->series);
    EXPECT_EQ(unmatched.season, reading->season);
    EXPECT_EQ(unmatched.episode, reading->episode);
    EXPECT_EQ(unmatched.episodeTitle, reading->episodeTitle);
    EXPECT_EQ(unmatched.artwork, std::nullopt);

    // A match without a series keeps the parsed one.
    auto matched = DropboxDecoration::decorated(entry(episode, "video"), matches, noCover);
    EXPECT_EQ(matched.title, "Episode Title");
    EXPECT_EQ(matched.series, reading->series);
    EXPECT_EQ(matched.season, reading->season);
    EXPECT_EQ(matched.artwork, "file:///art/tmdb-tv-9.jpg");

    // The ids here give no series of their own, so a series can only come from the match. Without
    // a matched title the listed one stays. In the artwork URL a space becomes %20 and # becomes
    // %23, since a bare # would start a fragment and cut the path short. A match holding a series
    // alone shows nothing of it.
    struct Case {
        std::string id;
        std::string title;
        std::optional<std::string> series, artwork;
    } cases[] = {
        {"Films/film.mkv", "Matched Film", std::nullopt, "file:///art/tmdb-1.jpg"},
        {"Films/art only.mp4", "Listed title", std::nullopt, "file:///art/my%20cover%231.jpg"},
        {"Films/with series.mp4", "Matched", "Matched Series", std::nullopt},
        {"Films/series only.mp4", "Listed title", std::nullopt, std::nullopt},
        {"Films/unknown.mp4", "Listed title", std::nullopt, std::nullopt},
    };
    for (const auto& one : cases) {
        auto shown = DropboxDecoration::decorated(entry(one.id, "video"), matches, noCover);
        EXPECT_EQ(shown.title, one.title) << one.id;
        EXPECT_EQ(shown.series, one.series) << one.id;
        EXPECT_EQ(shown.artwork, one.artwork) << one.id;
        EXPECT_EQ(shown.id, one.id);
        EXPECT_EQ(shown.size, 42);
    }

    // A series the entry already has is not read again, and its episode title stays.
    auto known = entry(episode, "video");
    // The id would still parse as an episode, so a second reading would show up as the parser's
    // values in place of these two.
    known.series = "Known";
    known.episodeTitle = "Kept";
    auto kept = DropboxDecoration::decorated(known, {}, noCover);
    EXPECT_EQ(kept.series, "Known");
    EXPECT_EQ(kept.episodeTitle, "Kept");
}

TEST(DropboxDecoration, AudioTakesTheMusicCoverAndOtherKindsStayAsListed) {
    // Only one id has a cover, which leaves Music/b.mp3 to cover the empty answer.
    DropboxDecoration::CoverLookup cover = [](const std::string& id) -> std::optional<std::string> {
        if (id == "Music/a.flac") return "/covers/album one.jpg";
        return std::nullopt;
    };
    // The audio id has a match on purpose. Its title, artwork and series all differ from what is
    // expected, so any use of it for audio would fail a check below.
    DropboxMatches matches{{"Music/a.flac", {"Not for audio", "/x.jpg", "S"}}};
    auto withCover = DropboxDecoration::decorated(entry("Music/a.flac", "audio"), matches, cover);
    EXPECT_EQ(withCover.artwork, "file:///covers/album%20one.jpg");
    EXPECT_EQ(withCover.title, "Listed title");
    EXPECT_EQ(withCover.series, std::nullopt);
    EXPECT_EQ(DropboxDecoration::decorated(entry("Music/b.mp3", "audio"), matches, cover).artwork, std::nullopt);
    // The kind is compared exactly: "Video" with a capital is not "video". Although this id has
    // both a match and a cover, the entry comes back equal to its input.
    auto other = entry("Music/a.flac", "Video");
    EXPECT_EQ(DropboxDecoration::decorated(other, matches, cover), other);
}

TEST(DropboxDecoration, MatchesComeFromRowsWithATitleOrArtworkTheLaterWinning) {
    auto row = [](std::string path, std::optional<std::string> title, std::optional<std::string> art,
                  std::optional<std::string> series) {
        LibraryStore::EnrichedItem item;
        item.path = std::move(path);
        item.matchedTitle = std::move(title);
        item.artworkPath = std::move(art);
        item.matchedSeries = std::move(series);
        return item;
    };
    // Row "b" has neither title nor artwork and is dropped along with its series. Row "c" is kept
    // for its artwork alone and carries its series. Of the two rows for "a" the second supplies
    // the values.
    auto matches = DropboxDecoration::matches({row("a", "A", std::nullopt, std::nullopt),
                                               row("b", std::nullopt, std::nullopt, "only series"),
                                               row("c", std::nullopt, "/c.jpg", "S"), row("a", "A2", "/a.jpg", "T")});
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    EXPECT_EQ(matches, (DropboxMatches{{"a", {"A2", "/a.jpg", "T"}}, {"c", {std::nullopt, "/c.jpg", "S"}}}));
}

TEST(DropboxReport, TheHeadAndProbeLines) {
    DropboxReport::Head head{"Empty folder", 0, "native", false, 47839, 47839, 12.9};
    // The pieces are joined without separators because each ends its own last line. The 12.9
    // seconds are cut to 12, not rounded to 13.
    EXPECT_EQ(DropboxReport::headLines(head) + DropboxReport::noProbe + DropboxReport::done,
              "folder=Empty folder\nitems=0\nrail=native\nserve=false\nport=47839\nasked=47839\nseconds=12\n"
              "probe=none\nstate=done\n");
    // A missing time still gives a line, with 0 as its value, so a reader of the report can count
    // on the key being there. The newlines in the search text make it match the whole line.
    head.seconds.reset();
    EXPECT_NE(DropboxReport::headLines(head).find("\nseconds=0\n"), std::string::npos);
    // No status is passed in: 65536 bytes without an error is written as 206, and no bytes with an
    // error text as 0.
    EXPECT_EQ(DropboxReport::probeLines("Song", "Music/Song.mp3", 65536, ""),
              "probe=Song\nprobe_id=Music/Song.mp3\nstatus=206 bytes=65536 err=\n");
    EXPECT_EQ(DropboxReport::probeLines("Song", "x", 0, "timed out"), "probe=Song\nprobe_id=x\nstatus=0 bytes=0 err=timed out\n");
    // The first flag wins when both are set, so rclone is named only when the native rail is not
    // up.
    EXPECT_EQ(DropboxReport::rail(true, true), "native");
    EXPECT_EQ(DropboxReport::rail(false, true), "rclone");
    EXPECT_EQ(DropboxReport::rail(false, false), "none");
}

TEST(DropboxReport, TheMusicWaitEndsOnceEnoughTagsAreRead) {
    // The rows fit one rule: the tagged count must reach the album count, but at least one and
    // never more than the total. With 3 tracks in 2 albums one tag is too few and two are enough.
    // One track in 4 albums needs just its own tag, and an empty library is ready at once.
    struct Case {
        std::int64_t tagged, total;
        std::size_t albums;
        bool ready;
    } cases[] = {
        {0, 3, 1, false}, {1, 3, 1, true},  {1, 3, 2, false}, {2, 3, 2, true}, {1, 1, 4, true},
        {0, 0, 0, true},  {0, 1, 0, false}, {1, 1, 0, true},  {0, 5, 0, false}, {1, 5, 0, true},
    };
    for (const auto& one : cases)
        EXPECT_EQ(DropboxReport::musicReady(one.tagged, one.total, one.albums), one.ready)
            << one.tagged << "/" << one.total << " in " << one.albums;
    // The values follow the order of the printed lines, and 2.7 seconds are cut to 2. Comparing
    // the whole text also shows that no error line appears while lastError is empty.
    DropboxReport::Music music{3, 1, 1, 0, 1, 1, 2.7, 12345, std::nullopt};
    EXPECT_EQ(DropboxReport::musicLines(music),
              "tracks=3\ntagged=1\nalbums=1\nalbums_named_from_tags=0\nalbums_with_cover=1\nartists=1\n"
              "tag_seconds=2\nwindow=12345\n");
    music.lastError = "no network";
    EXPECT_TRUE(DropboxReport::musicLines(music).ends_with("window=12345\nlast_error=no network\n"));
}

TEST(DropboxReport, TheSpeakerLines) {
    // After the URL and the item come three statuses: without the key, with the key, and over
    // loopback.
    DropboxReport::Speaker speaker{"http://192.168.1.20:47839/stream/Music/a%20b.mp3?k=SECRET", "Music/a b.mp3", 403,
                                   302, 200};
    auto lines = DropboxReport::speakerLines(speaker);
    // Fatal, because the checks below index the lines directly.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "host=192.168.1.20 port=47839 item=Music/a b.mp3");
    EXPECT_EQ(lines[1], "speakerURL=" + speaker.speakerURL);
    EXPECT_EQ(lines[2], "PASS: the same URL without the key got 403, wanted 403 (the gate, which does not need Dropbox)");
    EXPECT_EQ(lines[3], "in-app fetch, for the record only: keyed 302, loopback 200 (App Transport Security applies "
                        "here and not to a speaker)");
    EXPECT_EQ(lines[4], "GATE: PASS");
    // Length and opening are checked in place of the full sentence, so rewording it to another
    // length means changing this number too.
    EXPECT_EQ(lines[5].size(), 155u);
    EXPECT_TRUE(lines[5].starts_with("FETCH: NOT MEASURED HERE. Run: curl -sL -r 0-1023"));
    // Only the keyless status changes, and that alone turns both the verdict line and the gate
    // line to FAIL. The keyed and loopback statuses stay as they were.
    speaker.keyless = 200;
    lines = DropboxReport::speakerLines(speaker);
    EXPECT_TRUE(lines[2].starts_with("FAIL: the same URL without the key got 200,"));
    EXPECT_EQ(lines[4], "GATE: FAIL");
    EXPECT_EQ(DropboxReport::masked(lines[1]), "speakerURL=http://192.168.1.20:47839/stream/Music/a%20b.mp3?k=***");
    // Only a parameter named exactly k is masked, after ? or after &, and its value ends at the
    // next &. The kk parameter and the text around the URL stay.
    EXPECT_EQ(DropboxReport::masked("u=http://h/x?a=1&k=abc&b=2 and ?kk=1"), "u=http://h/x?a=1&k=***&b=2 and ?kk=1");
    EXPECT_EQ(DropboxReport::withoutQuery(speaker.speakerURL), "http://192.168.1.20:47839/stream/Music/a%20b.mp3");
    EXPECT_EQ(DropboxReport::withoutQuery("no url"), std::nullopt);
    // The brackets around an IPv6 host are not part of the result.
    EXPECT_EQ(DropboxReport::hostOf("http://[::1]:80/x"), "::1");
    // The colon inside the user part before the @ must not be taken for the one before the port.
    EXPECT_EQ(DropboxReport::portOf("http://u:p@127.0.0.1:5000/x"), 5000);
    // A URL that names no port gives 0, not the default port of its scheme.
    EXPECT_EQ(DropboxReport::portOf("http://h/x"), 0);
    EXPECT_EQ(DropboxReport::notUp("rclone"), "NOT MEASURED: the native Dropbox rail is not up (rail=rclone)");
    // The slash stays a path separator, while space, ? and # are escaped so that the whole id
    // remains in the path.
    EXPECT_EQ(DropboxReport::streamURL("http://127.0.0.1:1", "A b/c?d#.mp3"), "http://127.0.0.1:1/stream/A%20b/c%3Fd%23.mp3");
    EXPECT_EQ(DropboxReport::joined({"a", "b"}), "a\nb\n");
}

}  // namespace
}  // namespace orlen
