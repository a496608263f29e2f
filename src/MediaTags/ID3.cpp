/*
 * Reads the tag at the start of the file and falls back to the fixed 128-byte block at its end
 * when the first is missing or holds no text. The tag body is fetched whole, then parseFrames cuts
 * it into frames and hands each to apply, which decodes texts or extracts a picture into the
 * shared AudioTags. Size and truncation errors of the leading tag are thrown, whereas a malformed
 * frame just ends the walk and keeps what earlier frames gave.
 */
#include "MediaTags/ID3.hpp"

#include <algorithm>
#include <exception>
#include <tuple>

#include "Core/Ascii.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/Utf16.hpp"
#include "MediaTags/TagError.hpp"
#include "MediaTags/TagReader.hpp"
#include "MediaTags/TagText.hpp"

namespace orlen {

namespace {

bool startsWith(ByteView bytes, std::string_view prefix) {
    // The cast to an unsigned byte matters for prefixes such as "\xFF\xFE", whose characters are
    // negative where char is signed.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                                                        [](char a, std::uint8_t b) { return std::uint8_t(a) == b; });
}

// Both are UTF-16 encodings, whose terminator is two zero bytes instead of one.
bool isWide(std::uint8_t encoding) { return encoding == 1 || encoding == 2; }

}  // namespace

std::optional<AudioTags> ID3::read(ByteSource& source) {
    const Bytes head = source.read(0, 10);
    if (head.size() != 10 || !startsWith(head, "ID3")) {
        // The old tag is tried before the signatures below, since an MPEG stream without a leading
        // tag may still carry one at its end.
        if (auto old = readV1(source)) return old;
        // An MPEG audio frame sync, a WAV or an AIFF file: audio without tags.
        if (head.size() >= 2 && head[0] == 0xFF && head[1] >= 0xE0) return AudioTags();
        if (startsWith(head, "RIFF") || startsWith(head, "FORM")) return AudioTags();
        return std::nullopt;
    }
    const int major = head[3];
    const std::uint8_t flags = head[5];
    // Syncsafe numbers use seven bits of each byte: 00 00 02 01 is 2 * 128 + 1 = 257. The 10-byte
    // header is not counted in it.
    const std::int64_t size = TagReader::syncsafe(head, 6);
    if (size < 1) return AudioTags();
    if (size > TagReader::maxFetch) throw TagError::tooLarge("ID3v2 tag", size);
    Bytes tag = source.read(10, size);
    if (static_cast<std::int64_t>(tag.size()) != size) throw TagError::truncated("ID3v2 tag");
    // Version 2.4 unsynchronises frame by frame (its frames say so); only 2.3
    // unsynchronises the tag as a whole.
    if (major == 3 && (flags & 0x80)) tag = deunsync(tag);
    AudioTags tags;
    parseFrames(tag, major, flags, tags);
    if (!tags.isEmpty()) return tags;
    // No text in the ID3v2 tag: an ID3v1 tag, when there is one, stands for the
    // file whole (the ID3v2 picture and numbers are not mixed into it).
    std::optional<AudioTags> old;
    // The leading tag has already been read, so a failure while looking for the old one must not
    // discard its picture and numbers.
    try {
        old = readV1(source);
    } catch (const std::exception&) {
        return tags;
    }
    return old ? std::move(*old) : std::move(tags);
}

std::optional<AudioTags> ID3::readV1(ByteSource& source) {
    const std::int64_t size = source.size();
    if (size < 128) return std::nullopt;
    const Bytes block = source.read(size - 128, 128);
    if (block.size() != 128 || !startsWith(block, "TAG")) return std::nullopt;
    const ByteView b = block;
    AudioTags tags;
    // Fixed fields follow the 3-byte marker: title at 3, artist at 33, album at 63, each 30 bytes,
    // and a 4-byte year at 93.
    tags.title = TagText::cleaned(TagText::latin1(b.subspan(3, 30)));
    tags.artist = TagText::cleaned(TagText::latin1(b.subspan(33, 30)));
    tags.album = TagText::cleaned(TagText::latin1(b.subspan(63, 30)));
    if (const auto year = TagText::cleaned(TagText::latin1(b.subspan(93, 4)))) tags.year = TagText::decimal(*year);
    // A zero at 125 followed by a non-zero byte means the comment field gave up its last two bytes
    // for a track number; otherwise 126 is comment text.
    if (b[125] == 0 && b[126] != 0) tags.track = b[126];
    return tags;
}

void ID3::parseFrames(ByteView tag, int major, std::uint8_t flags, AudioTags& tags) {
    std::int64_t start = 0;
    if (flags & 0x40) {
        // The extended header's size excludes its own 4 bytes in 2.3 and
        // includes them in 2.4; other versions have none.
        if (major == 3) start = std::int64_t{TagReader::be32(tag, 0)} + 4;
        else if (major == 4) start = TagReader::syncsafe(tag, 0);
    }
    // Version 2.2 frames have a 3-byte identifier and a 3-byte size; later ones have four bytes of
    // each and two flag bytes.
    const std::int64_t idLength = major == 2 ? 3 : 4;
    const std::int64_t headerLength = major == 2 ? 6 : 10;
    const auto length = static_cast<std::int64_t>(tag.size());
    std::int64_t pos = start;
    // A whole header must fit, which is what makes dereferencing the slice below and reading the
    // flags at pos + 9 valid.
    while (pos + headerLength <= length) {
        const ByteView raw = *TagReader::slice(tag, pos, idLength);
        // Padding, or a header that is no frame's, ends the walk.
        if (raw[0] == 0) break;
        if (!std::all_of(raw.begin(), raw.end(), [](std::uint8_t b) { return unicode::isAlphanumeric(b); }))
            break;
        std::int64_t size = 0;
        std::uint8_t formatFlags = 0;
        if (major == 2) {
            size = TagReader::be24(tag, pos + 3);
        } else {
            // The same four bytes differ by version: 00 00 01 00 is 256 in 2.3 but 128 in 2.4.
            size = major == 4 ? TagReader::syncsafe(tag, pos + 4) : std::int64_t{TagReader::be32(tag, pos + 4)};
            formatFlags = tag[static_cast<std::size_t>(pos + 9)];
        }
        if (size < 1) break;
        const auto payload = TagReader::slice(tag, pos + headerLength, size);
        if (!payload) break;
        // Moves on by the stored size, before any rewriting below shortens the data.
        pos += headerLength + size;
        if (major == 4 && (formatFlags & 0x03)) {
            // Works on a copy because the payload is a view into the tag; the copy need only last
            // for the apply call, which copies out what it keeps.
            Bytes data = (formatFlags & 0x02) ? deunsync(*payload) : Bytes(payload->begin(), payload->end());
            // A data-length indicator precedes the frame's data.
            if ((formatFlags & 0x01) && data.size() > 4) data.erase(data.begin(), data.begin() + 4);
            apply(TagText::latin1(raw), data, tags);
        } else {
            apply(TagText::latin1(raw), *payload, tags);
        }
    }
}

// Each pair names the longer identifier and its 2.2 counterpart. A repeated text frame replaces
// the earlier value, but the first usable picture stays.
void ID3::apply(std::string_view id, ByteView payload, AudioTags& tags) {
    auto is = [&](std::string_view a, std::string_view b) { return id == a || id == b; };
    if (is("TIT2", "TT2")) {
        tags.title = TagText::cleaned(text(payload));
    } else if (is("TPE1", "TP1")) {
        tags.artist = TagText::cleaned(text(payload));
    } else if (is("TALB", "TAL")) {
        tags.album = TagText::cleaned(text(payload));
    } else if (is("TPE2", "TP2")) {
        tags.albumArtist = TagText::cleaned(text(payload));
    } else if (is("TRCK", "TRK")) {
        std::tie(tags.track, tags.trackTotal) = TagReader::slashPair(text(payload));
    } else if (is("TPOS", "TPA")) {
        tags.disc = TagReader::slashPair(text(payload)).first;
    } else if (is("TYER", "TDRC") || is("TDOR", "TYE")) {
        // The first year frame that gives a year wins, whichever it is.
        if (!tags.year) tags.year = TagText::year(text(payload));
    } else if (id == "APIC") {
        if (!tags.artwork) picture(payload, tags);
    } else if (id == "PIC") {
        if (!tags.artwork) pictureV2(payload, tags);
    }
}

std::optional<std::string> ID3::text(ByteView payload) {
    if (payload.empty()) return std::nullopt;
    return decode(payload.subspan(1), payload[0]);
}

std::optional<std::string> ID3::decode(ByteView bytes, std::uint8_t encoding) {
    const auto utf16 = [](ByteView b, unicode::Utf16Order order) {
        return unicode::utf8FromUTF16(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), order);
    };
    switch (encoding) {
    case 0: return TagText::latin1(bytes);
    case 1:
        // The byte-order mark is cut off before decoding so that it does not become part of the
        // text.
        if (startsWith(bytes, "\xFE\xFF")) return utf16(bytes.subspan(2), unicode::Utf16Order::bigEndian);
        if (startsWith(bytes, "\xFF\xFE")) return utf16(bytes.subspan(2), unicode::Utf16Order::littleEndian);
        return utf16(bytes, unicode::Utf16Order::littleEndian);
    case 2: return utf16(bytes, unicode::Utf16Order::bigEndian);
    default: return TagText::utf8(bytes);
    }
}

std::optional<std::int64_t> ID3::terminator(ByteView bytes, std::int64_t from, bool wide) {
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (from < 0) return std::nullopt;
    if (!wide) {
        for (std::int64_t k = from; k < length; ++k)
            if (bytes[static_cast<std::size_t>(k)] == 0) return k + 1;
        return std::nullopt;
    }
    // Stepping by whole code units keeps the halves of two neighbours from being taken for a
    // terminator. For 41 00 00 00 from 0, the pair at 2 matches and 4 is returned; a bytewise
    // search would stop at 1 and return 3.
    for (std::int64_t k = from; k + 1 < length; k += 2)
        if (bytes[static_cast<std::size_t>(k)] == 0 && bytes[static_cast<std::size_t>(k + 1)] == 0) return k + 2;
    return std::nullopt;
}

void ID3::picture(ByteView payload, AudioTags& tags) {
    const auto length = static_cast<std::int64_t>(payload.size());
    // The smallest useful payload is the encoding, an empty media type's zero, the picture type,
    // an empty description's zero and one data byte.
    if (length < 5) return;
    const std::uint8_t encoding = payload[0];
    const auto mimeEnd = terminator(payload, 1, false);
    if (!mimeEnd) return;
    // The media type starts at 1 and its zero is at mimeEnd - 1, hence the count. "image/png"
    // fills 1 to 9, its zero is at 10, mimeEnd is 11 and the count is 9.
    const std::string mime = TagText::latin1(payload.subspan(1, static_cast<std::size_t>(*mimeEnd - 2)));
    // The picture-type byte after the media type's zero must be there.
    if (*mimeEnd >= length) return;
    // The description begins after the picture-type byte and ends by its own encoding's
    // terminator; the image is everything after that.
    const auto data = terminator(payload, *mimeEnd + 1, isWide(encoding));
    if (!data || *data >= length) return;
    tags.artwork = Bytes(payload.begin() + *data, payload.end());
    // A bare format name is completed, so "PNG" becomes "image/png".
    tags.artworkMIME = mime.find('/') != std::string::npos ? mime : "image/" + unicode::lower(mime);
}

void ID3::pictureV2(ByteView payload, AudioTags& tags) {
    const auto length = static_cast<std::int64_t>(payload.size());
    if (length < 7) return;
    const std::uint8_t encoding = payload[0];
    // The format here is three fixed characters at 1 to 3 and the picture type is at 4, so the
    // description starts at 5 without a search.
    const auto data = terminator(payload, 5, isWide(encoding));
    if (!data || *data >= length) return;
    // Only ASCII letters can upper-case to "PNG".
    const bool png = Ascii::upper(TagReader::ascii(payload, 1, 3)) == "PNG";
    tags.artwork = Bytes(payload.begin() + *data, payload.end());
    tags.artworkMIME = png ? "image/png" : "image/jpeg";
}

Bytes ID3::deunsync(ByteView bytes) {
    Bytes out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        // Drops one zero per 0xFF, so FF 00 00 becomes FF 00; a 0xFF at the very end is kept as it
        // is.
        if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0x00) ++i;
    }
    return out;
}

}  // namespace orlen
