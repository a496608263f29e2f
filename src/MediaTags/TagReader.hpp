#pragma once
// The entry points of tag reading and what the format readers share: the
// fetch limits, the number readers over stored bytes and the number pair of a
// "3/12" text.
//
// Every offset and length is a signed 64-bit value; sums go through offsetSum
// and slices through slice, which refuse what would run past the bytes (an
// overflowing sum included), so a hostile declared length is skipped or read as
// "truncated", never read out of bounds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Bytes.hpp"
#include "MediaTags/AudioTags.hpp"
#include "MediaTags/ByteSource.hpp"
#include "MediaTags/TagFormat.hpp"

namespace orlen {

struct TagReader {
    // The largest single block a format reader asks for (an ID3v2 tag body, a
    // FLAC VORBIS_COMMENT or PICTURE block, an MP4 moov payload); a declared
    // length above it fails with TagError::tooLarge before anything is fetched.
    static constexpr std::int64_t maxFetch = 12'582'912;
    // The wrapper read(source, format) gives a caller's source.
    static constexpr std::int64_t headWindow = 65'536;
    static constexpr std::int64_t localHeadWindow = 1'024;
    static constexpr std::int64_t fileBudget = 16'777'216;
    // The head a wrapper of `source` fetches: headWindow, or localHeadWindow
    // for a local source (its further reads cost no round trip, so its head
    // need only hold the opening headers: ID3v2's, FLAC's first blocks', MP4's first boxes).
    static std::int64_t headWindowFor(const ByteSource& source) {
        return source.local() ? localHeadWindow : headWindow;
    }

    // The tags of `source` read as `format`: nullopt when the bytes are not a
    // file of that format (for id3: no tag and no recognisable audio start);
    // tags with every field absent for such a file with nothing readable.
    // A BufferedByteSource is used as it is (its head, budget and counters carry
    // over); any other source is wrapped for this call in one with
    // headWindowFor(source) and fileBudget. Throws TagError or the source's own error.
    static std::optional<AudioTags> read(ByteSource& source, TagFormat format);
    // The same with the format of a file-name extension; nullopt, without a
    // read, when no reader takes the extension.
    static std::optional<AudioTags> read(ByteSource& source, std::string_view extension);

    // The count bytes at the offset as ISO-8859-1, in UTF-8; empty when they
    // run past the end.
    static std::string ascii(ByteView bytes, std::int64_t offset, std::int64_t count);
    // Four bytes, the low 7 bits of each, most significant first.
    static std::int64_t syncsafe(ByteView bytes, std::int64_t offset);
    static std::int64_t be16(ByteView bytes, std::int64_t offset);
    static std::int64_t be24(ByteView bytes, std::int64_t offset);
    static std::uint32_t be32(ByteView bytes, std::int64_t offset);
    static std::int64_t le32(ByteView bytes, std::int64_t offset);
    // (Each number reader gives 0 when the bytes it needs run past the end.)

    // A "number/total" text: NULs removed and the text trimmed, cut at the
    // first "/" that follows a non-empty piece, each piece trimmed of blanks and
    // read as a decimal integer. "3/12" gives (3, 12), "/12" (12, none), "1/2/3"
    // (1, none), "A/12" (none, 12).
    static std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> slashPair(
        const std::optional<std::string>& text);

    // a + b, or nullopt when the sum cannot be represented.
    static std::optional<std::int64_t> offsetSum(std::int64_t a, std::int64_t b);
    // The `length` bytes at `offset`, or nullopt when any of them lies outside
    // `bytes` (or the offset or length is negative).
    static std::optional<ByteView> slice(ByteView bytes, std::int64_t offset, std::int64_t length);
    // The bytes from `offset` to the end; empty when the offset is outside.
    static ByteView from(ByteView bytes, std::int64_t offset);
};

}  // namespace orlen
