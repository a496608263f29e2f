// The MP4 reader over hand-built files: the top-level walk and its sizes, the
// moov limits, the ilst paths and the eight items.
#include <gtest/gtest.h>

#include "MediaTags/BufferedByteSource.hpp"
#include "MediaTags/DataByteSource.hpp"
#include "MediaTags/MP4.hpp"
#include "MediaTags/TagError.hpp"
#include "MediaTags/TagReader.hpp"
#include "TagFixtures.hpp"

using namespace orlen;
using namespace orlen::tagtest;

namespace {

constexpr const char* unreachable = "moov not reachable within the file's declared atoms";

std::optional<AudioTags> readMP4(const Bytes& file) {
    DataByteSource source(file);
    return TagReader::read(source, TagFormat::mp4);
}

AudioTags items(std::initializer_list<ByteView> list) { return *readMP4(m4aFile(cat(list))); }

TagError failure(ByteSource& source) { return readFailure(source, TagFormat::mp4); }
TagError failure(const Bytes& file) { return readFailure(file, TagFormat::mp4); }

// A box with a 64-bit size (header 16 bytes).
Bytes box64(std::string_view type, std::uint64_t size, ByteView payload) {
    return cat({be32(1), raw(type), be32(std::uint32_t(size >> 32)), be32(std::uint32_t(size)), payload});
}

}  // namespace

TEST(MP4, ItemsFillTheTags) {
    const Bytes two{0, 0, 0, 2, 0, 0};
    const std::vector<std::pair<Bytes, AudioTags>> cases{
        {cat({item("\xA9nam", 1, raw("Title")), item("\xA9" "ART", 1, raw(" Artist\n")), item("\xA9" "alb", 1, raw("Album")),
              item("aART", 1, raw("Band")), item("\xA9" "day", 1, raw("2004-05-01T00:00:00Z"))}),
         {.title = "Title", .artist = "Artist", .album = "Album", .albumArtist = "Band", .year = 2004}},
        {cat({item("\xA9nam", 1, raw("Valid")), item("\xA9nam", 1, raw("\xC3\x28"))}), {}},
        {cat({item("\xA9" "day", 1, raw("2003")), item("\xA9" "day", 1, raw("1999"))}), {.year = 1999}},
        {cat({item("\xA9" "day", 1, raw("2003")), item("\xA9" "day", 1, raw("soon"))}), {}},
        {item("trkn", 0, Bytes{0, 0, 0, 5, 0, 12, 0, 0}), {.track = 5, .trackTotal = 12}},
        {item("trkn", 0, Bytes{0, 0, 0, 5, 0, 0}), {.track = 5}},
        {item("trkn", 0, Bytes(8, 0)), {}},
        {cat({item("trkn", 0, Bytes{0, 0, 0, 5, 0, 12}), item("trkn", 0, Bytes{0, 0, 0, 6})}), {.track = 5, .trackTotal = 12}},
        {item("disk", 0, Bytes{0, 0, 0, 0}), {.disc = 0}},
        {item("disk", 0, Bytes{0, 0, 0, 2, 0, 3}), {.disc = 2}},
        {item("disk", 0, Bytes{0, 0, 0}), {}},
        {item("covr", 13, two), {.artwork = two, .artworkMIME = "image/jpeg"}},
        {item("covr", 14, two), {.artwork = two, .artworkMIME = "image/png"}},
        {item("covr", 27, two), {.artwork = two, .artworkMIME = "image/jpeg"}},
        {item("covr", 0x0100000E, two), {.artwork = two, .artworkMIME = "image/png"}},
        // The first non-empty cover; of an item's pictures the first.
        {cat({item("covr", 14, Bytes{}), box("covr", cat({box("data", cat({be32(13), be32(0), raw("one")})),
                                                          box("data", cat({be32(14), be32(0), raw("two")}))})),
              item("covr", 14, raw("three"))}),
         {.artwork = raw("one"), .artworkMIME = "image/jpeg"}},
        // Items without a usable data box, and unknown items.
        {cat({box("\xA9nam", box("name", raw("x"))), box("\xA9" "ART", box("data", raw("short"))),
              item("\xA9too", 1, raw("Tool")), item("\xA9" "alb", 1, raw("Album"))}),
         {.album = "Album"}},
    };
    for (const auto& [list, expected] : cases) EXPECT_EQ(items({list}), expected);
}

TEST(MP4, FindsTheItemListAtEitherPath) {
    const Bytes first = box("ilst", item("\xA9nam", 1, raw("udta path")));
    const Bytes second = box("ilst", item("\xA9nam", 1, raw("meta path")));
    // udta/meta/ilst is taken; meta/ilst beside it is not looked at.
    EXPECT_EQ(readMP4(cat({ftyp(), box("moov", cat({meta(second), box("udta", meta(first))}))}))->title, "udta path");
    EXPECT_EQ(readMP4(cat({ftyp(), box("moov", cat({box("mvhd", Bytes(8, 0)), meta(second)}))}))->title, "meta path");
    // Without an item list: present, empty.
    EXPECT_EQ(readMP4(cat({ftyp(), box("moov", box("mvhd", Bytes(8, 0)))})), AudioTags());
    // Inside moov a 64-bit size counts by its low 32 bits (and 0 means to the end).
    const Bytes udta = box64("udta", 0xFFFFFFFF00000000ull | (meta(first).size() + 16), meta(first));
    EXPECT_EQ(readMP4(cat({ftyp(), box("moov", udta)}))->title, "udta path");
    EXPECT_EQ(readMP4(cat({ftyp(), box("moov", box64("udta", 0xFFFFFFFF00000000ull, meta(first)))}))->title,
              "udta path");
}

TEST(MP4, TellsFilesThatAreNotMP4) {
    EXPECT_EQ(readMP4(cat({box("moov", Bytes(16, 0)), ftyp()})), std::nullopt);
    EXPECT_EQ(readMP4(raw("0123456789")), std::nullopt);
    EXPECT_EQ(readMP4(Bytes{}), std::nullopt);
    EXPECT_EQ(readMP4(cat({be32(24), raw("ftyx"), Bytes(16, 0)})), std::nullopt);
}

TEST(MP4, FailsWhenMoovCannotBeReached) {
    // A media box of size 0 runs to the end.
    EXPECT_EQ(failure(cat({ftyp(), be32(0), raw("mdat"), Bytes(100, 0), box("moov", Bytes(8, 0))})),
              TagError::truncated(unreachable));
    // A box declaring less than its header.
    EXPECT_EQ(failure(cat({ftyp(), be32(7), raw("free"), Bytes(100, 0)})), TagError::truncated(unreachable));
    // A 64-bit size of 2^64 - 1 is no size.
    EXPECT_EQ(failure(cat({ftyp(), box64("mdat", ~0ull, Bytes(100, 0))})), TagError::truncated(unreachable));
    // A 64-bit size past what a position can hold.
    EXPECT_EQ(failure(cat({ftyp(), box64("mdat", 0x7FFFFFFFFFFFFFF0ull, Bytes(100, 0))})), TagError::truncated(unreachable));
    // 64 boxes without moov.
    Bytes many = ftyp();
    for (int i = 0; i < 63; ++i) many = cat({many, box("free", Bytes(8, 0))});
    EXPECT_EQ(failure(cat({many, box("moov", Bytes(8, 0)), Bytes(16, 0)})), TagError::truncated(unreachable));
    many.resize(many.size() - 16);
    // With one box fewer, moov is the 64th box and is read.
    EXPECT_EQ(readMP4(cat({many, box("moov", Bytes(8, 0)), Bytes(16, 0)})), AudioTags());
}

TEST(MP4, RefusesAMoovLargerThanTheReaderFetches) {
    SparseSource source(20'000'000, {{0, cat({ftyp(), be32(13'000'008), raw("moov")})}});
    EXPECT_EQ(failure(source), TagError::tooLarge("moov", 13'000'000));
    EXPECT_EQ(source.requests, 1);

    EXPECT_EQ(failure(cat({ftyp(), be32(5'000), raw("moov"), Bytes(100, 0)})), TagError::truncated("moov"));
    // As moov's own size, 2^64 - 1 declares less than its header.
    EXPECT_EQ(failure(cat({ftyp(), box64("moov", ~0ull, Bytes(100, 0))})), TagError::truncated("moov"));
}

TEST(MP4, WalksTopLevelBoxesByAll64BitsOfTheirSize) {
    // A media box of 4 GiB and 16 bytes: its low 32 bits alone would land on
    // a decoy moov right after its header.
    const std::uint64_t mdat = (1ull << 32) + 16;
    const Bytes decoy = box("moov", box("udta", meta(box("ilst", item("\xA9nam", 1, raw("decoy"))))));
    const Bytes moov = box("moov", box("udta", meta(box("ilst", item("\xA9nam", 1, raw("real"))))));
    const Bytes head = cat({ftyp(), box64("mdat", mdat, Bytes{}), decoy});
    const auto moovAt = static_cast<std::int64_t>(ftyp().size() + mdat);
    SparseSource inner(moovAt + static_cast<std::int64_t>(moov.size()), {{0, head}, {moovAt, moov}});
    EXPECT_EQ(TagReader::read(inner, TagFormat::mp4)->title, "real");
    // The head, the moov header beyond it, the moov payload.
    EXPECT_EQ(inner.requests, 3);
    EXPECT_EQ(inner.lengths, (std::vector<std::int64_t>{65'536, 16, static_cast<std::int64_t>(moov.size()) - 8}));
}

TEST(MP4, ChildrenStopAtAMalformedHeader) {
    const Bytes payload = cat({box("one ", raw("a")), be32(4), raw("bad "), box("two ", raw("b"))});
    const auto boxes = MP4::children(payload);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, "one ");
    EXPECT_EQ(textOf(boxes[0].payload), "a");
    EXPECT_EQ(MP4::children(cat({box("one ", raw("a")), be32(100), raw("long")})).size(), 1u);
    EXPECT_EQ(MP4::children(cat({be32(1), raw("wide"), be32(0)})).size(), 0u);
    EXPECT_EQ(MP4::children(cat({be32(0), raw("rest"), raw("xyz")}))[0].payload.size(), 3u);
    EXPECT_EQ(MP4::children(box("\xA9nam", Bytes{}))[0].type, "\u00a9nam");
    EXPECT_EQ(MP4::find(box("meta", raw("ab")), {"meta"})->size(), 0u);
}
