// The fingerprinter over ffmpeg-made audio, with Chromaprint's own fpcalc as
// the peer: the same fingerprint where no conversion is needed, nearly the
// same bits where the rate and channels change, and every way a file fails.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "Media.hpp"
#include "MediaFingerprint/Fingerprinter.hpp"
#include "support/FileBytes.hpp"

namespace orlen {
namespace {

using Kind = FingerprintError::Kind;

class FingerprinterFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder_ = test::freshFolder("fingerprinter"); }
    static std::filesystem::path at(const std::string& name) { return folder_ / name; }
    // Mono 16-bit WAV at Chromaprint's own rate: fed with no conversion.
    static std::filesystem::path nativeWav(const std::string& name, double seconds) {
        return test::makeAudio(at(name), test::tune(seconds, 11025), {"-c:a", "pcm_s16le"});
    }
    // A file's samples as 16-bit interleaved PCM, as ffmpeg reads them.
    static std::vector<std::int16_t> pcm(const std::filesystem::path& file) {
        const auto raw = at(file.filename().string() + ".s16");
        auto ran = test::run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.string(), "-f", "s16le",
                              "-c:a", "pcm_s16le", raw.string()});
        EXPECT_EQ(ran.status, 0) << ran.err;
        const std::string bytes = test::slurp(raw);
        std::vector<std::int16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }
    static inline std::filesystem::path folder_;
};

TEST_F(FingerprinterFiles, NativeMonoWavGivesFpcalcsFingerprint) {
    const auto file = nativeWav("native.wav", 30);
    auto ours = Fingerprinter::fingerprint(file.string());
    ASSERT_TRUE(ours) << ours.error().description();
    const auto peer = test::fpcalc(file);
    ASSERT_FALSE(peer.compressed.empty());
    EXPECT_EQ(ours->fingerprint, peer.compressed);
    EXPECT_EQ(ours->raw, peer.raw);
    EXPECT_DOUBLE_EQ(ours->analyzedSeconds, 30.0);
    EXPECT_NEAR(ours->duration, 30.0, 1e-6);
    // The compressed text carries the raw items and the algorithm back.
    auto decoded = Fingerprinter::decode(ours->fingerprint);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->raw, ours->raw);
    EXPECT_EQ(decoded->algorithm, 1);
}

TEST_F(FingerprinterFiles, ConvertedStereoAgreesWithFpcalcBitForBit) {
    const auto other = Fingerprinter::fingerprint(
        test::makeAudio(at("other.wav"), test::tune(45, 11025, 3), {"-c:a", "pcm_s16le"}).string());
    ASSERT_TRUE(other);
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    for (const Case& c : {Case{"stereo.mp3", {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "192k"}},
                          Case{"stereo.flac", {"-ac", "2", "-c:a", "flac"}}}) {
        SCOPED_TRACE(c.name);
        const auto file = test::makeAudio(at(c.name), test::tune(45), c.options);
        auto ours = Fingerprinter::fingerprint(file.string());
        ASSERT_TRUE(ours) << ours.error().description();
        const auto peer = test::fpcalc(file);
        EXPECT_GE(Fingerprinter::bitAgreement(ours->raw, peer.raw), 0.98);
        // The measure tells other audio apart.
        EXPECT_LT(Fingerprinter::bitAgreement(ours->raw, other->raw), 0.8);
        EXPECT_NEAR(ours->duration, 45.0, 0.1);
        EXPECT_NEAR(ours->analyzedSeconds, 45.0, 0.1);
    }
}

TEST_F(FingerprinterFiles, LengthsAroundTheLeastAndPastTheMost) {
    auto shortOne = Fingerprinter::fingerprint(nativeWav("short.wav", 2.96).string());
    ASSERT_FALSE(shortOne);
    EXPECT_EQ(shortOne.error().kind(), Kind::tooShort);
    EXPECT_NEAR(shortOne.error().seconds(), 2.96, 1e-3);
    EXPECT_EQ(shortOne.error().description(), "only 3.0 s of audio, too little to fingerprint");

    auto exact = Fingerprinter::fingerprint(nativeWav("exact.wav", 3.0).string());
    ASSERT_TRUE(exact) << exact.error().description();
    EXPECT_EQ(exact->analyzedSeconds, Fingerprinter::minSeconds);
    EXPECT_FALSE(exact->raw.empty());

    // Ten minutes at 22.05 kHz: the last converted chunk is cut at exactly 120 s.
    const auto tenMinutes = test::makeAudio(at("ten.flac"), "sine=f=440:beep_factor=3:r=22050:d=600", {"-c:a", "flac"});
    auto whole = Fingerprinter::fingerprint(tenMinutes.string());
    ASSERT_TRUE(whole) << whole.error().description();
    EXPECT_EQ(whole->analyzedSeconds, 120.0);
    EXPECT_NEAR(whole->duration, 600.0, 0.1);
    EXPECT_GE(Fingerprinter::bitAgreement(whole->raw, test::fpcalc(tenMinutes).raw), 0.98);
}

TEST_F(FingerprinterFiles, ChannelsFedAsTheyAreUpToEight) {
    // Six channels at the Chromaprint rate: the samples the file holds, fed as six.
    std::string six = "aevalsrc=exprs='";
    std::string ten = six;
    for (int c = 0; c < 10; ++c) {
        std::string voice = "0.2*sin(2*PI*t*(" + std::to_string(200 + 60 * c) + "+40*mod(floor(2*t)," +
                            std::to_string(3 + c) + ")))";
        if (c < 6) six += (c ? "|" : "") + voice;
        // Channels 9 and 10 are loud noise: kept, they would change every bit.
        ten += (c ? "|" : "") + (c < 8 ? voice : std::string("0.9*random(") + std::to_string(c) + ")");
    }
    const auto sixFile = test::makeAudio(at("six.wav"), six + "':s=11025:d=8", {"-c:a", "pcm_s16le"});
    auto ours = Fingerprinter::fingerprint(sixFile.string());
    ASSERT_TRUE(ours) << ours.error().description();
    auto fed = Fingerprinter::fingerprint(pcm(sixFile), 6);
    ASSERT_TRUE(fed);
    EXPECT_EQ(ours->raw, fed->raw);
    EXPECT_EQ(ours->fingerprint, fed->fingerprint);

    // Ten channels: the first eight, fed as eight.
    const auto tenFile = test::makeAudio(at("ten.wav"), ten + "':s=11025:d=8", {"-c:a", "pcm_s16le"});
    auto reduced = Fingerprinter::fingerprint(tenFile.string());
    ASSERT_TRUE(reduced) << reduced.error().description();
    const auto all = pcm(tenFile);
    std::vector<std::int16_t> eight;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (i % 10 < 8) eight.push_back(all[i]);
    auto first = Fingerprinter::fingerprint(eight, 8);
    ASSERT_TRUE(first);
    EXPECT_EQ(reduced->raw, first->raw);
    EXPECT_EQ(reduced->analyzedSeconds, 8.0);
}

TEST_F(FingerprinterFiles, UnreadableFilesSayWhy) {
    test::writeFile(at("empty.mp3"), "");
    test::writeFile(at("text.mp3"), "These are words, not audio.\nNot a frame among them.\n");
    test::makeAudio(at("silent.wav"), "anullsrc=r=44100:cl=mono", {"-t", "0", "-c:a", "pcm_s16le"});
    struct Case {
        const char* name;
        Kind kind;
        std::string text;  // empty: FFmpeg's own words
    };
    for (const Case& c : {Case{"missing.flac", Kind::unreadable, "no readable file at this path"},
                          Case{"empty.mp3", Kind::unreadable, ""}, Case{"text.mp3", Kind::unreadable, ""},
                          Case{"silent.wav", Kind::unreadable, "no audio frames"}}) {
        SCOPED_TRACE(c.name);
        auto failed = Fingerprinter::fingerprint(at(c.name).string());
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind(), c.kind);
        if (!c.text.empty())
            EXPECT_EQ(failed.error().text(), c.text);
        else
            EXPECT_FALSE(failed.error().text().empty());
        EXPECT_TRUE(failed.error().description().starts_with("not a readable audio file: "));
    }
    // A folder is no readable file either.
    auto folder = Fingerprinter::fingerprint(folder_.string());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), FingerprintError::unreadable("no readable file at this path"));
}

TEST_F(FingerprinterFiles, DamageAfterGoodAudioKeepsWhatWasRead) {
    const auto whole = test::makeAudio(at("whole.mp3"), test::tune(60), {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k"});
    std::string bytes = test::slurp(whole);
    bytes.resize(bytes.size() / 2);  // about 30 s
    test::writeFile(at("cut.mp3"), bytes + test::noise(512 * 1024));
    auto cut = Fingerprinter::fingerprint(at("cut.mp3").string());
    ASSERT_TRUE(cut) << cut.error().description();
    EXPECT_NEAR(cut->analyzedSeconds, 30.0, 1.5);
    auto head = Fingerprinter::fingerprint(whole.string());
    ASSERT_TRUE(head);
    const std::vector<std::uint32_t> headItems(head->raw.begin(),
                                               head->raw.begin() + std::min(head->raw.size(), cut->raw.size()));
    EXPECT_GE(Fingerprinter::bitAgreement(cut->raw, headItems), 0.95);
}

TEST_F(FingerprinterFiles, EndlessJunkStopsAtTheInputCap) {
    // A FLAC head that promises five seconds, then a terabyte of zeros (a
    // sparse file): the demuxer would scan it for frames without end.
    const auto real = test::makeAudio(at("real.flac"), "sine=f=440:d=5", {"-c:a", "flac"});
    std::string head = test::slurp(real).substr(0, 42);
    head[4] = static_cast<char>(head[4] | 0x80);  // STREAMINFO is the last metadata block
    const auto junk = at("endless.flac");
    test::writeFile(junk, head);
    std::filesystem::resize_file(junk, std::uintmax_t(1) << 40);
    auto failed = Fingerprinter::fingerprint(junk.string());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), FingerprintError::decode("the converter stopped producing audio"));
    EXPECT_EQ(failed.error().description(), "audio decode failed: the converter stopped producing audio");
}

TEST_F(FingerprinterFiles, Mp3GivesFFmpegsResults) {
    // MP3 decodes with mpg123 (mono, down-sampled in the decoder); the
    // fingerprint, length and analysed seconds are those of FFmpeg's decoding
    // (fpcalc's fingerprint, ffprobe's length).
    const auto whole = test::makeAudio(at("full.mp3"), test::tune(30), {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "160k"});
    std::string bytes = test::slurp(whole);
    test::writeFile(at("truncated.mp3"), bytes.substr(0, bytes.size() * 2 / 5 + 77));  // mid-frame
    const auto picture = test::makeAudio(at("cover.png"), "color=gray:s=300x300,noise=alls=100:allf=u",
                                         {"-frames:v", "1"});
    auto tagged = test::run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", whole.string(), "-i",
                             picture.string(), "-map", "0", "-map", "1", "-c", "copy", "-id3v2_version", "3",
                             "-metadata", "title=A Title", "-metadata", "artist=Someone", "-disposition:v",
                             "attached_pic", at("tagged.mp3").string()});
    ASSERT_EQ(tagged.status, 0) << tagged.err;
    test::makeAudio(at("vbr48.mp3"), test::tune(30, 48000), {"-ac", "2", "-c:a", "libmp3lame", "-q:a", "5"});
    test::makeAudio(at("mono22.mp3"), test::tune(30, 22050), {"-ac", "1", "-c:a", "libmp3lame", "-b:a", "48k"});
    // Past the first 120 s: the last chunk is cut at exactly 120 s.
    test::makeAudio(at("long.mp3"), test::tune(130), {"-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k"});
    struct Case {
        const char* name;
        double analysed;
    };
    for (const Case& c : {Case{"full.mp3", 30}, Case{"truncated.mp3", 12}, Case{"tagged.mp3", 30},
                          Case{"vbr48.mp3", 30}, Case{"mono22.mp3", 30},
                          Case{"long.mp3", 120}}) {
        SCOPED_TRACE(c.name);
        const auto file = at(c.name);
        auto ours = Fingerprinter::fingerprint(file.string());
        ASSERT_TRUE(ours) << ours.error().description();
        const auto peer = test::fpcalc(file);
        EXPECT_GE(Fingerprinter::bitAgreement(ours->raw, peer.raw), 0.99);
        EXPECT_NEAR(static_cast<double>(ours->raw.size()), static_cast<double>(peer.raw.size()), 1.0);
        EXPECT_NEAR(ours->duration, test::ffprobeDuration(file), 1e-6);
        EXPECT_NEAR(ours->analyzedSeconds, c.analysed, c.analysed == 120 ? 0.0 : 0.6);
    }
    // The same file as a whole, tagged or not.
    const auto plain = Fingerprinter::fingerprint(whole.string());
    EXPECT_EQ(plain->fingerprint, Fingerprinter::fingerprint(at("tagged.mp3").string())->fingerprint);

    // More junk ahead of the frames than mpg123 looks through: FFmpeg decodes
    // it (fpcalc gives up at the junk), the same sound but for the encoder's
    // delay, which FFmpeg leaves in when it finds no LAME header at the start
    // (25 ms later; other music agrees below 0.8).
    test::writeFile(at("late.mp3"), test::noise(70 * 1024, 7) + bytes);
    auto late = Fingerprinter::fingerprint(at("late.mp3").string());
    ASSERT_TRUE(late) << late.error().description();
    EXPECT_GE(Fingerprinter::bitAgreement(late->raw, plain->raw), 0.95);
    EXPECT_NEAR(late->duration, test::ffprobeDuration(at("late.mp3")), 1e-6);
}

TEST_F(FingerprinterFiles, OtherAudioNamedMp3IsDecodedAsWhatItIs) {
    // FFmpeg's probe names the format: a FLAC named .mp3 fingerprints as the FLAC.
    const auto flac = test::makeAudio(at("real.flac"), test::tune(10), {"-ac", "2", "-c:a", "flac"});
    std::filesystem::copy_file(flac, at("flac.mp3"), std::filesystem::copy_options::overwrite_existing);
    auto named = Fingerprinter::fingerprint(at("flac.mp3").string());
    ASSERT_TRUE(named) << named.error().description();
    EXPECT_EQ(*named, *Fingerprinter::fingerprint(flac.string()));

    // Noise named .mp3 fails as it fails under any name.
    test::writeFile(at("noise.mp3"), test::noise(256 * 1024, 11));
    test::writeFile(at("noise.bin"), test::noise(256 * 1024, 11));
    auto asMp3 = Fingerprinter::fingerprint(at("noise.mp3").string());
    auto asBin = Fingerprinter::fingerprint(at("noise.bin").string());
    ASSERT_FALSE(asMp3);
    ASSERT_FALSE(asBin);
    EXPECT_EQ(asMp3.error().kind(), asBin.error().kind());
}

TEST_F(FingerprinterFiles, Mp3AudioThenEndlessZerosKeepsTheAudio) {
    // Five seconds of frames, then a terabyte of zeros (a sparse file).
    const auto head = test::makeAudio(at("head.mp3"), test::tune(5), {"-ac", "2", "-c:a", "libmp3lame"});
    const auto file = at("zeros.mp3");
    std::filesystem::copy_file(head, file, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(file, std::uintmax_t(1) << 40);
    auto made = Fingerprinter::fingerprint(file.string());
    ASSERT_TRUE(made) << made.error().description();
    EXPECT_NEAR(made->analyzedSeconds, 5.0, 0.3);
    EXPECT_GE(Fingerprinter::bitAgreement(made->raw, Fingerprinter::fingerprint(head.string())->raw), 0.99);
}

TEST(Fingerprinter, SamplesInMemory) {
    // Three seconds of a tone, mono.
    std::vector<std::int16_t> tone(33075);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(8000 * ((i / 25) % 2 ? 1 : -1) * ((i / 2000) % 3 + 1) / 3);
    auto made = Fingerprinter::fingerprint(tone, 1);
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->raw.empty());
    EXPECT_EQ(Fingerprinter::decode(made->fingerprint)->raw, made->raw);

    for (long long channels : {0LL, -1LL, static_cast<long long>(INT_MAX) + 1}) {
        SCOPED_TRACE(channels);
        auto refused = Fingerprinter::fingerprint(tone, channels);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), FingerprintError::chromaprint("start refused"));
        EXPECT_EQ(refused.error().description(), "chromaprint: start refused");
    }
}

TEST(Fingerprinter, SmallOperations) {
    const std::vector<std::uint32_t> a{0xDEADBEEF, 0, 0xFFFFFFFF, 7, 1, 2, 3, 4, 5, 6};
    std::vector<std::uint32_t> longer = a;
    longer.insert(longer.end(), {0x12345678, 0x9ABCDEF0});
    std::vector<std::uint32_t> flipped = longer;
    flipped[3] ^= 0x10;
    flipped[10] = ~flipped[10];  // beyond the shorter length: not compared
    struct Case {
        std::vector<std::uint32_t> x, y;
        double agreement;
    };
    for (const Case& c : {Case{a, a, 1.0}, Case{{}, {}, 0.0}, Case{a, {}, 0.0}, Case{a, longer, 1.0},
                          Case{a, flipped, 1.0 - 1.0 / 320}, Case{{0}, {0xFFFFFFFF}, 0.0},
                          Case{{0x0000FFFF}, {0}, 0.5}}) {
        EXPECT_DOUBLE_EQ(Fingerprinter::bitAgreement(c.x, c.y), c.agreement);
        EXPECT_DOUBLE_EQ(Fingerprinter::bitAgreement(c.y, c.x), c.agreement);
    }

    for (const char* text : {"", "not a fingerprint!", "AQ"}) EXPECT_FALSE(Fingerprinter::decode(text)) << text;

    EXPECT_TRUE(Fingerprinter::coreAcceptsRate(11025));
    EXPECT_TRUE(Fingerprinter::coreAcceptsRate(44100));
    EXPECT_FALSE(Fingerprinter::coreAcceptsRate(static_cast<long long>(INT_MAX) + 1));
    EXPECT_EQ(Fingerprinter::chromaprintVersion(), "1.5.1");
    EXPECT_EQ(Fingerprinter::minSeconds, 3.0);
    EXPECT_EQ(Fingerprinter::maxSeconds, 120);
}

}  // namespace
}  // namespace orlen
