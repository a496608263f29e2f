// The ID3 reader over hand-built tags: the frame table and its precedence,
// the encodings, pictures, the three versions' headers, unsynchronisation,
// the ID3v1 fallback, files without tags, and declared sizes that lie.
#include <gtest/gtest.h>

#include <stdexcept>

#include "MediaTags/DataByteSource.hpp"
#include "MediaTags/ID3.hpp"
#include "MediaTags/TagError.hpp"
#include "MediaTags/TagReader.hpp"
#include "TagFixtures.hpp"

using namespace orlen;
using namespace orlen::tagtest;

namespace {

// Three outcomes matter to the tests: nullopt when the bytes are not recognised, an empty
// AudioTags when they are but hold no usable field, and a filled one. A source that fails throws
// instead.
std::optional<AudioTags> readID3(const Bytes& file) {
    DataByteSource source(file);
    return TagReader::read(source, TagFormat::id3);
}

// The zero after the media type ends that string. The description gets no terminator here, so
// callers pass their own: one zero byte for single-byte text, two for UTF-16, or none to build a
// malformed frame.
Bytes apic(std::string_view mime, std::uint8_t type, ByteView description, ByteView data, std::uint8_t encoding = 0) {
    return cat({Bytes{encoding}, raw(mime), Bytes{0, type}, description, data});
}

// One row of the table below; the text in what is printed when the row fails.
struct Case {
    const char* what;
    Bytes file;
    std::optional<AudioTags> expected;
};

}  // namespace

// Rows compare the whole AudioTags, so a field that should have stayed absent fails a row just as
// a wrong value does. Text, track and disc frames let the last one win, while the year and the
// picture keep the first frame that gives one. A later text frame that is blank or does not decode
// still replaces, which clears the field.
TEST(ID3, FramesFillTheTagsByTheirPrecedence) {
    // The same bytes are used under GIF, PNG and empty media types, which shows that the reported
    // type comes from the frame and not from the picture data.
    const Bytes jpeg = raw("\xFF\xD8jpeg");
    // Some rows turn on exact byte counts. The version 3 extended header skips 6 + 4 bytes, while
    // in version 4 the 6 includes the size field itself. In the unsynchronised version 4 TIT2, FF
    // 00 shrinks to FF first and then four bytes go, leaving 'h' as an unknown encoding byte and
    // "i" as the title; the other order would give "hi". In the version 3 tag, the APIC size of 15
    // counts bytes after the whole tag is undone, as 16 are stored.
    const std::vector<Case> cases{
        {"a later text frame replaces, also with nothing",
         id3Tag(3, cat({id3Frame("TIT2", text("Foo")), id3Frame("TIT2", text("  ")), id3Frame("TPE1", text("A")),
                        id3Frame("TPE1", text("B")), id3Frame("TALB", text("Al"))})),
         AudioTags{.artist = "B", .album = "Al"}},
        {"track, then track and total, and disc",
         id3Tag(3, cat({id3Frame("TRCK", text("5")), id3Frame("TPE2", text("Band")), id3Frame("TRCK", text("6/10")),
                        id3Frame("TPOS", text("1/2"))})),
         AudioTags{.albumArtist = "Band", .track = 6, .trackTotal = 10, .disc = 1}},
        {"a later track frame clears the total",
         id3Tag(3, cat({id3Frame("TRCK", text("6/10")), id3Frame("TRCK", text("5")), id3Frame("TIT2", text("t"))})),
         AudioTags{.title = "t", .track = 5}},
        {"the first year frame that gives a year wins",
         id3Tag(3, cat({id3Frame("TIT2", text("t")), id3Frame("TYER", text("1999")),
                        id3Frame("TDRC", text("2001-02-03"))})),
         AudioTags{.title = "t", .year = 1999}},
        {"a year frame without a year does not count",
         id3Tag(4, cat({id3Frame("TIT2", text("t"), 4), id3Frame("TDRC", text("soon"), 4), id3Frame("TYER", text("2000"), 4),
                        id3Frame("TDOR", text("1990"), 4)})),
         AudioTags{.title = "t", .year = 2000}},
        {"NUL-separated values run together",
         id3Tag(4, id3Frame("TPE1", text(std::string("A\0B", 3)), 4)), AudioTags{.artist = "AB"}},
        {"ISO-8859-1", id3Tag(3, id3Frame("TIT2", Bytes{0, 0x43, 0x61, 0x66, 0xE9})), AudioTags{.title = "Caf\u00e9"}},
        {"UTF-16 with either mark, big-endian, and without a mark little-endian",
         id3Tag(3, cat({id3Frame("TIT2", Bytes{1, 0xFF, 0xFE, 'h', 0, 0xE9, 0, 0, 0}),
                        id3Frame("TPE1", Bytes{1, 0xFE, 0xFF, 0, 'a', 0x20, 0xAC}),
                        id3Frame("TALB", Bytes{2, 0, 'b', 0xD8, 0x3D, 0xDE, 0x00}),
                        id3Frame("TPE2", Bytes{1, 'n', 0, 'o', 0})})),
         AudioTags{.title = "h\u00e9", .artist = "a\u20ac", .album = "b\U0001F600", .albumArtist = "no"}},
        {"text that does not decode is absent",
         id3Tag(3, cat({id3Frame("TIT2", text("x")), id3Frame("TIT2", Bytes{3, 0xC3, 0x28}),
                        id3Frame("TPE1", Bytes{1, 0xFF, 0xFE, 'a'}), id3Frame("TALB", Bytes{2, 0xDC, 0x00}),
                        id3Frame("TPE2", text("y"))})),
         AudioTags{.albumArtist = "y"}},
        {"a frame of another kind is skipped by its size",
         id3Tag(3, cat({id3Frame("COMM", text("TIT2 in a comment")), id3Frame("TIT2", text("t"))})),
         AudioTags{.title = "t"}},
        {"version 2 frames",
         id3Tag(2, cat({id3Frame("TT2", text("t"), 2), id3Frame("TP1", text("a"), 2), id3Frame("TAL", text("l"), 2),
                        id3Frame("TP2", text("b"), 2), id3Frame("TRK", text("2/9"), 2), id3Frame("TPA", text("3"), 2),
                        id3Frame("TYE", text("1987"), 2)})),
         AudioTags{.title = "t", .artist = "a", .album = "l", .albumArtist = "b", .track = 2, .trackTotal = 9,
                   .disc = 3, .year = 1987}},
        {"an unknown major version reads as version 3",
         id3Tag(7, id3Frame("TIT2", text("t"), 3)), AudioTags{.title = "t"}},
        {"a version 3 extended header is skipped by its size plus 4",
         id3Tag(3, cat({be32(6), Bytes(6, 0), id3Frame("TIT2", text("t"))}), 0x40), AudioTags{.title = "t"}},
        {"a version 4 extended header by its size",
         id3Tag(4, cat({syncsafe(6), Bytes{1, 0}, id3Frame("TIT2", text("t"), 4)}), 0x40), AudioTags{.title = "t"}},
        {"a version 2 tag ignores the extended-header flag",
         id3Tag(2, id3Frame("TT2", text("t"), 2), 0x40), AudioTags{.title = "t"}},
        {"an identifier with a space stops the walk",
         id3Tag(3, cat({id3Frame("TIT2", text("t")), id3Frame("TP 1", text("x")), id3Frame("TPE1", text("a"))})),
         AudioTags{.title = "t"}},
        {"padding stops the walk",
         id3Tag(3, cat({id3Frame("TIT2", text("t")), Bytes(20, 0), id3Frame("TPE1", text("a"))})),
         AudioTags{.title = "t"}},
        {"a frame size of 0xFFFFFFFF stops the walk",
         id3Tag(3, cat({id3Frame("TIT2", text("t")), id3Frame("TPE1", text("a"), 3, 0, 0xFFFFFFFF)})),
         AudioTags{.title = "t"}},
        {"a version 3 extended header size of 0xFFFFFFFF leaves no frames",
         id3Tag(3, cat({be32(0xFFFFFFFF), id3Frame("TIT2", text("t"))}), 0x40), AudioTags()},
        {"version 4 undoes a frame's unsynchronisation, then drops its data-length indicator",
         id3Tag(4, cat({id3Frame("TIT2", Bytes{0, 0, 0xFF, 0, 0, 'h', 'i'}, 4, 0x03),
                        id3Frame("TPE1", cat({Bytes{0, 0, 0, 2}, text("x")}), 4, 0x01),
                        id3Frame("APIC", apic("image/png", 3, Bytes{0}, Bytes{0xFF, 0x00, 0x01}), 4, 0x02)})),
         AudioTags{.title = "i", .artist = "x", .artwork = Bytes{0xFF, 0x01}, .artworkMIME = "image/png"}},
        {"version 3 undoes unsynchronisation over the whole tag",
         id3Tag(3, cat({raw("APIC"), be32(15), Bytes{0, 0}, apic("image/png", 3, Bytes{0}, Bytes{0xFF, 0x00, 0x01})}),
                0x80),
         AudioTags{.artwork = Bytes{0xFF, 0x01}, .artworkMIME = "image/png"}},
        {"version 4 leaves the tag-wide flag to its frames",
         id3Tag(4, id3Frame("APIC", apic("image/png", 3, Bytes{0}, Bytes{0xFF, 0x00, 0x01}), 4), 0x80),
         AudioTags{.artwork = Bytes{0xFF, 0x00, 0x01}, .artworkMIME = "image/png"}},
        {"APIC media types",
         id3Tag(3, id3Frame("APIC", apic("GIF", 3, Bytes{0}, jpeg))),
         AudioTags{.artwork = jpeg, .artworkMIME = "image/gif"}},
        {"APIC media type with a slash is kept",
         id3Tag(3, id3Frame("APIC", apic("image/PNG", 3, Bytes{0}, jpeg))),
         AudioTags{.artwork = jpeg, .artworkMIME = "image/PNG"}},
        {"APIC empty media type", id3Tag(3, id3Frame("APIC", apic("", 3, Bytes{0}, jpeg))),
         AudioTags{.artwork = jpeg, .artworkMIME = "image/"}},
        {"a UTF-16 description ends at a pair of zero bytes at an even distance",
         id3Tag(3, id3Frame("APIC", apic("image/jpeg", 3, Bytes{0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00, 0x00, 0x00},
                                         Bytes{0x00, 0x01, 0x02}, 1))),
         AudioTags{.artwork = Bytes{0x00, 0x01, 0x02}, .artworkMIME = "image/jpeg"}},
        {"the first picture wins whatever its type",
         id3Tag(3, cat({id3Frame("APIC", apic("image/png", 4, Bytes{0}, raw("back"))),
                        id3Frame("APIC", apic("image/jpeg", 3, Bytes{0}, raw("front")))})),
         AudioTags{.artwork = raw("back"), .artworkMIME = "image/png"}},
        {"a picture frame with no picture bytes gives way to the next",
         id3Tag(3, cat({id3Frame("APIC", apic("image/png", 3, raw(std::string_view("d\0", 2)), Bytes{})),
                        id3Frame("APIC", apic("image/jpeg", 3, Bytes{0}, raw("front")))})),
         AudioTags{.artwork = raw("front"), .artworkMIME = "image/jpeg"}},
        {"malformed APIC frames are ignored",
         id3Tag(3, cat({id3Frame("APIC", Bytes{0, 'a', 'b', 'c'}), id3Frame("APIC", cat({Bytes{0}, raw("image/jpeg")})),
                        id3Frame("APIC", apic("image/jpeg", 3, Bytes{}, Bytes{})),
                        id3Frame("APIC", apic("image/jpeg", 3, raw("no end"), Bytes{}))})),
         AudioTags()},
        {"PIC formats",
         id3Tag(2, cat({id3Frame("PIC", cat({Bytes{0}, raw("png"), Bytes{3, 'd', 0}, raw("pic")}), 2),
                        id3Frame("TT2", text("t"), 2)})),
         AudioTags{.title = "t", .artwork = raw("pic"), .artworkMIME = "image/png"}},
        {"a PIC of another format is read as JPEG",
         id3Tag(2, id3Frame("PIC", cat({Bytes{1}, raw("BMP"), Bytes{3, 0, 0}, raw("pic")}), 2)),
         AudioTags{.artwork = raw("pic"), .artworkMIME = "image/jpeg"}},
    };
    // EXPECT lets the remaining rows run after one fails.
    for (const Case& c : cases) EXPECT_EQ(readID3(c.file), c.expected) << c.what;
}

// An ID3v1 tag is not merged with the ID3v2 tag: it replaces the result, artwork included. It is
// consulted when the ID3v2 tag has a body but gives no text, so a file tagged with a picture alone
// loses that picture if an old tag follows.
TEST(ID3, AnID3v1TagStandsForTheFileWholeWhenTheID3v2TagHasNoText) {
    const Bytes picture = id3Tag(3, id3Frame("APIC", apic("image/png", 3, Bytes{0}, raw("art"))));
    const Bytes audio(400, 0x55);
    // The last two arguments are the zero marker and the track number that close the comment
    // field.
    const Bytes v1 = id3v1("Old title", "Old artist", "Old album", "1994", 0, 7);

    EXPECT_EQ(readID3(cat({picture, audio, v1})),
              (AudioTags{.title = "Old title", .artist = "Old artist", .album = "Old album", .track = 7, .year = 1994}));
    // With no ID3v1 tag at the end, the picture from the ID3v2 tag stands.
    EXPECT_EQ(readID3(cat({picture, audio})), (AudioTags{.artwork = raw("art"), .artworkMIME = "image/png"}));
    // With text in the ID3v2 tag, the ID3v1 tag is not read.
    EXPECT_EQ(readID3(cat({id3Tag(3, id3Frame("TIT2", text("New"))), audio, v1})), AudioTags{.title = "New"});
    // A tag declaring no body: empty tags, and no look at the end.
    EXPECT_EQ(readID3(cat({id3Tag(3, Bytes{}), audio, v1})), AudioTags());
}

// The ID3v1 tag is the last 128 bytes of a file, with fixed-width fields. Blank padding is
// trimmed, and a field with nothing left is absent rather than an empty string.
TEST(ID3, ReadsID3v1Fields) {
    const Bytes audio(300, 0xAA);
    EXPECT_EQ(readID3(cat({audio, id3v1("T", "A", "B", "2001", 0, 7)})),
              (AudioTags{.title = "T", .artist = "A", .album = "B", .track = 7, .year = 2001}));
    // The byte before the track number is 0x20 here, not zero, so the 7 belongs to the comment and
    // gives no track.
    EXPECT_EQ(readID3(cat({audio, id3v1("T", "", "", "    ", 0x20, 7)})), AudioTags{.title = "T"});
    // The marker is zero, but a track number of 0 means none. A year with a letter in it is
    // dropped whole, not read as 99.
    EXPECT_EQ(readID3(cat({audio, id3v1("T", "", "", "99x ", 0, 0)})), AudioTags{.title = "T"});
    // Byte E9 is read as ISO-8859-1, and the spaces around 12 are trimmed before the number is
    // read.
    EXPECT_EQ(readID3(cat({audio, id3v1("Caf\xE9  ", "", "", " 12 ")})), (AudioTags{.title = "Caf\u00e9", .year = 12}));
    // A tag of blanks: present, every field absent.
    EXPECT_EQ(readID3(cat({audio, id3v1("   ", "   ", "   ", "    ")})), AudioTags());
}

// Callers can tell known audio without tags, which gives empty tags, from bytes of no known kind,
// which give nullopt. The first bytes decide: an MPEG frame sync, RIFF or FORM count as audio.
TEST(ID3, TellsTaglessAudioFromBytesItDoesNotKnow) {
    // Long enough for an ID3v1 tag to fit, but with no such tag in it, so these files reach the
    // decision on their first bytes.
    const Bytes rest(200, 0x11);
    EXPECT_EQ(readID3(cat({Bytes{0xFF, 0xFB, 0x90}, rest})), AudioTags());
    EXPECT_EQ(readID3(cat({raw("RIFF"), rest})), AudioTags());
    EXPECT_EQ(readID3(cat({raw("FORM"), rest})), AudioTags());
    EXPECT_EQ(readID3(raw("just some text, not audio at all")), std::nullopt);
    // A frame sync needs a second byte, so a lone FF is not enough to count as audio.
    EXPECT_EQ(readID3(Bytes{0xFF}), std::nullopt);
    EXPECT_EQ(readID3(Bytes{}), std::nullopt);
}

TEST(ID3, DeclaredSizesThatLieFailBeforeOrAfterTheFetch) {
    {
        // Refused before the body is fetched: only the head was read.
        Bytes file = id3Tag(3, Bytes{}, 0, 13'000'000);
        // The file is really 1,000 bytes long, yet the error names the declared 13,000,000. The
        // limit is therefore checked on the declared size, before any check against the file's
        // length.
        file.resize(1'000, 0);
        DataByteSource source(file);
        EXPECT_EQ(readFailure(source, TagFormat::id3), TagError::tooLarge("ID3v2 tag", 13'000'000));
        EXPECT_EQ(source.requests(), 1);
    }
    {
        // A declared 2,000 is below the limit, so this size gets past the first check and fails
        // because the file ends at 1,000.
        Bytes file = id3Tag(3, id3Frame("TIT2", text("t")), 0, 2'000);
        file.resize(1'000, 0);
        EXPECT_STREQ(readFailure(file, TagFormat::id3).what(), "truncated: ID3v2 tag");
    }
    {
        // Exactly the limit is fetched (and comes back short here): what the
        // head does not hold of it.
        SparseSource source(20'000'000, {{0, id3Tag(3, Bytes{}, 0, TagReader::maxFetch)}});
        EXPECT_EQ(TagReader::read(source, TagFormat::id3), AudioTags());
        // The head is 65,536 bytes, 10 of them the tag's header, so it already holds 65,526 bytes
        // of the body and the second request asks for the rest.
        EXPECT_EQ(source.lengths.at(1), TagReader::maxFetch - (65'536 - 10));
    }
}

// What a failed read at the end of the file does depends on what is already in hand. With an ID3v2
// tag read, its result is returned and the error dropped; with none, the error reaches the caller,
// since swallowing it would report a file as tagless when its end was never seen.
TEST(ID3, TheSourcesErrorsPassThroughButALateID3v1FailureIsDropped) {
    // The 70,000 bytes push the end of the file past the 65,536-byte head. In a shorter file the
    // head would answer the ID3v1 read as well, and there would be no second request to fail.
    const Bytes file = cat({id3Tag(3, id3Frame("APIC", apic("image/png", 3, Bytes{0}, raw("art")))), Bytes(70'000, 0)});
    FailingSource late(file, 2);  // the head serves the tag; the end of the file fails
    EXPECT_EQ(TagReader::read(late, TagFormat::id3), (AudioTags{.artwork = raw("art"), .artworkMIME = "image/png"}));
    // Two requests show that the end of the file was tried and its failure dropped, not that the
    // read was skipped.
    EXPECT_EQ(late.requests, 2);

    // Failing from request 1 hits the head fetch, when there is no result to fall back on.
    FailingSource first(file, 1);
    EXPECT_THROW(TagReader::read(first, TagFormat::id3), std::runtime_error);
    FailingSource noTag(Bytes(70'000, 0x11), 2);  // no ID3v2 tag: the ID3v1 read fails
    EXPECT_THROW(TagReader::read(noTag, TagFormat::id3), std::runtime_error);
}

TEST(ID3, HelpersFollowTheirRules) {
    // A zero directly after FF is dropped, also when it is the last byte.
    EXPECT_EQ(ID3::deunsync(Bytes{0xFF, 0x00}), (Bytes{0xFF}));
    // One zero goes for each FF: the second stays, because the byte before it in the input is 00.
    // Running the function twice on the same data would therefore damage it.
    EXPECT_EQ(ID3::deunsync(Bytes{0xFF, 0x00, 0x00}), (Bytes{0xFF, 0x00}));
    EXPECT_EQ(ID3::deunsync(Bytes{0x01, 0xFF}), (Bytes{0x01, 0xFF}));
    // The first FF is followed by FF and stays as it is; the second loses its zero.
    EXPECT_EQ(ID3::deunsync(Bytes{0xFF, 0xFF, 0x00, 0xE0}), (Bytes{0xFF, 0xFF, 0xE0}));
    // The result is the offset just past the terminator, where the next field starts, not the
    // offset of the zero.
    EXPECT_EQ(ID3::terminator(Bytes{'a', 0, 'b'}, 0, false), 2);
    // Wide text is searched in pairs from the start. The zeros at 1 and 2 belong to different
    // pairs, so the match is the pair at 4 and the result is 6.
    EXPECT_EQ(ID3::terminator(Bytes{'a', 0, 0, 'b', 0, 0}, 0, true), 6);
    // Both zeros are the high halves of little-endian letters, so no pair is all zero.
    EXPECT_EQ(ID3::terminator(Bytes{'a', 0, 'b', 0}, 0, true), std::nullopt);
    EXPECT_EQ(ID3::terminator(Bytes{'a', 'b'}, 0, false), std::nullopt);
    // Without even an encoding byte there is no text at all, while an encoding byte alone, as on
    // the next line, is text of length zero.
    EXPECT_EQ(ID3::text(Bytes{}), std::nullopt);
    EXPECT_EQ(ID3::text(Bytes{0}), "");
    // Encoding 9 is not a defined one and is decoded one byte per character instead of being
    // refused. The zero is kept at this stage, although the artist "A\0B" in the table ends up as
    // "AB".
    EXPECT_EQ(ID3::decode(Bytes{'a', 0}, 9), std::string("a\0", 2));
}
