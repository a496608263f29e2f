#pragma once
// TagLib reading the same files as the tag reader, through a stream that
// counts its reads: the tests' oracle and the benchmark's peer. TagLib reads
// without audio properties, as the tag reader does.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tiostream.h>
#include <taglib/tpropertymap.h>

#include "MediaTags/AudioTags.hpp"
#include "MediaTags/TagFormat.hpp"

namespace orlen::tagtest {

// A read-only file stream that counts readBlock calls and the bytes they return.
class CountingStream final : public TagLib::IOStream {
public:
    explicit CountingStream(const std::filesystem::path& path) : file_(path.c_str(), true) {}
    TagLib::FileName name() const override { return file_.name(); }
    TagLib::ByteVector readBlock(unsigned long length) override {
        TagLib::ByteVector block = file_.readBlock(length);
        ++reads;
        bytes += block.size();
        return block;
    }
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return file_.isOpen(); }
    void seek(long offset, Position p) override { file_.seek(offset, p); }
    void clear() override { file_.clear(); }
    long tell() const override { return file_.tell(); }
    long length() override { return file_.length(); }
    void truncate(long) override {}

    std::int64_t reads = 0;
    std::int64_t bytes = 0;

private:
    TagLib::FileStream file_;
};

struct PeerReading {
    AudioTags tags;
    std::int64_t reads = 0;
    std::int64_t bytes = 0;
};

namespace taglibpeer {

inline std::optional<std::string> text(const TagLib::String& s) {
    if (s.isEmpty()) return std::nullopt;
    return s.to8Bit(true);
}

inline std::optional<std::string> property(const TagLib::PropertyMap& map, const char* key) {
    auto found = map.find(key);
    if (found == map.end() || found->second.isEmpty()) return std::nullopt;
    return text(found->second.front());
}

// "3/12" as (3, 12), "3" as (3, none); 0 counts as none, as TagLib writes it.
inline std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> pair(const std::optional<std::string>& s) {
    if (!s) return {};
    const auto slash = s->find('/');
    auto number = [](const std::string& piece) -> std::optional<std::int64_t> {
        if (piece.empty()) return std::nullopt;
        const std::int64_t n = std::stoll(piece);
        return n == 0 ? std::nullopt : std::optional<std::int64_t>(n);
    };
    return {number(s->substr(0, slash)), slash == std::string::npos ? std::nullopt : number(s->substr(slash + 1))};
}

inline void fill(const TagLib::Tag& tag, const TagLib::PropertyMap& map, AudioTags& out) {
    out.title = text(tag.title());
    out.artist = text(tag.artist());
    out.album = text(tag.album());
    out.albumArtist = property(map, "ALBUMARTIST");
    std::tie(out.track, out.trackTotal) = pair(property(map, "TRACKNUMBER"));
    out.disc = pair(property(map, "DISCNUMBER")).first;
    if (tag.year() != 0) out.year = tag.year();
}

inline Bytes bytesOf(const TagLib::ByteVector& v) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(v.data()), reinterpret_cast<const std::uint8_t*>(v.data()) + v.size());
}

}  // namespace taglibpeer

// The tags TagLib reads of `path` as `format`, and what it read to get them.
inline PeerReading readWithTagLib(const std::filesystem::path& path, TagFormat format) {
    using namespace taglibpeer;
    CountingStream stream(path);
    PeerReading out;
    switch (format) {
    case TagFormat::id3: {
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (file.isValid() && file.tag()) fill(*file.tag(), file.properties(), out.tags);
        if (file.hasID3v2Tag()) {
            for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList("APIC")) {
                auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
                if (!picture || picture->picture().isEmpty()) continue;
                out.tags.artwork = bytesOf(picture->picture());
                out.tags.artworkMIME = picture->mimeType().to8Bit(true);
                break;
            }
        }
        break;
    }
    case TagFormat::flac: {
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (file.isValid() && file.tag()) fill(*file.tag(), file.properties(), out.tags);
        for (TagLib::FLAC::Picture* picture : file.pictureList()) {
            if (picture->data().isEmpty()) continue;
            out.tags.artwork = bytesOf(picture->data());
            out.tags.artworkMIME = picture->mimeType().isEmpty() ? "image/jpeg" : picture->mimeType().to8Bit(true);
            break;
        }
        break;
    }
    case TagFormat::mp4: {
        TagLib::MP4::File file(&stream, false);
        if (file.isValid() && file.tag()) {
            fill(*file.tag(), file.properties(), out.tags);
            if (file.tag()->contains("covr")) {
                for (const TagLib::MP4::CoverArt& art : file.tag()->item("covr").toCoverArtList()) {
                    if (art.data().isEmpty()) continue;
                    out.tags.artwork = bytesOf(art.data());
                    out.tags.artworkMIME = art.format() == TagLib::MP4::CoverArt::PNG ? "image/png" : "image/jpeg";
                    break;
                }
            }
        }
        break;
    }
    }
    out.reads = stream.reads;
    out.bytes = stream.bytes;
    return out;
}

}  // namespace orlen::tagtest
