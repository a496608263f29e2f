/*
 * Steps from box to box at the top level of the file, reading headers alone, until it meets moov,
 * which it then fetches whole. From there the work is in memory: children splits a payload into
 * boxes, find descends a path of types, and ilstItems passes each item's value to applyItem. A
 * first box other than ftyp means another format and gives nullopt, while a file that starts
 * properly but does not lead to a usable moov throws.
 */
#include "MediaTags/MP4.hpp"

#include <algorithm>

#include "MediaTags/TagError.hpp"
#include "MediaTags/TagReader.hpp"
#include "MediaTags/TagText.hpp"

namespace orlen {

namespace {

// Bounds the header reads, each of which may be a separate request to the source.
constexpr int maxTopLevelBoxes = 64;
constexpr std::int64_t pngClass = 14;
constexpr const char* moovUnreachable = "moov not reachable within the file's declared atoms";

// The item names as their type bytes read in ISO-8859-1 (0xA9 is "©").
constexpr std::string_view titleItem = "\xC2\xA9nam";
// The literal is split because a hex escape takes in each hex digit that follows, and the A of ART
// is one; the n of "nam" above is not.
constexpr std::string_view artistItem = "\xC2\xA9" "ART";
constexpr std::string_view albumItem = "\xC2\xA9" "alb";
constexpr std::string_view dayItem = "\xC2\xA9" "day";

std::optional<ByteView> firstChild(ByteView bytes, std::string_view type) {
    for (const MP4::Box& box : MP4::children(bytes))
        if (box.type == type) return box.payload;
    return std::nullopt;
}

void applyItem(std::string_view item, std::int64_t valueClass, ByteView value, AudioTags& tags) {
    if (item == titleItem) {
        tags.title = TagText::cleaned(TagText::utf8(value));
    } else if (item == artistItem) {
        tags.artist = TagText::cleaned(TagText::utf8(value));
    } else if (item == albumItem) {
        tags.album = TagText::cleaned(TagText::utf8(value));
    } else if (item == "aART") {
        tags.albumArtist = TagText::cleaned(TagText::utf8(value));
    } else if (item == dayItem) {
        tags.year = TagText::year(TagText::utf8(value));
    } else if (item == "trkn") {
        // Two leading bytes come before the numbers: 00 00 00 03 00 0C is track 3 of 12.
        if (value.size() >= 6) {
            tags.track = TagReader::be16(value, 2);
            tags.trackTotal = TagReader::be16(value, 4);
        }
    } else if (item == "disk") {
        if (value.size() >= 4) tags.disc = TagReader::be16(value, 2);
    } else if (item == "covr") {
        // Further covers are ignored once one has been stored.
        if (!tags.artwork && !value.empty()) {
            tags.artwork = Bytes(value.begin(), value.end());
            tags.artworkMIME = valueClass == pngClass ? "image/png" : "image/jpeg";
        }
    }
}

}  // namespace

std::optional<AudioTags> MP4::read(ByteSource& source) {
    const std::int64_t size = source.size();
    std::int64_t pos = 0;
    int examined = 0;
    std::int64_t boxSize = 0;
    std::int64_t headerLength = 8;
    bool moov = false;
    while (examined < maxTopLevelBoxes) {
        // Sixteen bytes are asked for so that a 64-bit size arrives with the same read; the walk
        // ends when fewer remain.
        const auto headerEnd = TagReader::offsetSum(pos, 16);
        if (!headerEnd || size < *headerEnd) break;
        const Bytes header = source.read(pos, 16);
        if (header.size() < 8) break;
        const std::uint32_t size32 = TagReader::be32(header, 0);
        const std::string type = TagReader::ascii(header, 4, 4);
        headerLength = 8;
        // A size of zero means the box runs to the end of the file.
        if (size32 == 0) {
            boxSize = size - pos;
        } else if (size32 == 1 && header.size() == 16) {
            // All 64 bits, as a signed value: a size past 2^63 reads as negative
            // and fails below like any size shorter than a header.
            boxSize = static_cast<std::int64_t>(std::uint64_t{TagReader::be32(header, 8)} << 32 |
                                                TagReader::be32(header, 12));
            headerLength = 16;
        } else {
            boxSize = size32;
        }
        if (examined == 0 && type != "ftyp") return std::nullopt;
        // Leaves before pos advances, so pos, boxSize and headerLength still describe moov for the
        // fetch below.
        if (type == "moov") {
            moov = true;
            break;
        }
        // A smaller size could leave the walk in place or send it backwards.
        if (boxSize < 8) throw TagError::truncated(moovUnreachable);
        ++examined;
        // A position past what 64 bits hold is past the end of the file.
        const auto next = TagReader::offsetSum(pos, boxSize);
        if (!next) break;
        pos = *next;
    }
    if (!moov) {
        if (examined == 0) return std::nullopt;
        throw TagError::truncated(moovUnreachable);
    }
    // The loop stops at moov before its size check, so a negative size or one shorter than the
    // header is caught here.
    std::int64_t length = 0;
    if (__builtin_sub_overflow(boxSize, headerLength, &length) || length < 0) throw TagError::truncated("moov");
    if (length > TagReader::maxFetch) throw TagError::tooLarge("moov", length);
    const Bytes payload = source.read(pos + headerLength, length);
    if (static_cast<std::int64_t>(payload.size()) != length) throw TagError::truncated("moov");
    AudioTags tags;
    // The usual place is below udta; a meta directly inside moov is tried next.
    auto ilst = find(payload, {"udta", "meta", "ilst"});
    if (!ilst) ilst = find(payload, {"meta", "ilst"});
    if (ilst) ilstItems(*ilst, tags);
    return tags;
}

std::vector<MP4::Box> MP4::children(ByteView bytes) {
    std::vector<Box> boxes;
    const auto length = static_cast<std::int64_t>(bytes.size());
    std::int64_t pos = 0;
    while (pos + 8 <= length) {
        const std::uint32_t size32 = TagReader::be32(bytes, pos);
        std::int64_t boxSize = size32;
        std::int64_t headerLength = 8;
        if (size32 == 0) {
            boxSize = length - pos;
        } else if (size32 == 1) {
            // The long form needs its 16-byte header inside the parent before the size can be
            // read.
            if (pos + 16 > length) break;
            // Inside a fetched box only the low 32 bits count: the box is in
            // memory, and no payload of it can be larger.
            const std::uint32_t low = TagReader::be32(bytes, pos + 12);
            boxSize = low != 0 ? std::int64_t{low} : length - pos;
            headerLength = 16;
        }
        // Guarantees that the walk advances and that the payload lies within the parent. A box
        // failing this ends the list, and those before it are still returned.
        if (boxSize < headerLength || boxSize > length - pos) break;
        boxes.push_back({TagReader::ascii(bytes, pos + 4, 4),
                         bytes.subspan(static_cast<std::size_t>(pos + headerLength),
                                       static_cast<std::size_t>(boxSize - headerLength))});
        pos += boxSize;
    }
    return boxes;
}

std::optional<ByteView> MP4::find(ByteView bytes, const std::vector<std::string_view>& path) {
    ByteView current = bytes;
    // Each step searches the payload found by the one before and takes the first box of that type;
    // one missing step fails the whole path.
    for (std::string_view type : path) {
        const auto child = firstChild(current, type);
        if (!child) return std::nullopt;
        // "meta" is a full box: version and flags come before its children.
        current = type == "meta" ? TagReader::from(*child, 4) : *child;
    }
    return current;
}

void MP4::ilstItems(ByteView ilst, AudioTags& tags) {
    for (const Box& item : children(ilst)) {
        const auto data = firstChild(item.payload, "data");
        // The data box opens with a 4-byte value type and four more bytes, so the value itself
        // starts at 8.
        if (!data || data->size() < 8) continue;
        // The low 24 bits hold the value's class, which applyItem uses to tell PNG covers from
        // others.
        const std::int64_t valueClass = TagReader::be32(*data, 0) & 0xFFFFFF;
        applyItem(item.type, valueClass, data->subspan(8), tags);
        // Zero stands for a number not given: a stored 0 of 12 leaves the track absent and the
        // total 12.
        if (tags.track == 0) tags.track.reset();
        if (tags.trackTotal == 0) tags.trackTotal.reset();
    }
}

}  // namespace orlen
