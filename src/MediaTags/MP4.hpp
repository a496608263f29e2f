#pragma once
// The MP4 reader: the top-level boxes walked by their declared sizes (the
// first must be "ftyp"), the moov box fetched whole, and in it the item list
// at udta/meta/ilst or else meta/ilst, of which eight items are read.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Bytes.hpp"
#include "MediaTags/AudioTags.hpp"
#include "MediaTags/ByteSource.hpp"

namespace orlen {

struct MP4 {
    struct Box {
        // The four type bytes as ISO-8859-1 text: A9 6E 61 6D reads "©nam".
        std::string type;
        // The payload, without the box's header.
        ByteView payload;
    };

    // nullopt when the file does not start with an "ftyp" box; tags, present
    // even when empty, otherwise. One 16-byte read per top-level box header
    // beyond the buffered head (at most 64) and one read of the moov payload.
    // Throws TagError or the source's own error.
    static std::optional<AudioTags> read(ByteSource& source);
    // The child boxes of a payload in order; a malformed header ends the list
    // with the boxes found before it. Inside moov only the low 32 bits of a
    // 64-bit size count.
    static std::vector<Box> children(ByteView bytes);
    // The payload reached by following the first child of each type in turn
    // ("meta" is a full box: its first 4 bytes are dropped), or nullopt.
    static std::optional<ByteView> find(ByteView bytes, const std::vector<std::string_view>& path);
    // The items of an ilst payload into `tags`.
    static void ilstItems(ByteView ilst, AudioTags& tags);
};

}  // namespace orlen
