// The listing's wire format, the item ids, the HTTP rules and the index.
#include <gtest/gtest.h>

#include "MediaServe/MeshHttp.hpp"
#include "MediaServe/MeshIndex.hpp"
#include "MediaServe/MeshWire.hpp"

namespace orlen {
namespace {

// The path is hashed exactly as spelled, with no case folding, so two files whose names differ by
// one capital get separate ids on a case-sensitive file system. The literals pin the digits
// themselves, because a server and its clients must derive the same id from the same path.
TEST(MeshWire, ItemIdsAreFnv1aInBase36) {
    EXPECT_EQ(MeshWire::itemId(""), "33niihzj4ux45");
    EXPECT_EQ(MeshWire::itemId("A"), "2o0ozxo01uk8c");
    EXPECT_EQ(MeshWire::itemId("a"), "2o0ongoiv4rrg");
    EXPECT_NE(MeshWire::itemId("/m/Film.mkv"), MeshWire::itemId("/m/film.mkv"));
}

TEST(MeshWire, ContentTypesByLowerCasedExtension) {
    // The extension is lower-cased before the lookup, so .MKV and .mkv agree. An extension outside
    // the table, here .webm, falls back to application/octet-stream, as does a name with no
    // extension.
    const std::pair<const char*, const char*> cases[] = {
        {"/m/a.MKV", "video/x-matroska"}, {"/m/a.mkv", "video/x-matroska"}, {"/m/a.webm", "application/octet-stream"},
        {"/m/a.mp3", "audio/mpeg"},       {"/m/a.m4b", "audio/mp4"},        {"/m/a.aif", "audio/aiff"},
        {"/m/a.oga", "audio/ogg"},        {"/m/a.m4v", "video/mp4"},        {"/m/a.mov", "video/quicktime"},
        {"/m/noext", "application/octet-stream"},
    };
    for (auto [path, type] : cases) EXPECT_EQ(MeshWire::contentType(path), type) << path;
}

TEST(MeshWire, EncodesSortedEntriesAndDecodesStrictly) {
    // The fields after the size are artwork, series, season, episode and episode title, in that
    // order; {} leaves one absent.
    std::vector<MeshEntry> entries{
        {"3", "apple", "video", 1, {}, {}, {}, {}, {}},
        {"1", "Show - 2", "video", 1, {}, "Show", 1, 2, {}},
        {"2", "Show", "video", 1, "/art/2", {}, {}, {}, {}},
        {"4", "Zed", "audio", 1, {}, {}, {}, {}, {}},
        {"5", "Show - 1", "video", 1, {}, "Show", 1, 1, "Pilot"},
        {"6", "Bad \xff title", "video", 7, {}, {}, {}, {}, {}},
    };
    // Sorting happens in place and must come before the encoding, because the indexes checked
    // after decoding rely on this order: [1] is the film with id 2 and [2] the episode with id 5.
    MeshWire::sort(entries);
    std::vector<std::string> ids;
    for (auto& e : entries) ids.push_back(e.id);
    // Capitals first; a film named like a series before its episodes.
    EXPECT_EQ(ids, (std::vector<std::string>{"6", "2", "5", "1", "4", "3"}));
    std::string json = MeshWire::encode(entries);
    // An absent optional field is left out of the object altogether, not written as null.
    EXPECT_EQ(json.find("null"), std::string::npos);
    // The byte 0xff cannot occur in UTF-8. It is replaced by U+FFFD, the three bytes ef bf bd, so
    // one badly named file does not spoil the whole listing.
    EXPECT_NE(json.find("Bad \xef\xbf\xbd title"), std::string::npos);
    auto back = MeshWire::decode(json);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[2].episodeTitle, "Pilot");
    EXPECT_EQ((*back)[1].artwork, "/art/2");
    EXPECT_FALSE((*back)[1].series);

    // Reading is more lenient than writing: null counts as absent for an optional field, and
    // unknown keys are skipped.
    EXPECT_TRUE(MeshWire::decode(R"([{"id":"a","title":"t","kind":"video","size":3,"series":null,"extra":1}])"));
    // One bad entry refuses the whole listing. A fractional size is not rounded, and an optional
    // number such as the season is held to the same rule once it is present.
    EXPECT_FALSE(MeshWire::decode(R"([{"id":"a","title":"t","kind":"video","size":1.5}])"));
    EXPECT_FALSE(MeshWire::decode(R"([{"title":"t","kind":"video","size":1}])"));
    EXPECT_FALSE(MeshWire::decode(R"([{"id":"a","title":"t","kind":"video","size":1,"season":2.5}])"));
    EXPECT_FALSE(MeshWire::decode(R"({"id":"a"})"));
    EXPECT_EQ(MeshWire::encode({}), "[]");
}

TEST(MeshHttp, ParsesRequestHeads) {
    // Repeated spaces before the target are skipped, and header names match in any case. The first
    // of two Range lines wins and is kept as it was sent, name included.
    auto r = MeshHttp::parse("GET  /library HTTP/1.1\r\nHost: x\r\nRANGE: bytes=1-2\r\nRange: bytes=5-6\r\n\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->target, "/library");
    EXPECT_EQ(r->rangeLine, "RANGE: bytes=1-2");
    EXPECT_FALSE(MeshHttp::parse("GET\r\n\r\n"));
    EXPECT_FALSE(MeshHttp::parse("\r\n"));
    EXPECT_FALSE(MeshHttp::parse(""));
    // A space before the colon makes it a different header name, so the request still parses but
    // carries no range. The missing HTTP version is accepted too.
    EXPECT_FALSE(MeshHttp::parse("GET /x\r\nRange : bytes=1-2\r\n\r\n")->rangeLine);
    // The length includes the blank line: 14 bytes of request line plus two CRLF pairs make 18,
    // and the body is not counted.
    EXPECT_EQ(MeshHttp::headLength("GET / HTTP/1.1\r\n\r\nbody"), 18u);
    EXPECT_FALSE(MeshHttp::headLength("GET / HTTP/1.1\r\nRange: bytes=1-"));
    // A blank first line ends the head at once, after 2 bytes, and parse refuses such a head.
    EXPECT_EQ(MeshHttp::headLength("\r\nGET / HTTP/1.1\r\n\r\n"), 2u);
    EXPECT_EQ(MeshHttp::shortPath("/upnext.ics?x=1"), "/upnext.ics");
    EXPECT_EQ(MeshHttp::shortPath("?\?/a?b"), "/a");
    EXPECT_EQ(MeshHttp::shortPath("???"), "???");
    EXPECT_EQ(MeshHttp::head(206, "video/mp4", 3, {"Content-Range: bytes 0-2/9", "Accept-Ranges: bytes"}),
              "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nContent-Length: 3\r\n"
              "Content-Range: bytes 0-2/9\r\nAccept-Ranges: bytes\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(MeshHttp::head(404, "text/plain", 0).substr(0, 20), "HTTP/1.1 404 Error\r\n");
}

TEST(MeshHttp, RangesOfAThousandByteFile) {
    using K = MeshHttp::Range::Kind;
    // A suffix range counts from the end: -500 of 1000 bytes starts at 1000 - 500 = 500, and -5000
    // is clamped to start at 0. Several ranges in one line are answered with the full span 0 to
    // 999, still as partial. The unit before the equals sign is not checked.
    struct Case {
        std::optional<std::string> line;
        K kind;
        std::int64_t first, last;
        std::int64_t size = 1000;
    } cases[] = {
        {"Range: bytes=0-", K::partial, 0, 999},
        {"Range: bytes=100-199", K::partial, 100, 199},
        {"Range: bytes=900-5000", K::partial, 900, 999},
        {"Range: bytes=1000-", K::unsatisfiable, 0, 0},
        {"Range: bytes=500-100", K::unsatisfiable, 0, 0},
        {"Range: bytes=100", K::whole, 0, 0},
        {"Range: 100-200", K::whole, 0, 0},
        {"Range: items=5-9", K::partial, 5, 9},
        {"Range: bytes=-500", K::partial, 500, 999},
        {"Range: bytes=-5000", K::partial, 0, 999},
        {"Range: bytes=-0", K::unsatisfiable, 0, 0},
        {"Range: bytes=0-1,5-9", K::partial, 0, 999},
        {"Range: bytes=\t7-8 ", K::partial, 7, 8},
        {std::nullopt, K::whole, 0, 0},
        {"Range: bytes=0-", K::unsatisfiable, 0, 0, 0},
        {std::nullopt, K::whole, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto r = MeshHttp::range(c.line, c.size);
        EXPECT_EQ(r.kind, c.kind) << c.line.value_or("(none)");
        // The offsets mean something for a partial range alone; the zeros in the other rows are
        // fillers. Each partial row has a line, so *c.line holds a value here.
        if (c.kind == K::partial) {
            EXPECT_EQ(r.first, c.first) << *c.line;
            EXPECT_EQ(r.last, c.last) << *c.line;
        }
    }
}

TEST(MeshIndex, KeepsRowsAtOrBelowServedRootsUpToFiveThousand) {
    std::vector<LibraryStore::EnrichedItem> items;
    items.push_back({"/srv/other/x.mkv", MediaKind::video, 1, "x", {}, {}, {}, {}, {}});
    items.push_back({"/srv/mediaextra/y.mkv", MediaKind::video, 1, "y", {}, {}, {}, {}, {}});
    items.push_back({"/srv/media/Show/Season 1/Show - S01E02 - Pilot.mkv", MediaKind::video, 5, "t", {}, {}, "/art/a.jpg", {}, {}});
    items.push_back({"/srv/media/Music/Show S01E02.mp3", MediaKind::audio, 5, "song", {}, {}, {}, {}, {}});
    for (int i = 0; i < 5100; ++i)
        items.push_back({"/srv/media/f" + std::to_string(i) + ".mkv", MediaKind::video, i, "f", {}, {}, {}, {}, {}});
    // The root's trailing slash makes no difference, and /srv/mediaextra is not below it although
    // the text begins alike.
    auto index = MeshIndex::build(items, {"/srv/media/"});
    EXPECT_EQ(index.byID.size(), 5000u);
    EXPECT_FALSE(index.byID.contains(MeshWire::itemId("/srv/other/x.mkv")));
    EXPECT_FALSE(index.byID.contains(MeshWire::itemId("/srv/mediaextra/y.mkv")));
    // Rows are taken in the given order and the ones outside the root do not use up the limit: the
    // episode, the song and f0 to f4997 make 2 + 4998 = 5000, so f4998 is the first one left out.
    EXPECT_FALSE(index.byID.contains(MeshWire::itemId("/srv/media/f4998.mkv")));
    EXPECT_TRUE(index.byID.contains(MeshWire::itemId("/srv/media/f4997.mkv")));
    auto listing = MeshWire::decode(index.listing);
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), 5000u);
    // An entry carries no path, so it is found by hashing the path again. The path must be in the
    // listing.
    auto find = [&](const std::string& path) {
        return *std::find_if(listing->begin(), listing->end(), [&](auto& e) { return e.id == MeshWire::itemId(path); });
    };
    // The row's own title is just "t"; the series and episode title are read from the path.
    auto episode = find("/srv/media/Show/Season 1/Show - S01E02 - Pilot.mkv");
    EXPECT_EQ(episode.series, "Show");
    EXPECT_EQ(episode.episodeTitle, "Pilot");
    // Peers get an address built from the id, never the local artwork path stored in the row.
    EXPECT_EQ(episode.artwork, "/art/" + episode.id);
    // The name holds the same S01E02 pattern, but audio is not read as an episode.
    auto song = find("/srv/media/Music/Show S01E02.mp3");
    EXPECT_FALSE(song.series);
    EXPECT_FALSE(song.season);
    EXPECT_FALSE(song.artwork);
    EXPECT_TRUE(MeshIndex::isAtOrBelow("/srv/media", "/srv/media"));
    EXPECT_TRUE(MeshIndex::isAtOrBelow("/x", "/"));
    EXPECT_FALSE(MeshIndex::isAtOrBelow("/srv/media2/a", "/srv/media"));
    EXPECT_FALSE(MeshIndex::isAtOrBelow("/srv/a", ""));
}

}  // namespace
}  // namespace orlen
