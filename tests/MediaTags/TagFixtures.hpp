#pragma once
// Hand-built tag bytes for the readers' tests and sources that serve them:
// ID3 frames and tags, FLAC blocks, MP4 boxes, and a large file held sparsely.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Bytes.hpp"
#include "MediaTags/ByteSource.hpp"
#include "MediaTags/DataByteSource.hpp"
#include "MediaTags/TagError.hpp"
#include "MediaTags/TagReader.hpp"

namespace orlen::tagtest {

inline Bytes cat(std::initializer_list<ByteView> parts) {
    Bytes out;
    for (ByteView p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes raw(std::string_view text) { return toBytes(text); }
inline Bytes be32(std::uint32_t v) { return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }
inline Bytes be24(std::uint32_t v) { return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }
inline Bytes le32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }
inline Bytes syncsafe(std::uint32_t v) {
    return {std::uint8_t(v >> 21 & 0x7F), std::uint8_t(v >> 14 & 0x7F), std::uint8_t(v >> 7 & 0x7F), std::uint8_t(v & 0x7F)};
}

// ID3v2: a frame of the given version (size field as that version writes it,
// unless `declared` overrides it), a text frame's payload, and a whole tag.
inline Bytes id3Frame(std::string_view id, ByteView payload, int major = 3, std::uint8_t formatFlags = 0,
                      std::int64_t declared = -1) {
    const auto size = static_cast<std::uint32_t>(declared < 0 ? payload.size() : declared);
    if (major == 2) return cat({raw(id), be24(size), payload});
    return cat({raw(id), major == 4 ? syncsafe(size) : be32(size), Bytes{0, formatFlags}, payload});
}
inline Bytes text(std::string_view value, std::uint8_t encoding = 3) { return cat({Bytes{encoding}, raw(value)}); }
inline Bytes id3Tag(int major, ByteView frames, std::uint8_t flags = 0, std::int64_t declared = -1) {
    const auto size = static_cast<std::uint32_t>(declared < 0 ? frames.size() : declared);
    return cat({raw("ID3"), Bytes{std::uint8_t(major), 0, flags}, syncsafe(size), frames});
}
// An ID3v1 block: fields padded with NULs.
inline Bytes id3v1(std::string_view title, std::string_view artist, std::string_view album, std::string_view year,
                   std::uint8_t byte125 = 0, std::uint8_t byte126 = 0) {
    auto field = [](std::string_view v, std::size_t n) {
        Bytes b = raw(v);
        b.resize(n, 0);
        return b;
    };
    return cat({raw("TAG"), field(title, 30), field(artist, 30), field(album, 30), field(year, 4), field("", 28),
                Bytes{byte125, byte126, 0xFF}});
}

// FLAC: a metadata block, a VORBIS_COMMENT body, a PICTURE body.
inline Bytes flacBlock(std::uint8_t type, ByteView body, bool last = false, std::int64_t declared = -1) {
    const auto size = static_cast<std::uint32_t>(declared < 0 ? body.size() : declared);
    return cat({Bytes{std::uint8_t(type | (last ? 0x80 : 0))}, be24(size), body});
}
inline Bytes vorbisBody(const std::vector<std::string>& comments) {
    Bytes out = cat({le32(6), raw("vendor"), le32(std::uint32_t(comments.size()))});
    for (const auto& c : comments) out = cat({out, le32(std::uint32_t(c.size())), raw(c)});
    return out;
}
inline Bytes pictureBody(std::string_view mime, std::string_view description, ByteView data) {
    return cat({be32(3), be32(std::uint32_t(mime.size())), raw(mime), be32(std::uint32_t(description.size())),
                raw(description), be32(16), be32(16), be32(24), be32(0), be32(std::uint32_t(data.size())), data});
}
inline Bytes flacFile(std::initializer_list<ByteView> blocks) { return cat({raw("fLaC"), cat(blocks)}); }

// MP4: a box, an item with its data box, and a file of ftyp and a moov.
inline Bytes box(std::string_view type, ByteView payload) {
    return cat({be32(std::uint32_t(payload.size() + 8)), raw(type), payload});
}
inline Bytes item(std::string_view type, std::uint32_t valueClass, ByteView value) {
    return box(type, box("data", cat({be32(valueClass), be32(0), value})));
}
inline Bytes meta(ByteView children) { return box("meta", cat({be32(0), children})); }
inline Bytes ftyp() { return box("ftyp", raw(std::string_view("M4A \0\0\0\0isomM4A ", 16))); }
inline Bytes m4aFile(ByteView ilstItems) {
    return cat({ftyp(), box("moov", cat({box("mvhd", Bytes(100, 0)), box("udta", meta(box("ilst", ilstItems)))}))});
}

// A file of `size` bytes that holds `patches` at their offsets and zeros
// elsewhere: large files without their bytes in memory. Counts its reads.
class SparseSource final : public ByteSource {
public:
    SparseSource(std::int64_t size, std::map<std::int64_t, Bytes> patches) : size_(size), patches_(std::move(patches)) {}
    std::int64_t size() override { return size_; }
    Bytes read(std::int64_t offset, std::int64_t length) override {
        ++requests;
        if (offset < 0 || offset >= size_ || length < 1) return {};
        const std::int64_t end = length > size_ - offset ? size_ : offset + length;
        Bytes out(static_cast<std::size_t>(end - offset), 0);
        for (const auto& [at, bytes] : patches_) {
            const std::int64_t from = std::max(at, offset);
            const std::int64_t to = std::min(at + static_cast<std::int64_t>(bytes.size()), end);
            if (from < to) std::copy(bytes.begin() + (from - at), bytes.begin() + (to - at), out.begin() + (from - offset));
        }
        lengths.push_back(length);
        return out;
    }
    int requests = 0;
    std::vector<std::int64_t> lengths;

private:
    std::int64_t size_;
    std::map<std::int64_t, Bytes> patches_;
};

// A source whose reads fail from the `failFrom`-th on (counting from 1) with a
// runtime_error of its own, until `failFrom` is moved.
class FailingSource final : public ByteSource {
public:
    FailingSource(Bytes data, int failFrom) : data_(std::move(data)), failFrom(failFrom) {}
    std::int64_t size() override { return static_cast<std::int64_t>(data_.size()); }
    Bytes read(std::int64_t offset, std::int64_t length) override {
        if (++requests >= failFrom) throw std::runtime_error("the share went away");
        if (offset >= size() || length < 1) return {};
        const std::int64_t end = std::min(size(), offset + length);
        return Bytes(data_.begin() + offset, data_.begin() + end);
    }
    int requests = 0;

private:
    Bytes data_;

public:
    int failFrom;
};

// The error reading `source` as `format` fails with; a test failure when the
// reading succeeds.
inline TagError readFailure(ByteSource& source, TagFormat format) {
    try {
        TagReader::read(source, format);
    } catch (const TagError& e) {
        return e;
    }
    ADD_FAILURE() << "the file was read";
    return TagError::truncated("(read)");
}
inline TagError readFailure(const Bytes& file, TagFormat format) {
    DataByteSource source(file);
    return readFailure(source, format);
}

}  // namespace orlen::tagtest
