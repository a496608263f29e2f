#pragma once
// The FLAC reader: the metadata block chain after the "fLaC" marker, every
// VORBIS_COMMENT block and the first PICTURE block that gives a picture; other
// blocks are skipped by their declared lengths without being fetched.
#include <optional>

#include "Core/Bytes.hpp"
#include "MediaTags/AudioTags.hpp"
#include "MediaTags/ByteSource.hpp"

namespace orlen {

struct FLAC {
    // nullopt when the file does not start with the marker; tags, present even
    // when empty, otherwise. Throws TagError or the source's own error.
    static std::optional<AudioTags> read(ByteSource& source);
    // A VORBIS_COMMENT body into `tags`; a malformed comment list ends the
    // reading of it, what was read stands.
    static void vorbis(ByteView body, AudioTags& tags);
    // A PICTURE body into `tags`; a malformed one leaves them unchanged.
    static void picture(ByteView body, AudioTags& tags);
};

}  // namespace orlen
