// MP3 decoded by mpg123 beside FFmpeg's own decoding of the same files: the
// rate each file comes at, as many samples as FFmpeg gives (its delay and
// padding left out the same way), the files it refuses, and the input cap
// the decoders' reads share.
#include <gtest/gtest.h>

#include "Media.hpp"
#include "MediaFingerprint/CappedInput.hpp"
#include "MediaFingerprint/Mpg123Stream.hpp"
#include "support/FileBytes.hpp"

namespace orlen {
namespace {

// Gives the tests one scratch folder, made once before the first of them, so every file a test
// writes there needs a name no other test uses. Each test makes its inputs with ffmpeg or as raw
// bytes, opens them as a CappedInput, and hands that to Mpg123Stream or to cursors that read it
// directly. The input is declared ahead of whatever reads from it, so it is destroyed last.
class Mpg123StreamFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder_ = test::freshFolder("mpg123"); }
    static std::filesystem::path at(const std::string& name) { return folder_ / name; }
    // A failed open is recorded here without ending the test, since ASSERT macros need a void
    // function. The null that comes back is why callers assert on it before dereferencing.
    static std::unique_ptr<CappedInput> input(const std::filesystem::path& file) {
        auto opened = CappedInput::open(file.string());
        EXPECT_TRUE(opened) << file;
        return opened ? std::move(*opened) : nullptr;
    }
    static inline std::filesystem::path folder_;
};

TEST_F(Mpg123StreamFiles, RatesAndSamplesAsFFmpegDecodesThem) {
    struct Case {
        const char* name;
        int fileRate;
        std::vector<std::string> options;
        int rate, factor;
    };
    // The expected factor is the largest of 1, 2 and 4 that keeps the rate at or above the 11025
    // asked for. 48000 / 4 = 12000 passes, while 32000 / 4 = 8000 would be too low, so that file
    // halves to 16000. At 8000 the file is already below the target and keeps its own rate.
    for (const Case& c : {
             Case{"cbr44.mp3", 44100, {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k"}, 11025, 4},
             Case{"vbr48.mp3", 48000, {"-ac", "2", "-c:a", "libmp3lame", "-q:a", "4"}, 12000, 4},
             Case{"mono32.mp3", 32000, {"-ac", "1", "-c:a", "libmp3lame", "-b:a", "64k"}, 16000, 2},
             Case{"half22.mp3", 22050, {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "64k"}, 11025, 2},
             Case{"low16.mp3", 16000, {"-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k"}, 16000, 1},
             Case{"low8.mp3", 8000, {"-ac", "1", "-c:a", "libmp3lame", "-b:a", "16k"}, 8000, 1},
         }) {
        SCOPED_TRACE(c.name);
        const auto file = test::makeAudio(at(c.name), test::tune(12, c.fileRate), c.options);
        auto in = input(file);
        ASSERT_TRUE(in);
        auto stream = Mpg123Stream::open(*in, 11025);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->rate(), c.rate);
        EXPECT_EQ(stream->factor(), c.factor);
        long long samples = 0;
        std::vector<std::int16_t> out;
        // The buffer is reused, so next() must replace its contents: leftovers would be counted
        // twice, and a step without audio must leave it empty.
        for (Mpg123Stream::Step step; (step = stream->next(out)) != Mpg123Stream::Step::end;) {
            EXPECT_EQ(step == Mpg123Stream::Step::audio, !out.empty());
            samples += static_cast<long long>(out.size());
        }
        // The end is lasting: asking again gives the end again. The zero read error then tells a
        // finished file from one whose reading failed.
        EXPECT_EQ(stream->next(out), Mpg123Stream::Step::end);
        EXPECT_EQ(stream->readError(), 0);
        // The file's rate over the factor, the samples within a frame's rounding.
        EXPECT_NEAR(static_cast<double>(samples * c.factor), static_cast<double>(test::ffmpegFrames(file)), 4.0 * c.factor);
    }
}

TEST_F(Mpg123StreamFiles, TagsAheadOfTheAudioAreSkipped) {
    // An ID3v2 tag with a picture larger than a read block ahead of the first frame.
    const auto picture = test::makeAudio(at("cover.png"), "color=gray:s=400x400,noise=alls=100:allf=u",
                                         {"-frames:v", "1"});
    // Noise hardly compresses, which keeps the picture large. The size check after tagging proves
    // that it really went into the file.
    ASSERT_GT(std::filesystem::file_size(picture), 100'000u);
    const auto plain = test::makeAudio(at("plain.mp3"), test::tune(8), {"-ac", "2", "-c:a", "libmp3lame"});
    const auto tagged = at("tagged.mp3");
    auto made = test::run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", plain.string(), "-i",
                           picture.string(), "-map", "0", "-map", "1", "-c", "copy", "-id3v2_version", "3",
                           "-metadata", "title=Tagged", "-disposition:v", "attached_pic", tagged.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_GT(std::filesystem::file_size(tagged), std::filesystem::file_size(plain) + 100'000u);

    std::vector<std::vector<std::int16_t>> heads;
    // The tagged file holds the same frames, copied without encoding, so the decoded samples must
    // match exactly, not just closely.
    for (const auto& file : {plain, tagged}) {
        auto in = input(file);
        ASSERT_TRUE(in);
        auto stream = Mpg123Stream::open(*in, 11025);
        ASSERT_TRUE(stream) << file;
        std::vector<std::int16_t> head, out;
        while (head.size() < 11025 && stream->next(out) != Mpg123Stream::Step::end) head.insert(head.end(), out.begin(), out.end());
        heads.push_back(head);
    }
    EXPECT_EQ(heads[0], heads[1]);
    // Two empty heads would also be equal; this demands at least a second of sound at 11025 Hz.
    EXPECT_GE(heads[0].size(), 11025u);
}

TEST_F(Mpg123StreamFiles, RefusesWhatIsNotLayerThree) {
    const auto flac = test::makeAudio(at("sound.flac"), test::tune(4), {"-c:a", "flac"});
    const auto layer2 = test::makeAudio(at("layer2.mp2"), test::tune(4), {"-c:a", "mp2"});
    const auto good = test::makeAudio(at("good.mp3"), test::tune(4), {"-c:a", "libmp3lame"});
    test::writeFile(at("empty.mp3"), "");
    test::writeFile(at("text.mp3"), "These are words, not audio.\n");
    test::writeFile(at("noise.mp3"), test::noise(256 * 1024));
    // More junk ahead of the first frame than mpg123 looks through (FFmpeg
    // still finds the frames: the fingerprinter decodes such a file with it).
    test::writeFile(at("late.mp3"), test::noise(70 * 1024, 5) + test::slurp(good));
    // Even the empty file must open as an input, so the refusal comes from Mpg123Stream::open.
    for (const char* name : {"sound.flac", "layer2.mp2", "empty.mp3", "text.mp3", "noise.mp3", "late.mp3"}) {
        SCOPED_TRACE(name);
        auto in = input(at(name));
        ASSERT_TRUE(in);
        EXPECT_FALSE(Mpg123Stream::open(*in, 11025));
    }
}

TEST_F(Mpg123StreamFiles, ReadersShareOneCap) {
    // A sparse file past the cap: two readers together get `cap` bytes, then none.
    const auto big = at("big.bin");
    test::writeFile(big, "x");
    // The 8 MiB beyond the cap make sure that reading stops because of the cap and not at the end
    // of the file.
    std::filesystem::resize_file(big, CappedInput::cap + (std::int64_t(8) << 20));
    auto in = input(big);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->size(), CappedInput::cap + (std::int64_t(8) << 20));
    CappedInput::Cursor first(*in), second(*in);
    std::vector<std::uint8_t> chunk(std::size_t(1) << 20);
    // Returns the bytes actually got, which is less than asked for once a read gives nothing.
    // Without that break a spent cap would loop forever. 40 MiB is forty full chunks, so full
    // reads land on it exactly.
    const auto drain = [&](CappedInput::Cursor& c, std::int64_t bytes) {
        std::int64_t got = 0;
        while (got < bytes) {
            int error = 0;
            const long n = c.read(chunk.data(), chunk.size(), &error);
            EXPECT_GE(n, 0) << error;
            if (n <= 0) break;
            got += n;
        }
        return got;
    };
    EXPECT_EQ(drain(first, std::int64_t(40) << 20), std::int64_t(40) << 20);
    EXPECT_FALSE(in->capped());
    // The first cursor's 40 MiB count against the second, which gets only the remainder though it
    // starts at byte 0. Its position counts its own reads alone.
    EXPECT_EQ(drain(second, std::int64_t(40) << 20), CappedInput::cap - (std::int64_t(40) << 20));
    EXPECT_EQ(second.position(), CappedInput::cap - (std::int64_t(40) << 20));
    int error = 0;
    // The first cursor still has file ahead of it, yet gets 0 bytes with no error, just as at an
    // end of file; capped() is what tells the two apart.
    EXPECT_EQ(first.read(chunk.data(), chunk.size(), &error), 0);
    EXPECT_TRUE(in->capped());

    // Positions move as lseek moves them; none before the start.
    struct Seek {
        std::int64_t offset;
        int whence;
        std::int64_t to;
    };
    CappedInput::Cursor c(*in);
    // One cursor runs through the cases in order, so the second starts from the first's 10 and
    // reaches 15. Seeking from the end uses the file's real size, not the cap. An unknown whence
    // gives -1, as does a target before byte 0, while byte 0 itself is allowed.
    for (const Seek& s : {Seek{10, SEEK_SET, 10}, Seek{5, SEEK_CUR, 15}, Seek{-1, SEEK_END, in->size() - 1},
                          Seek{-1, SEEK_SET, -1}, Seek{0, 42, -1}, Seek{-in->size(), SEEK_END, 0}})
        EXPECT_EQ(c.seek(s.offset, s.whence), s.to) << s.offset << " " << s.whence;
}

}  // namespace
}  // namespace orlen
