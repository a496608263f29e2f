#pragma once
// The ID3 reader: an ID3v2 tag (versions 2.2, 2.3 and 2.4) at the start of the
// file, else an ID3v1 tag in its last 128 bytes; a tagless MPEG audio stream,
// RIFF or AIFF file reads as empty tags, anything else as no file of this
// format. Frames read: the title, artist, album and album-artist texts, track,
// disc, the year frames and the first picture; a footer, an appended tag and
// tags inside RIFF or AIFF chunks are not read, compressed or encrypted frames
// are read as stored.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Bytes.hpp"
#include "MediaTags/AudioTags.hpp"
#include "MediaTags/ByteSource.hpp"

namespace orlen {

struct ID3 {
    // At most three reads: the 10-byte header, the tag body, and the 128 bytes
    // at the end when the ID3v2 tag gives no text or is missing.
    static std::optional<AudioTags> read(ByteSource& source);
    // The ID3v1 tag in the last 128 bytes; nullopt when there is none.
    static std::optional<AudioTags> readV1(ByteSource& source);

    // Walks the frames of a tag body into `tags`; a malformed frame header,
    // padding or a frame running past the body ends the walk.
    static void parseFrames(ByteView tag, int major, std::uint8_t flags, AudioTags& tags);
    // Applies one frame to `tags` by its identifier.
    static void apply(std::string_view id, ByteView payload, AudioTags& tags);
    // A text frame's payload decoded by its encoding byte (before cleaning);
    // nullopt for an empty payload or text that does not decode.
    static std::optional<std::string> text(ByteView payload);
    // Text in an ID3 encoding: 0 ISO-8859-1, 1 UTF-16 by its byte-order mark
    // (little-endian without one, as taggers that omit it write), 2 UTF-16
    // big-endian, anything else UTF-8 (strict).
    static std::optional<std::string> decode(ByteView bytes, std::uint8_t encoding);
    // The index just past the terminator at or after `from` (one zero byte, or
    // two at an even distance from `from` when `wide`); nullopt when the end
    // comes first.
    static std::optional<std::int64_t> terminator(ByteView bytes, std::int64_t from, bool wide);
    // An APIC (versions 3 and 4) or PIC (version 2) payload into `tags`; a
    // malformed one leaves them unchanged.
    static void picture(ByteView payload, AudioTags& tags);
    static void pictureV2(ByteView payload, AudioTags& tags);
    // The bytes with unsynchronisation undone: a 0x00 after a 0xFF dropped.
    static Bytes deunsync(ByteView bytes);
};

}  // namespace orlen
