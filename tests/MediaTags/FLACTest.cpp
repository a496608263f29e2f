// The FLAC reader over hand-built files: the comment table and its
// precedence, the limits on blocks and comments, pictures, and declared
// lengths that lie.
#include <gtest/gtest.h>

#include <stdexcept>

#include "MediaTags/BufferedByteSource.hpp"
#include "MediaTags/DataByteSource.hpp"
#include "MediaTags/FLAC.hpp"
#include "MediaTags/TagError.hpp"
#include "MediaTags/TagReader.hpp"
#include "TagFixtures.hpp"

using namespace orlen;
using namespace orlen::tagtest;

namespace {

constexpr std::uint8_t streamInfo = 0, padding = 1, vorbisComment = 4, picture = 6;

std::optional<AudioTags> readFLAC(const Bytes& file) {
    DataByteSource source(file);
    return TagReader::read(source, TagFormat::flac);
}

AudioTags comments(const std::vector<std::string>& list) {
    return *readFLAC(flacFile({flacBlock(streamInfo, Bytes(34, 0)), flacBlock(vorbisComment, vorbisBody(list), true)}));
}

}  // namespace

TEST(FLAC, CommentsFillTheTagsByTheirPrecedence) {
    const std::vector<std::pair<std::vector<std::string>, AudioTags>> cases{
        {{"TITLE=A", "TITLE=B", "ARTIST=A", "ARTIST=B"}, {.title = "B", .artist = "A"}},
        {{"ARTIST=", "ARTIST=B"}, {.artist = "B"}},
        {{"title=x", "no equals sign", "ALBUM=a=b", "Album Artist=c"}, {.title = "x", .album = "a=b", .albumArtist = "c"}},
        {{"ALBUMARTIST=a", "ALBUM_ARTIST=b"}, {.albumArtist = "b"}},
        // "tıtle" upper-cases to TITLE; the key is compared as Unicode upper-cases it.
        {{"t\u0131tle=dotless"}, {.title = "dotless"}},
        {{"TRACKNUMBER=3/12"}, {.track = 3, .trackTotal = 12}},
        {{"TRACKTOTAL=12", "TRACKNUMBER=3"}, {.track = 3}},
        {{"TRACKNUMBER=3", "TRACKTOTAL=12", "TOTALTRACKS=13"}, {.track = 3, .trackTotal = 12}},
        {{"TRACKNUMBER=3", "TRACKTOTAL= 12"}, {.track = 3}},
        {{"DISCNUMBER=2/3"}, {.disc = 2}},
        {{"DATE=2004-05-01", "ORIGINALDATE=1990"}, {.year = 2004}},
        {{"DATE=someday", "YEAR=1990"}, {.year = 1990}},
        {{std::string("TITLE=caf\xC3\xA9 \xC3\x28 x")}, {.title = "caf\u00e9 \ufffd( x"}},
        {{std::string("ARTIST=A\0B", 10)}, {.artist = "AB"}},
    };
    for (const auto& [list, expected] : cases) EXPECT_EQ(comments(list), expected) << list.front();
}

TEST(FLAC, ReadsEveryCommentBlockUpToTheLimits) {
    std::vector<std::string> many;
    for (int i = 1; i <= 600; ++i) many.push_back("ALBUM=" + std::to_string(i));
    EXPECT_EQ(comments(many).album, "512");

    // Every VORBIS_COMMENT block is read; a 65th block is not.
    Bytes blocks;
    for (int i = 0; i < 62; ++i) blocks = cat({blocks, flacBlock(padding, Bytes(4, 0))});
    const Bytes file = flacFile({flacBlock(vorbisComment, vorbisBody({"TITLE=a", "ARTIST=a"})),
                                 flacBlock(vorbisComment, vorbisBody({"TITLE=b", "ARTIST=b"})), blocks,
                                 flacBlock(vorbisComment, vorbisBody({"ALBUM=65th"}), true)});
    EXPECT_EQ(readFLAC(file), (AudioTags{.title = "b", .artist = "a"}));

    // The last-block flag ends the chain.
    EXPECT_EQ(readFLAC(flacFile({flacBlock(padding, Bytes(4, 0), true), flacBlock(vorbisComment, vorbisBody({"TITLE=x"}))})),
              AudioTags());
    // Cut off inside a block header: what was read stands.
    Bytes cut = flacFile({flacBlock(vorbisComment, vorbisBody({"TITLE=x"}))});
    cut.insert(cut.end(), {vorbisComment, 0});
    EXPECT_EQ(readFLAC(cut), AudioTags{.title = "x"});
    EXPECT_EQ(readFLAC(raw("fLa")), std::nullopt);
    EXPECT_EQ(readFLAC(raw(std::string_view("ID3\3\0\0\0\0\0\0", 10))), std::nullopt);
}

TEST(FLAC, TakesTheFirstPictureThatGivesOneAndFetchesNoLaterPicture) {
    const Bytes front = raw("front picture");
    // The second PICTURE declares more than the file holds: fetching it would fail.
    Bytes file = flacFile({flacBlock(vorbisComment, vorbisBody({"TITLE=t"})),
                           flacBlock(picture, pictureBody("image/png", "", front)),
                           flacBlock(picture, Bytes{}, true, 0xFFFFFF)});
    EXPECT_EQ(readFLAC(file), (AudioTags{.title = "t", .artwork = front, .artworkMIME = "image/png"}));

    file = flacFile({flacBlock(picture, pictureBody("image/png", "empty", Bytes{})),
                     flacBlock(picture, pictureBody("", "", front), true)});
    EXPECT_EQ(readFLAC(file), (AudioTags{.artwork = front, .artworkMIME = "image/jpeg"}));
}

TEST(FLAC, MalformedBodiesNeverReadOutOfBounds) {
    // Lengths of 0xFFFFFFFF in a picture's fields and in the comment list.
    Bytes body = pictureBody("image/png", "d", raw("data"));
    for (std::size_t at : {std::size_t{4}, std::size_t{8 + 9}, std::size_t{8 + 9 + 4 + 1 + 16}}) {
        Bytes bad = body;
        std::fill(bad.begin() + at, bad.begin() + at + 4, 0xFF);
        AudioTags tags;
        FLAC::picture(bad, tags);
        EXPECT_EQ(tags, AudioTags()) << at;
    }
    Bytes comments = vorbisBody({"TITLE=a", "ARTIST=b"});
    Bytes badLength = comments;
    std::fill(badLength.begin() + 4 + 6 + 4 + 4 + 7, badLength.begin() + 4 + 6 + 4 + 4 + 7 + 4, 0xFF);
    AudioTags tags;
    FLAC::vorbis(badLength, tags);
    EXPECT_EQ(tags, AudioTags{.title = "a"});
    Bytes badVendor = comments;
    std::fill(badVendor.begin(), badVendor.begin() + 4, 0xFF);
    tags = {};
    FLAC::vorbis(badVendor, tags);
    EXPECT_EQ(tags, AudioTags());
    // A count larger than the comments there are.
    Bytes badCount = comments;
    std::fill(badCount.begin() + 10, badCount.begin() + 14, 0xFF);
    tags = {};
    FLAC::vorbis(badCount, tags);
    EXPECT_EQ(tags, (AudioTags{.title = "a", .artist = "b"}));
}

TEST(FLAC, RefusesBlocksLargerThanTheReaderFetches) {
    Bytes file = flacFile({flacBlock(vorbisComment, Bytes{}, false, 13'000'000)});
    file.resize(2'000, 0);
    DataByteSource source(file);
    EXPECT_EQ(readFailure(source, TagFormat::flac), TagError::tooLarge("VORBIS_COMMENT", 13'000'000));
    EXPECT_EQ(source.requests(), 1);

    file = flacFile({flacBlock(picture, pictureBody("image/png", "", raw("abc")), true, 5'000)});
    EXPECT_STREQ(readFailure(file, TagFormat::flac).what(), "truncated: PICTURE");
}

TEST(FLAC, ThePerFileBudgetStopsLargeBlocksInTotal) {
    // A 12 MiB comment block is allowed, a 12 MiB picture after it passes the
    // budget; nothing of the picture is fetched.
    const std::int64_t big = TagReader::maxFetch;
    const std::int64_t pictureAt = 4 + 4 + big;
    SparseSource source(40'000'000, {{0, flacFile({flacBlock(vorbisComment, vorbisBody({"TITLE=t"}), false, big)})},
                                     {pictureAt, flacBlock(picture, Bytes{}, true, big)}});
    // The head, the comment block past its first 65,528 bytes (held in the
    // head), the picture's header (beyond the head): 4 + 4 + big + 4 in all.
    EXPECT_EQ(readFailure(source, TagFormat::flac), TagError::tooLarge("this file's tags in total", 4 + 4 + 4 + 2 * big));
    EXPECT_EQ(source.lengths, (std::vector<std::int64_t>{65'536, big - (65'536 - 8), 4}));
}

TEST(FLAC, CostsTheHeadAndOneReadPerTagBlockBeyondIt) {
    const Bytes cover(100'000, 0xAB);
    const Bytes file = flacFile({flacBlock(streamInfo, Bytes(34, 0)), flacBlock(vorbisComment, vorbisBody({"TITLE=t"})),
                                 flacBlock(picture, pictureBody("image/jpeg", "", cover)),
                                 flacBlock(picture, pictureBody("image/jpeg", "", cover)),
                                 flacBlock(padding, Bytes(8'000, 0), true)});
    DataByteSource inner(file);
    BufferedByteSource source(inner, 65'536, 16'777'216);
    EXPECT_EQ(TagReader::read(source, TagFormat::flac),
              (AudioTags{.title = "t", .artwork = cover, .artworkMIME = "image/jpeg"}));
    // The head (marker, headers, comments), the first picture, then the headers
    // after it, one read each; the second picture is skipped unread.
    EXPECT_EQ(inner.requests(), 4);
    EXPECT_LT(inner.bytesServed(), 65'536 + 100'100 + 8);
}
