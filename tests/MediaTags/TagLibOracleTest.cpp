// Files made by ffmpeg, read by the tag reader and by TagLib: both must find
// what ffmpeg wrote, field for field, and the same picture.
#include <gtest/gtest.h>

#include "Core/Sha256.hpp"
#include "MediaTags/DataByteSource.hpp"
#include "MediaTags/TagReader.hpp"
#include "TagLibPeer.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
using namespace orlen::tagtest;

namespace {

struct Made {
    std::string name;
    std::vector<std::string> options;
    std::string cover;
};

const std::vector<std::string>& metadata() {
    static const std::vector<std::string> m{
        "-metadata", "title=Caf\u00e9 Song", "-metadata", "artist=The \u00c4rtist", "-metadata", "album=\u65e5\u672c Album",
        "-metadata", "album_artist=Band \u00dcnit", "-metadata", "track=3/12", "-metadata", "disc=2/3",
        "-metadata", "date=2004"};
    return m;
}

std::string sha(const std::optional<Bytes>& b) { return b ? Sha256::hex(*b) : "(none)"; }

}  // namespace

TEST(TagLibOracle, FfmpegFilesReadAlikeByBothReaders) {
    const auto folder = test::freshFolder("ffmpeg-tags");
    for (const char* cover : {"png", "jpg"}) {
        const auto made = test::run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     std::string("color=c=") + (cover[0] == 'p' ? "red" : "blue") + ":s=48x32",
                                     "-frames:v", "1", (folder / (std::string("cover.") + cover)).string()});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    const std::vector<Made> files{
        {"v3.mp3", {"-c:a", "libmp3lame", "-id3v2_version", "3"}, "jpg"},
        {"v4.mp3", {"-c:a", "libmp3lame", "-id3v2_version", "4"}, "png"},
        {"v1.mp3", {"-c:a", "libmp3lame", "-id3v2_version", "3", "-write_id3v1", "1"}, "jpg"},
        {"a.flac", {"-c:a", "flac"}, "png"},
        {"a.m4a", {"-c:a", "aac"}, "jpg"},
        {"fast.m4a", {"-c:a", "aac", "-movflags", "+faststart"}, "png"},
    };
    for (const Made& m : files) {
        const auto path = folder / m.name;
        std::vector<std::string> argv{"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "sine=f=440:d=0.4", "-i", (folder / ("cover." + m.cover)).string(),
                                      "-map", "0", "-map", "1", "-c:v", "copy", "-disposition:v", "attached_pic",
                                      "-metadata:s:v", "comment=Cover (front)"};
        argv.insert(argv.end(), m.options.begin(), m.options.end());
        argv.insert(argv.end(), metadata().begin(), metadata().end());
        argv.push_back(path.string());
        const auto made = test::run(argv);
        ASSERT_EQ(made.status, 0) << m.name << ": " << made.err;

        const std::string extension = path.extension().string().substr(1);
        DataByteSource source(toBytes(test::slurp(path)));
        const auto ours = TagReader::read(source, extension);
        ASSERT_TRUE(ours) << m.name;
        const PeerReading peer = readWithTagLib(path, *TagFormat::forExtension(extension));

        EXPECT_EQ(ours->title, "Caf\u00e9 Song") << m.name;
        EXPECT_EQ(ours->artist, "The \u00c4rtist") << m.name;
        EXPECT_EQ(ours->album, "\u65e5\u672c Album") << m.name;
        EXPECT_EQ(ours->albumArtist, "Band \u00dcnit") << m.name;
        EXPECT_EQ(ours->track, 3) << m.name;
        EXPECT_EQ(ours->trackTotal, 12) << m.name;
        EXPECT_EQ(ours->disc, 2) << m.name;
        EXPECT_EQ(ours->year, 2004) << m.name;
        EXPECT_EQ(sha(ours->artwork), Sha256::hex(test::slurp(folder / ("cover." + m.cover)))) << m.name;
        EXPECT_EQ(ours->artworkMIME, m.cover == "png" ? "image/png" : "image/jpeg") << m.name;

        // TagLib agrees on every field, the picture compared by its digest.
        AudioTags theirs = peer.tags;
        EXPECT_EQ(sha(theirs.artwork), sha(ours->artwork)) << m.name;
        theirs.artwork = ours->artwork;
        EXPECT_EQ(theirs, *ours) << m.name;
    }
}
