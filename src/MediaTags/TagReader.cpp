/*
 * Picks the format reader for a source and supplies the bounds-checked arithmetic the readers rest
 * on. The extension overload of read resolves a format and passes on to the other, which makes
 * sure the reader works through a BufferedByteSource. The number readers and ascii take their
 * bytes from slice, which in turn relies on offsetSum, so one range check covers them.
 */
#include "MediaTags/TagReader.hpp"

#include <algorithm>

#include "I18n/WhiteSpace.hpp"
#include "MediaTags/BufferedByteSource.hpp"
#include "MediaTags/FLAC.hpp"
#include "MediaTags/ID3.hpp"
#include "MediaTags/MP4.hpp"
#include "MediaTags/TagText.hpp"

namespace orlen {

std::optional<AudioTags> TagReader::read(ByteSource& source, TagFormat format) {
    auto* buffered = dynamic_cast<BufferedByteSource*>(&source);
    std::optional<BufferedByteSource> own;
    // `own` is declared outside the branch because `buffered` points into it: the wrapper has to
    // live until the chosen reader returns. Its head, budget and counters end with this call.
    if (!buffered) buffered = &own.emplace(source, headWindowFor(source), fileBudget);
    switch (format) {
    case TagFormat::id3: return ID3::read(*buffered);
    case TagFormat::flac: return FLAC::read(*buffered);
    case TagFormat::mp4: return MP4::read(*buffered);
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return std::nullopt;
}

std::optional<AudioTags> TagReader::read(ByteSource& source, std::string_view extension) {
    const auto format = TagFormat::forExtension(extension);
    if (!format) return std::nullopt;
    return read(source, *format);
}

std::optional<std::int64_t> TagReader::offsetSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

std::optional<ByteView> TagReader::slice(ByteView bytes, std::int64_t offset, std::int64_t length) {
    const auto end = offsetSum(offset, length);
    // The order matters: `end` is dereferenced only after it is known to hold a sum. Over 8 bytes,
    // offset 6 with length 2 ends at 8 and passes, while length 4 ends at 10 and gives none.
    if (offset < 0 || length < 0 || !end || *end > static_cast<std::int64_t>(bytes.size())) return std::nullopt;
    return bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

ByteView TagReader::from(ByteView bytes, std::int64_t offset) {
    // An offset equal to the size is allowed and gives an empty view, the same result as one
    // outside.
    if (offset < 0 || offset > static_cast<std::int64_t>(bytes.size())) return {};
    return bytes.subspan(static_cast<std::size_t>(offset));
}

std::string TagReader::ascii(ByteView bytes, std::int64_t offset, std::int64_t count) {
    const auto part = slice(bytes, offset, count);
    return part ? TagText::latin1(*part) : std::string();
}

namespace {

// The big-endian value of `count` bytes at `offset`, 0 when they run past the end.
std::uint64_t bigEndianAt(ByteView bytes, std::int64_t offset, int count, unsigned bitsPerByte = 8,
                          std::uint8_t mask = 0xFF) {
    const auto part = TagReader::slice(bytes, offset, count);
    // A caller can't tell this 0 from a stored zero; where the difference matters it has to check
    // the length itself.
    if (!part) return 0;
    std::uint64_t value = 0;
    // With 7 bits per byte and mask 0x7F, the bytes 00 00 02 01 give 2 * 128 + 1 = 257; with the
    // defaults they give 2 * 256 + 1 = 513.
    for (std::uint8_t b : *part) value = value << bitsPerByte | (b & mask);
    return value;
}

}  // namespace

std::int64_t TagReader::syncsafe(ByteView bytes, std::int64_t offset) {
    return static_cast<std::int64_t>(bigEndianAt(bytes, offset, 4, 7, 0x7F));
}

std::int64_t TagReader::be16(ByteView bytes, std::int64_t offset) {
    return static_cast<std::int64_t>(bigEndianAt(bytes, offset, 2));
}

std::int64_t TagReader::be24(ByteView bytes, std::int64_t offset) {
    return static_cast<std::int64_t>(bigEndianAt(bytes, offset, 3));
}

std::uint32_t TagReader::be32(ByteView bytes, std::int64_t offset) {
    // Four bytes fill 32 bits exactly, so the cast loses nothing, and a set top bit stays part of
    // an unsigned value.
    return static_cast<std::uint32_t>(bigEndianAt(bytes, offset, 4));
}

std::int64_t TagReader::le32(ByteView bytes, std::int64_t offset) {
    const auto part = slice(bytes, offset, 4);
    if (!part) return 0;
    const ByteView b = *part;
    // Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit. The bytes 01 02 00 00 give 513.
    return static_cast<std::int64_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                                     std::uint32_t{b[3]} << 24);
}

std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> TagReader::slashPair(
    const std::optional<std::string>& text) {
    const auto clean = TagText::cleaned(text);
    if (!clean) return {};
    std::string_view rest = *clean;
    // Leading slashes cut off empty pieces only.
    rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
    const std::size_t cut = rest.find('/');
    const std::string_view first = rest.substr(0, cut);
    // Without the npos test, cut + 1 would wrap to 0 and "3" would be read as (3, 3). The second
    // piece keeps any later slash, so "1/2/3" leaves "2/3", which decimal refuses.
    const std::string_view second = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    auto number = [](std::string_view piece) -> std::optional<std::int64_t> {
        if (piece.empty()) return std::nullopt;
        return TagText::decimal(unicode::trimSpaces(piece));
    };
    return {number(first), number(second)};
}

}  // namespace orlen
