/*
 * Walks the chain of metadata blocks, reading a 4-byte header at a time and fetching a body where
 * its type is a comment list or a still needed picture. Both body parsers write into the same
 * AudioTags, so block order decides which of several values stands. A body that is too large or
 * comes back short throws, while malformed content inside a fetched body ends the parsing of that
 * body alone.
 */
#include "MediaTags/FLAC.hpp"

#include <algorithm>
#include <string>
#include <tuple>

#include "Core/Ascii.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Utf8.hpp"
#include "MediaTags/TagError.hpp"
#include "MediaTags/TagReader.hpp"
#include "MediaTags/TagText.hpp"

namespace orlen {

namespace {

constexpr int maxBlocks = 64;
// Caps the loop whatever count the block declares.
constexpr std::int64_t maxComments = 512;
constexpr std::uint8_t vorbisCommentBlock = 4;
constexpr std::uint8_t pictureBlock = 6;

// A block body of `length` bytes at `offset`, refused above the reader's limit
// before it is fetched and when it comes back short.
Bytes blockBody(ByteSource& source, std::int64_t offset, std::int64_t length, const char* name) {
    if (length > TagReader::maxFetch) throw TagError::tooLarge(name, length);
    Bytes body = source.read(offset, length);
    if (static_cast<std::int64_t>(body.size()) != length) throw TagError::truncated(name);
    return body;
}

// A comment's key upper-cased as Unicode does it ("title" and "tıtle" are
// TITLE); ASCII keys, nearly all of them, without ICU.
std::string upperKey(std::string_view key) {
    return unicode::isASCII(key) ? Ascii::upper(key) : unicode::upper(key);
}

// Expects an upper-cased key. A repeated TITLE, ALBUM or album artist replaces the earlier value,
// while the first ARTIST and the first date that gives a year are kept.
void applyComment(std::string_view key, const std::string& value, AudioTags& tags) {
    if (key == "TITLE") {
        tags.title = TagText::cleaned(value);
    } else if (key == "ARTIST") {
        if (!tags.artist) tags.artist = TagText::cleaned(value);
    } else if (key == "ALBUM") {
        tags.album = TagText::cleaned(value);
    } else if (key == "ALBUMARTIST" || key == "ALBUM ARTIST" || key == "ALBUM_ARTIST") {
        tags.albumArtist = TagText::cleaned(value);
    } else if (key == "TRACKNUMBER") {
        std::tie(tags.track, tags.trackTotal) = TagReader::slashPair(value);
    } else if (key == "TRACKTOTAL" || key == "TOTALTRACKS") {
        // Read whole: neither cleaned nor trimmed.
        if (!tags.trackTotal) tags.trackTotal = TagText::decimal(value);
    } else if (key == "DISCNUMBER") {
        tags.disc = TagReader::slashPair(value).first;
    } else if (key == "DATE" || key == "YEAR" || key == "ORIGINALDATE") {
        if (!tags.year) tags.year = TagText::year(value);
    }
}

}  // namespace

std::optional<AudioTags> FLAC::read(ByteSource& source) {
    const Bytes marker = source.read(0, 4);
    if (textOf(marker) != "fLaC") return std::nullopt;
    AudioTags tags;
    std::int64_t pos = 4;
    for (int block = 0; block < maxBlocks; ++block) {
        const Bytes header = source.read(pos, 4);
        // A short header means the file ended before a block marked last; the tags gathered so far
        // are still returned.
        if (header.size() != 4) break;
        // The top bit marks the last block and the low seven give the type: 0x84 is a final
        // comment block.
        const bool last = header[0] & 0x80;
        const std::uint8_t type = header[0] & 0x7F;
        const std::int64_t length = TagReader::be24(header, 1);
        if (type == vorbisCommentBlock) {
            vorbis(blockBody(source, pos + 4, length, "VORBIS_COMMENT"), tags);
        } else if (type == pictureBlock && !tags.artwork) {
            picture(blockBody(source, pos + 4, length, "PICTURE"), tags);
        }
        // Steps over header and body whether or not the body was fetched: a 34-byte block at 4
        // puts the next header at 42.
        pos += 4 + length;
        if (last) break;
    }
    return tags;
}

// Every length in a block is at most 2^32 - 1, so the sums below stay far
// inside 64 bits; TagReader::slice compares each with the body before use.
void FLAC::vorbis(ByteView body, AudioTags& tags) {
    // The vendor text comes first, after its own length, then the comment count, then the
    // comments. With a 10-byte vendor the count is at 14 and the first comment at 18.
    const std::int64_t vendor = TagReader::le32(body, 0);
    const std::int64_t count = TagReader::le32(body, vendor + 4);
    std::int64_t pos = vendor + 8;
    for (std::int64_t i = 0; i < std::min(count, maxComments); ++i) {
        const std::int64_t length = TagReader::le32(body, pos);
        const auto comment = TagReader::slice(body, pos + 4, length);
        if (!comment) break;
        pos += 4 + length;
        const std::string text = unicode::withReplacements(
            std::string_view(reinterpret_cast<const char*>(comment->data()), comment->size()));
        // The first equals sign splits key from value, so a value may contain more of them; an
        // entry without one is skipped.
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        applyComment(upperKey(std::string_view(text).substr(0, equals)), text.substr(equals + 1), tags);
    }
}

void FLAC::picture(ByteView body, AudioTags& tags) {
    const std::int64_t mimeLength = TagReader::be32(body, 4);
    if (static_cast<std::int64_t>(body.size()) < mimeLength + 8) return;
    const std::string mime = TagReader::ascii(body, 8, mimeLength);
    const std::int64_t descriptionLength = TagReader::be32(body, 8 + mimeLength);
    // The 32 covers the picture type, the two text lengths, 16 bytes of image properties and the
    // data length. For "image/jpeg" and no description the data starts at 42 and its length is
    // read at 38.
    const std::int64_t dataOffset = 32 + mimeLength + descriptionLength;
    const std::int64_t dataLength = TagReader::be32(body, dataOffset - 4);
    // Leaving artwork unset here lets a later PICTURE block supply it.
    if (dataLength == 0) return;
    const auto data = TagReader::slice(body, dataOffset, dataLength);
    if (!data) return;
    tags.artwork = Bytes(data->begin(), data->end());
    tags.artworkMIME = mime.empty() ? "image/jpeg" : mime;
}

}  // namespace orlen
