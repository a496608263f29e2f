// The sound identifier over ffmpeg-made files and a loopback AcoustID of the
// tests' own: the file's own tags first, then every outcome of the sound path
// with the one line it writes.
#include <gtest/gtest.h>

#include <mutex>

#include "Media.hpp"
#include "MediaFingerprint/AcoustIDIdentifier.hpp"
#include "MediaFingerprint/FileByteSource.hpp"
#include "Platform/Log.hpp"
#include "support/FakeService.hpp"
#include "support/FileBytes.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeService;
using Outcome = RecordingIdentification;

const std::string recording = "6b1b4e1e-8c2f-4a8e-9a55-3f0f3a9c1d2e";

// A lookup answer with one result that holds one recording, so the score alone decides between a
// match and a refusal.
std::string reply(double score) {
    return R"({"status":"ok","results":[{"score":)" + std::to_string(score) + R"(,"recordings":[{"id":")" + recording +
           R"(","sources":3}]}]})";
}

// Runs the identifier against a local fake service and collects what it logs. The folder of
// generated audio is shared by the whole suite, while each test gets its own service, cooldown,
// pacer and list of lines.
class SoundIdentifier : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = test::freshFolder("sound-identifier");
        // Five seconds of sound are enough for a fingerprint; the two-second file made in a later
        // test is not.
        test::makeAudio(folder_ / "tone.wav", "sine=f=440:beep_factor=2:r=11025:d=5", {"-c:a", "pcm_s16le"});
    }
    void SetUp() override {
        // The default answer scores 0.93, over the gate of 0.85, so a test that sets no route of
        // its own gets a match.
        fake.route("/v2/lookup", FakeReply::json(reply(0.93)));
        Log::setSink(
            [](std::string_view line, void* context) {
                // The sink has no captures, so the fixture comes in through the context pointer.
                // The line is only a view and is copied into a string before the call returns.
                auto* self = static_cast<SoundIdentifier*>(context);
                std::lock_guard g(self->linesLock);
                self->lines.emplace_back(line);
            },
            this);
    }
    // The sink holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed, or the next logged line would write into a dead object.
    void TearDown() override { Log::setSink(nullptr, nullptr); }

    std::unique_ptr<AcoustIDIdentifier> identifier() {
        AcoustID::Options o;
        // Pausing and throttling are replaced by functions that do nothing, so no test spends time
        // in them.
        o.pause = [](double) {};
        o.throttle = [] {};
        auto client = std::make_unique<AcoustID>("k3y", "OrlenPlayer", "2.1",
                                                 AcoustID::Setup{*ServiceBase::parse(fake.origin()), "c", cooldown, pacer, Clock::system()},
                                                 o);
        return std::make_unique<AcoustIDIdentifier>(std::move(client));
    }
    std::vector<std::string> takeLines() {
        std::lock_guard g(linesLock);
        // Taking the lines also empties the list, so each check sees just what was logged since
        // the one before. Comparing the whole list then catches an extra line as well as a missing
        // one.
        return std::exchange(lines, {});
    }
    // A short MP3 of a tone with these tags.
    static std::filesystem::path tagged(const std::string& name, std::vector<std::pair<std::string, std::string>> tags,
                                        std::vector<std::string> codec = {"-c:a", "libmp3lame"}) {
        std::vector<std::string> options;
        // Each tag becomes its own "-metadata" and "key=value" pair, and an empty list makes an
        // untagged file.
        for (const auto& [key, value] : tags) options.insert(options.end(), {"-metadata", key + "=" + value});
        options.insert(options.end(), codec.begin(), codec.end());
        return test::makeAudio(folder_ / name, "sine=f=330:beep_factor=2:d=4", options);
    }

    static inline std::filesystem::path folder_;
    FakeService fake;
    ProviderCooldown cooldown;
    RequestPacer pacer{AcoustID::minInterval};
    std::mutex linesLock;
    std::vector<std::string> lines;
};

TEST_F(SoundIdentifier, TagsThatNameTheTrackNeedNoFingerprint) {
    // There is no plain artist here: the album artist alone is enough beside a real title.
    const auto named = tagged("named.flac", {{"title", "Song"}, {"album_artist", "The Band"}}, {"-c:a", "flac"});
    auto id = identifier();
    EXPECT_EQ(id->identify(named.string()), Outcome::notApplicable("the file's tags name it"));
    EXPECT_EQ(takeLines(), (std::vector<std::string>{
                               "ORLEN_ACOUSTID path=tags file=named.flac: the file's own tags name it, fingerprint not needed"}));
    EXPECT_EQ(fake.count(), 0u);

    // A number is enough for a title; the pattern needs one of its words.
    const auto numbered = tagged("numbered.mp3", {{"title", "01"}, {"artist", "Real Artist"}});
    EXPECT_EQ(id->identify(numbered.string()), Outcome::notApplicable("the file's tags name it"));
    EXPECT_EQ(fake.count(), 0u);
}

TEST_F(SoundIdentifier, PlaceholderTagsGoOnToTheSound) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> tags;
        std::vector<std::string> codec;
    };
    const std::vector<std::string> mp3{"-c:a", "libmp3lame"};
    const std::vector<Case> cases{
        {"track.mp3", {{"title", "Track 03"}, {"artist", "Real Artist"}}, mp3},
        {"dash.mp3", {{"title", "-"}, {"artist", "Real Artist"}}, mp3},
        {"unknown.mp3", {{"title", "UNKNOWN"}, {"artist", "Real Artist"}}, mp3},
        {"blank.mp3", {{"title", "   "}, {"artist", "Real Artist"}}, mp3},
        {"various.mp3", {{"title", "Song"}, {"artist", "Various Artists"}}, mp3},
        {"untagged.mp3", {}, mp3},
        // No tag reader takes the extension: straight to the sound.
        {"named.opus", {{"title", "Song"}, {"artist", "Real Artist"}}, {"-c:a", "libopus"}},
    };
    auto id = identifier();
    // One identifier handles all the files, which carry the same tone, and each still costs one
    // request: the count is 1 after the first and 7 after the last. No answer is reused from the
    // file before.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto file = tagged(cases[i].name, cases[i].tags, cases[i].codec);
        EXPECT_EQ(id->identify(file.string()), Outcome::matched(recording, 0.93));
        EXPECT_EQ(fake.count(), i + 1);
        EXPECT_EQ(takeLines(), (std::vector<std::string>{"ORLEN_ACOUSTID path=fingerprint file=" +
                                                         std::string(cases[i].name) +
                                                         " outcome=matched score=0.93 gate=0.85 recording=" + recording}));
    }
}

TEST_F(SoundIdentifier, NotALocalFile) {
    auto id = identifier();
    // A missing file, a folder and an empty path are all turned away before the tags or the sound
    // are looked at, so there is neither a log line nor a request.
    for (const auto& path : {(folder_ / "missing.mp3").string(), folder_.string(), std::string()})
        EXPECT_EQ(id->identify(path), Outcome::notApplicable("not a local file")) << path;
    EXPECT_TRUE(takeLines().empty());
    EXPECT_EQ(fake.count(), 0u);
}

TEST_F(SoundIdentifier, EveryOutcomeOfTheSoundWithItsLine) {
    test::makeAudio(folder_ / "two.wav", "sine=f=440:r=11025:d=2", {"-c:a", "pcm_s16le"});
    // Each line names Song.wav although the file read is tone.wav or two.wav, because the second
    // argument of identify() is the name used in the log.
    const std::string head = "ORLEN_ACOUSTID path=fingerprint file=Song.wav outcome=";
    struct Case {
        std::string file;
        FakeReply answer;
        Outcome outcome;
        std::string line;
    };
    // The log rounds to two decimals while the outcome keeps the full score, as 0.912 shows. A
    // score of 0.84 falls just under the gate, and an empty result list counts as a best score of
    // 0.00. An error from the service and an HTTP 503 are both unavailable, told apart by "error"
    // and "unreachable" in the line. The last file would match at 0.99, so its refusal comes from
    // its two seconds of audio and not from the answer.
    const std::vector<Case> cases{
        {"tone.wav", FakeReply::json(reply(0.93)), Outcome::matched(recording, 0.93),
         head + "matched score=0.93 gate=0.85 recording=" + recording},
        {"tone.wav", FakeReply::json(reply(0.912)), Outcome::matched(recording, 0.912),
         head + "matched score=0.91 gate=0.85 recording=" + recording},
        {"tone.wav", FakeReply::json(reply(0.84)), Outcome::refused("best AcoustID score 0.84 is under the gate 0.85"),
         head + "refused best=0.84 gate=0.85"},
        {"tone.wav", FakeReply::json(R"({"status":"ok","results":[]})"),
         Outcome::refused("best AcoustID score 0.00 is under the gate 0.85"), head + "refused best=0.00 gate=0.85"},
        {"tone.wav", FakeReply::json(R"({"status":"error","error":{"message":"invalid API key"}})", 400),
         Outcome::unavailable("AcoustID error: invalid API key"), head + "error (AcoustID error: invalid API key)"},
        {"tone.wav", FakeReply::withStatus(503), Outcome::unavailable("AcoustID unreachable: HTTP 503 (throttled)"),
         head + "unreachable (AcoustID unreachable: HTTP 503 (throttled))"},
        {"two.wav", FakeReply::json(reply(0.99)), Outcome::unreadable("only 2.0 s of audio, too little to fingerprint"),
         head + "unreadable (only 2.0 s of audio, too little to fingerprint)"},
    };
    auto id = identifier();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The route is replaced before each call, so the one identifier meets a different answer
        // every time.
        fake.route("/v2/lookup", c.answer);
        EXPECT_EQ(id->identify((folder_ / c.file).string(), "Song.wav"), c.outcome);
        EXPECT_EQ(takeLines(), std::vector<std::string>{c.line});
    }
}

TEST_F(SoundIdentifier, TheDurationIsRoundedHalfAwayFromZero) {
    // 187.5 seconds is an exact tie and must be sent as 188; cutting off the fraction would give
    // 187.
    const auto file = test::makeAudio(folder_ / "long.wav", "sine=f=440:beep_factor=2:r=11025:d=187.5", {"-c:a", "pcm_s16le"});
    auto id = identifier();
    EXPECT_EQ(id->identify(file.string(), "long.wav").kind, Outcome::Kind::matched);
    ASSERT_EQ(fake.count(), 1u);
    // The & on both sides pins the whole value, so 1880 would not pass for 188.
    EXPECT_NE(fake.requests().front().body.find("&duration=188&"), std::string::npos) << fake.requests().front().body;
}

TEST(SoundTags, RealTextAndUsableTags) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> real;
    };
    // Text is trimmed and placeholders are matched whatever their case. A generic word stays a
    // placeholder with a number after it, spaced or not, as in "Track 7" and "track07", but any
    // other ending makes it real, as in "Track 7b" or "Audio Slave". Punctuation alone is nothing,
    // while digits, the sign ½ and letters outside ASCII count as text.
    for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{"", std::nullopt}, Case{" \n\t", std::nullopt},
                          Case{"Unknown Artist", std::nullopt}, Case{"N/A", std::nullopt}, Case{"va", std::nullopt},
                          Case{"Track 7", std::nullopt}, Case{"AUDIO", std::nullopt}, Case{"untitled 12", std::nullopt},
                          Case{"track07", std::nullopt}, Case{"-", std::nullopt}, Case{"…?!", std::nullopt},
                          Case{"  Tracks of My Tears ", "Tracks of My Tears"}, Case{"Track 7b", "Track 7b"},
                          Case{"01", "01"}, Case{"Ωmega", "Ωmega"}, Case{"Audio Slave", "Audio Slave"},
                          Case{"½", "½"}}) {
        EXPECT_EQ(AcoustIDIdentifier::real(c.text), c.real) << (c.text ? *c.text : "(none)");
    }
    // The tags are filled in step by step, so each check differs from the last by one field. A
    // title alone is not enough and "Various Artists" does not help it; a real album artist does.
    // A placeholder title then spoils the set again, since both halves are needed.
    AudioTags tags;
    tags.title = "Song";
    EXPECT_FALSE(AcoustIDIdentifier::usable(tags));
    tags.artist = "Various Artists";
    EXPECT_FALSE(AcoustIDIdentifier::usable(tags));
    tags.albumArtist = "The Band";
    EXPECT_TRUE(AcoustIDIdentifier::usable(tags));
    tags.title = "untitled";
    EXPECT_FALSE(AcoustIDIdentifier::usable(tags));
}

TEST(FileByteSourceTest, ReadsWithinTheFile) {
    const auto folder = test::freshFolder("file-byte-source");
    test::writeFile(folder / "ten", "0123456789");
    auto source = FileByteSource::open((folder / "ten").string());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->size(), 10);
    struct Case {
        std::int64_t offset, length;
        std::string bytes;
    };
    // The file has ten bytes, and a read gives only what lies inside it: ten bytes from offset 9
    // return just "9", and offset 10 returns nothing. A negative offset or a length of zero or
    // less also gives an empty result. The largest possible length returns the ten bytes, so the
    // length has to be cut to the file's size.
    for (const Case& c : {Case{0, 10, "0123456789"}, Case{9, 10, "9"}, Case{10, 1, ""}, Case{-1, 5, ""},
                          Case{3, 0, ""}, Case{3, -2, ""}, Case{2, 3, "234"}, Case{0, INT64_MAX, "0123456789"}})
        EXPECT_EQ(textOf(source->read(c.offset, c.length)), c.bytes) << c.offset << "+" << c.length;
    EXPECT_FALSE(FileByteSource::open((folder / "missing").string()));
    // A folder exists on disk but is refused like a missing file.
    EXPECT_FALSE(FileByteSource::open(folder.string()));
}

TEST(SoundIdentifierMaking, NoneWithoutAKey) {
    ProviderCooldown cooldown;
    RequestPacer pacer{AcoustID::minInterval};
    // A lambda, so that each make() below receives a fresh setup.
    auto setup = [&] { return AcoustID::Setup{*ServiceBase::parse("http://127.0.0.1:9"), "c", cooldown, pacer, Clock::system()}; };
    EXPECT_FALSE(AcoustIDIdentifier::make("OrlenPlayer", "1", {}, setup()));
    // A key made only of spaces counts as no key, the same as an absent entry.
    EXPECT_FALSE(AcoustIDIdentifier::make("OrlenPlayer", "1", {{"ACOUSTID_CLIENT_KEY", "  "}}, setup()));
    EXPECT_TRUE(AcoustIDIdentifier::make("OrlenPlayer", "1", {{"ACOUSTID_CLIENT_KEY", "key"}}, setup()));
}

}  // namespace
}  // namespace orlen
